#pragma once
// GLibTimeout: one pending timeout on GLib's default main context, owned: destroying the
// holder (or cancel(), or start() again) takes the timeout off the context, so a callback
// never runs for an object that is gone and no source id is removed twice. The callback runs
// once, on the main thread, after the given real time; it may start the timeout again or
// destroy the holder.
//
//   GLibTimeout limit;
//   limit.start(3000, [this] { giveUp(); });
//   limit.cancel();

#include <functional>

typedef struct _GSource GSource;

namespace zindle {

class GLibTimeout {
public:
    GLibTimeout() = default;
    ~GLibTimeout() { cancel(); }
    GLibTimeout(const GLibTimeout&) = delete;
    GLibTimeout& operator=(const GLibTimeout&) = delete;

    // Runs `fire` once after `milliseconds` of real time; a timeout pending is cancelled.
    void start(unsigned milliseconds, std::function<void()> fire);
    void cancel();
    bool isActive() const { return source_ != nullptr; }

private:
    static int dispatch(void* data);

    GSource* source_ = nullptr;
    std::function<void()> fire_;
};

} // namespace zindle
