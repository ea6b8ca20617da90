#pragma once
// AdNetServer: the local ad network for development, demos and tests. An HTTP server on the
// loopback address only, with one log line per request and an optional fault mode that makes
// every answer fail in one particular way (or, from --ads pages, the answers of one path). Each
// concern (static content, the ad request, clicks, pixels, landing pages, store redirects, search
// suggestions, the live page at / with /stats.json) installs its own routes; scripted pages (--ads)
// come before all of them.
//
//   AdNetServer server({.port = 0});
//   int port = server.bind();   // the port actually bound, or -1
//   server.run();               // blocks until stop()

#include "tools/adserver/AdSource.h"
#include "tools/adserver/BoundedServer.h"
#include "tools/adserver/FaultAnswers.h"
#include "tools/adserver/FaultMode.h"
#include "tools/adserver/LiveStats.h"
#include "tools/adserver/RequestLog.h"
#include "tools/adserver/ScriptedAds.h"
#include "tools/adserver/StaticContent.h"

#include <httplib.h>

#include <memory>

namespace zindle::adserver {

class AdNetServer {
public:
    struct Options {
        int port = 8080;
        FaultMode fault = FaultMode::None;
        double slowSeconds = 5;                // the delay of the slow fault
        std::shared_ptr<ScriptedAds> scripted; // --ads: answers and pages, or none
    };

    static constexpr size_t kWorkerThreads = 32;
    static constexpr size_t kMaximumRequestBody = 1024 * 1024;

    explicit AdNetServer(Options options);
    int bind();
    bool run();
    void stop();
    RequestLog& log() { return log_; }
    LiveStats& stats() { return stats_; }

private:
    void installRouting(httplib::Server& server);
    // A scripted page for the request, if there is one. After routing, httplib has already
    // measured the routed answer, so the page's length is given here.
    bool answerScriptedPage(const httplib::Request& request, httplib::Response& response,
                            bool afterRouting) const;
    // The fault of the request's path (a fault page first, then --fault), if any; counted.
    std::optional<Fault> faultFor(const httplib::Request& request);

    Options options_;
    RequestLog log_;
    LiveStats stats_;
    StaticContent staticContent_;
    AdSource adSource_;
    FaultAnswers faults_;
    std::unique_ptr<BoundedServer> http_;
};

} // namespace zindle::adserver
