#pragma once
// LivePage: adnet-server's own pages about itself: `/`, a live page of the network's figures
// (totals, a row per ad, the last ad requests with their parameters, and a chart of requests
// and clicks over the last ten minutes, drawn as SVG by the page's own script, no outside
// scripts), which fetches `/stats.json` every few seconds; and `/stats.json`, the figures of
// LiveStats as JSON. The page records its script errors in window.pageErrors (window.onerror)
// and shows them, so a test can ask it whether anything went wrong.
//
//   LivePage::install(server, stats);

#include "tools/adserver/LiveStats.h"

#include <httplib.h>

#include <string>

namespace zindle::adserver {

class LivePage {
public:
    // Seconds between two refreshes of the page.
    static constexpr int kRefreshSeconds = 3;

    static const std::string& html();
    static void install(httplib::Server& server, LiveStats& stats);
    // Seconds since 1970, now.
    static double now();
};

} // namespace zindle::adserver
