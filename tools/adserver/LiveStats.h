#pragma once
// LiveStats: adnet-server's running figures, fed by every answered request: ad requests, fills
// (answers that carry an ad: an action "6" and a click URL), impressions (a GET of /pixel/cpm,
// or of the "cpm_url" of an answer it served) and clicks (/click, or a POST to the click URL
// "jsonp_url" of an answer it served, so scripted ads count too), each per ad and in total, with
// the click-through rate; the last ad requests with their parameters; and requests and clicks per
// interval over the last minutes. An ad is named by the "ad" parameter of its click URL and pixels
// (the sample ads' ids, or whatever a scripted answer uses). `/stats.json` serves snapshot(); the
// live page at `/` draws it.
//
//   LiveStats stats;
//   stats.record("GET", "/ad_source.php?s=...", 200, answerBody, nowSeconds);
//   Value figures = stats.snapshot(nowSeconds);
//
// Safe from the server's worker threads.

#include "platform/foundation/Value.h"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle::adserver {

class LiveStats {
public:
    static constexpr size_t kRecentRequests = 25;
    static constexpr int kBucketSeconds = 10;
    static constexpr int kBuckets = 60; // ten minutes
    // Ads beyond this many distinct names are counted under "(other)".
    static constexpr size_t kMaximumAds = 500;
    // Click and impression URLs of served answers remembered; the oldest go first.
    static constexpr size_t kRememberedURLs = 1000;
    // Parameters of a recent request beyond this many, or longer than this, are cut.
    static constexpr size_t kMaximumParameters = 64;
    static constexpr size_t kMaximumTextShown = 512;

    // Starts with a row for each of the given ads (the sample rotation), in that order.
    explicit LiveStats(std::vector<std::string> knownAds = {});

    // One answered request: its method, target (path and query as sent), status and the body
    // of the answer; now in seconds since 1970.
    void record(std::string_view method, std::string_view target, int status,
                std::string_view answerBody, double now);

    // {"generatedAt", "totals": {requests, fills, fillRate, impressions, clicks, ctr},
    //  "ads": [{id, fills, impressions, clicks, ctr}], "recent": [newest first: {at, status,
    //  served, parameters: [{name, value}]}], "timeline": {bucketSeconds, start, requests[],
    //  clicks[]}}
    Value snapshot(double now) const;

    // The query's parameters in order, percent escapes and "+" decoded.
    static std::vector<std::pair<std::string, std::string>> parameters(std::string_view target);
    // The value of the "ad" parameter of a URL or target, "" when it has none.
    static std::string adOf(std::string_view url);

private:
    struct Counts {
        size_t fills = 0;
        size_t impressions = 0;
        size_t clicks = 0;
    };
    struct Recent {
        double at = 0;
        int status = 0;
        std::string served; // "" when the answer carried no ad
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    struct Event {
        double at;
        bool click; // else an ad request
    };

    Counts& countsFor(const std::string& ad);
    // Remembers a URL of a served answer under the ad it belongs to.
    void remember(std::map<std::string, std::string, std::less<>>& urls,
                  std::deque<std::string>& order, std::string target, const std::string& ad);

    mutable std::mutex mutex_;
    size_t requests_ = 0;
    Counts totals_;
    std::vector<std::string> order_; // ads in the order of their rows
    std::map<std::string, Counts> ads_;
    std::deque<Recent> recent_;  // newest first
    std::deque<Event> timeline_; // oldest first, only the last kBuckets intervals
    // Request targets (path and query) of served click and impression URLs -> their ad.
    std::map<std::string, std::string, std::less<>> clickURLs_;
    std::map<std::string, std::string, std::less<>> pixelURLs_;
    std::deque<std::string> clickOrder_;
    std::deque<std::string> pixelOrder_;
};

} // namespace zindle::adserver
