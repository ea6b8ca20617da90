#pragma once
// ManualLocationProvider: a provider driven by hand, for tests and scripted runs. It reports
// nothing by itself; report() and fail() pass a fix or an error to the manager while it is
// running (and are ignored while it is stopped). startCount() tells how often it was started.

#include "platform/device/LocationProvider.h"

namespace zindle {

class ManualLocationProvider : public LocationProvider {
public:
    void start(Sink sink) override;
    void stop() override;

    bool isRunning() const { return running_; }
    int startCount() const { return startCount_; }
    int stopCount() const { return stopCount_; }

    void report(const Location& location);
    void fail(const Error& error);

private:
    Sink sink_;
    bool running_ = false;
    int startCount_ = 0;
    int stopCount_ = 0;
};

} // namespace zindle
