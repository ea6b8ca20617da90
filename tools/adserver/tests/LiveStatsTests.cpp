/*
 * Tests LiveStats without a server. Requests are fed through record() with a method, target,
 * status, body and time, and snapshot(now) returns a Value with totals, per-ad rows, the recent ad
 * requests and a bucketed timeline. The tests pin down which records count as ad requests, fills,
 * impressions and clicks, how known ad ids are ordered, how query parameters are decoded and
 * escaped, that only kRecentRequests are kept, and which bucket a time falls into.
 */
#include "tools/adserver/LiveStats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zindle::adserver {
namespace {

// A multiple of 10, so T0 starts a bucket, which the timeline test's arithmetic relies on.
constexpr double T0 = 1'700'000'000;

// A minimal filled answer: action "url" and a jsonp_url whose ad parameter names the served ad.
std::string adAnswer(const std::string& id) {
    return R"({"6":"url","jsonp_url":"http://h/click?ad=)" + id + R"(","text":"T"})";
}

// Returns the per-ad row with the given id, or a default Value when no row matches.
Value row(const Value& figures, const std::string& id) {
    for (const Value& r : figures["ads"].items()) {
        if (r["id"].str() == id) {
            return r;
        }
    }
    return {};
}

TEST(LiveStatsTest, CountsRequestsFillsImpressionsAndClicksPerAdAndInTotal) {
    LiveStats stats({"text-url", "banner-app"});
    struct Request {
        const char* method;
        std::string target;
        int status;
        std::string body;
    };
    // Only the five GETs of /ad_source.php count as requests; the POST to it does not. Only the
    // two status-200 answers naming an ad, text-url and c7, are fills, so fillRate = 2/5 = 0.4.
    // Three GETs of /pixel/cpm are impressions (track is not). The POST for text-url and the GET
    // for c7 are clicks, but the refused 404 is not, so ctr = 2/3.
    const std::vector<Request> requests{
        {"GET", "/ad_source.php?s=a", 200, adAnswer("text-url")},
        {"GET", "/ad_source.php?s=b", 200, adAnswer("c7")},
        {"GET", "/ad_source.php?s=c", 200, R"({"error":"unknown publisher id"})"},
        {"GET", "/ad_source.php?s=d", 500, adAnswer("text-url")},
        {"GET", "/ad_source.php?s=e", 200, "this is no JSON"},
        {"GET", "/pixel/cpm?ad=text-url", 200, ""},
        {"GET", "/pixel/cpm?ad=text-url", 200, ""},
        {"GET", "/pixel/cpm?ad=c7", 200, ""},
        {"GET", "/pixel/track?ad=text-url", 200, ""}, // the second pixel is no impression
        {"POST", "/click?ad=text-url", 200, "{}"},
        {"GET", "/click?ad=c7", 200, "{}"},
        {"POST", "/click?ad=gone", 404, "{}"}, // an unknown ad's click was refused
        {"GET", "/static/iphone/ads/icon1.png", 200, "png"},
        {"POST", "/ad_source.php?s=f", 200, adAnswer("text-url")},
    };
    for (const auto& r : requests) {
        stats.record(r.method, r.target, r.status, r.body, T0);
    }
    const Value figures = stats.snapshot(T0);
    const Value totals = figures["totals"];
    EXPECT_EQ(totals["requests"].intValue(), 5);
    EXPECT_EQ(totals["fills"].intValue(), 2);
    EXPECT_DOUBLE_EQ(totals["fillRate"].doubleValue(), 0.4);
    EXPECT_EQ(totals["impressions"].intValue(), 3);
    EXPECT_EQ(totals["clicks"].intValue(), 2);
    EXPECT_DOUBLE_EQ(totals["ctr"].doubleValue(), 2.0 / 3);

    // The known ads come first, in their order, even without figures; new ones follow.
    std::vector<std::string> ids;
    for (const Value& r : figures["ads"].items()) {
        ids.push_back(r["id"].str());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"text-url", "banner-app", "c7"}));
    // text-url has 1 click on 2 impressions, giving 0.5; c7 has 1 on 1, giving 1.0; banner-app has
    // no impressions and gets 0 rather than a division by zero.
    const Value text = row(figures, "text-url");
    EXPECT_EQ(text["fills"].intValue(), 1);
    EXPECT_EQ(text["impressions"].intValue(), 2);
    EXPECT_EQ(text["clicks"].intValue(), 1);
    EXPECT_DOUBLE_EQ(text["ctr"].doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(row(figures, "c7")["ctr"].doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(row(figures, "banner-app")["ctr"].doubleValue(), 0.0);

    const Value recent = figures["recent"];
    // One entry per ad request, newest first: e (non-JSON), d (status 500), c (error), b (served
    // c7), a.
    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(recent[0]["parameters"][0]["value"].str(), "e"); // newest first
    EXPECT_TRUE(recent[0]["served"].isNull());
    EXPECT_EQ(recent[1]["status"].intValue(), 500);
    EXPECT_TRUE(recent[1]["served"].isNull()) << "an answer with status 500 is no fill";
    EXPECT_EQ(recent[3]["served"].str(), "c7");
}

TEST(LiveStatsTest, DecodesParametersAndKeepsOnlyTheLastRequests) {
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    // %5B and %5D decode to brackets and + to a space; %26 stays inside its value; a key without =
    // gets an empty value; the malformed escapes %zz and a trailing %4 are kept as written.
    EXPECT_EQ(LiveStats::parameters("/ad_source.php?pub_data%5Bname%5D=Zin%20dle&k=a+b%26c&x&"
                                    "bad=%zz%4&e="),
              (Parameters{{"pub_data[name]", "Zin dle"},
                          {"k", "a b&c"},
                          {"x", ""},
                          {"bad", "%zz%4"},
                          {"e", ""}}));
    EXPECT_TRUE(LiveStats::parameters("/ad_source.php").empty());
    // adOf takes the decoded ad parameter from a full URL, and is empty when there is no query.
    EXPECT_EQ(LiveStats::adOf("http://h/click?x=1&ad=c%201"), "c 1");
    EXPECT_EQ(LiveStats::adOf("http://h/click"), "");

    LiveStats stats;
    // Ten more records than are kept, so the oldest ten are dropped and the newest, n =
    // kRecentRequests + 9, is first.
    for (size_t i = 0; i < LiveStats::kRecentRequests + 10; ++i) {
        stats.record("GET", "/ad_source.php?n=" + std::to_string(i) + "&v=%ff%fe", 200, "", T0);
    }
    const Value recent = stats.snapshot(T0)["recent"];
    ASSERT_EQ(recent.size(), LiveStats::kRecentRequests);
    EXPECT_EQ(recent[0]["parameters"][0]["value"].str(),
              std::to_string(LiveStats::kRecentRequests + 9));
    // Bytes that are no text reach the page escaped, not as broken text.
    EXPECT_EQ(recent[0]["parameters"][1]["value"].str(), "\\xff\\xfe");
}

TEST(LiveStatsTest, TheTimelineCountsTheLastTenMinutes) {
    LiveStats stats;
    // Worked times: now - 1 and now fall in the last bucket (2 requests, plus the click), and now
    // - 65 = T0 - 60 falls six buckets back. The record from 20 minutes ago is off the chart, so
    // the sum is 3, and the POST click is not a request.
    const double now = T0 + 5; // inside the interval [T0, T0 + 10)
    stats.record("GET", "/ad_source.php?s=a", 200, "", now - 20 * 60); // too old
    stats.record("GET", "/ad_source.php?s=a", 200, "", now - 65);
    stats.record("GET", "/ad_source.php?s=a", 200, "", now - 1);
    stats.record("GET", "/ad_source.php?s=a", 200, "", now);
    stats.record("POST", "/click?ad=x", 200, "", now);
    const Value timeline = stats.snapshot(now)["timeline"];
    EXPECT_EQ(timeline["bucketSeconds"].intValue(), LiveStats::kBucketSeconds);
    const Value requests = timeline["requests"];
    const Value clicks = timeline["clicks"];
    ASSERT_EQ(requests.size(), size_t(LiveStats::kBuckets));
    ASSERT_EQ(clicks.size(), size_t(LiveStats::kBuckets));
    const size_t last = LiveStats::kBuckets - 1;
    EXPECT_EQ(requests[last].intValue(), 2);
    EXPECT_EQ(clicks[last].intValue(), 1);
    EXPECT_EQ(requests[last - 6].intValue(), 1); // 65 s before: in [T0 - 60, T0 - 50)
    int64_t sum = 0;
    for (const Value& v : requests.items()) {
        sum += v.int64Value();
    }
    EXPECT_EQ(sum, 3) << "older than ten minutes is off the chart";
    // start is the end of now's bucket minus the chart's span, so buckets align to multiples of
    // kBucketSeconds rather than to now.
    EXPECT_DOUBLE_EQ(timeline["start"].doubleValue(),
                     T0 + 10 - double(LiveStats::kBucketSeconds) * LiveStats::kBuckets);
}

} // namespace
} // namespace zindle::adserver
