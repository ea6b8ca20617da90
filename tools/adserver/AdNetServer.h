#pragma once
// AdNetServer: the local ad network for development, demos and tests. An HTTP server on the
// loopback address only, with one log line per request and an optional fault mode that makes
// every answer fail in one particular way. Each concern (static content, later the ad and click
// endpoints) installs its own routes.
//
//   AdNetServer server({.port = 0});
//   int port = server.bind();   // the port actually bound, or -1
//   server.run();               // blocks until stop()

#include "tools/adserver/FaultMode.h"
#include "tools/adserver/RequestLog.h"
#include "tools/adserver/StaticContent.h"

#include <httplib.h>

#include <memory>

namespace zindle::adserver {

class AdNetServer {
public:
    struct Options {
        int port = 8080;
        FaultMode fault = FaultMode::None;
        double slowSeconds = 5; // the delay of the slow fault
    };

    static constexpr size_t kWorkerThreads = 32;

    explicit AdNetServer(Options options);
    int bind();
    bool run();
    void stop();
    RequestLog& log() { return log_; }

private:
    void installFault(httplib::Server& server);

    Options options_;
    RequestLog log_;
    StaticContent staticContent_;
    std::unique_ptr<httplib::Server> http_;
};

} // namespace zindle::adserver
