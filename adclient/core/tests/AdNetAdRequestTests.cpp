/*
 * Checks how AdNetAd builds, escapes and sends its ad request, and how the browser icons are
 * fetched and cached before it. Tests set up the fixture's TestAppDelegate, then either call
 * buildParams or load a whole ad against the local server. Afterwards they compare the parameter
 * list or the server's recorded hits. The location service can answer from a fix cached in a file
 * under Documents. The table test resets the service and removes that file before each case, so
 * one case's location cannot leak into the next.
 */
#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocationManager.h"
#include "adclient/core/tests/AdNetAdFixture.h"
#include "platform/device/LocationManager.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <set>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace zindle;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

class AdNetAdRequestTest : public zindle::test::AdNetAdFixture {
protected:
    // A location fix cached an hour ago, so the location service has one and starts nothing.
    void cacheLocation(const std::string& text) {
        const std::string folder = inDocuments("adnet/location_cache");
        // A failing ASSERT here returns only from this helper; the calling test goes on unless it
        // checks HasFatalFailure.
        ASSERT_TRUE(FileManager::createDirectory(folder));
        const std::string file = FileManager::appendingPath(folder, "location.txt");
        ASSERT_TRUE(FileManager::writeFile(file, text));
        ASSERT_TRUE(FileManager::setModificationDate(file, Date(kStart - 3600)));
    }
    // When a name repeats, the map keeps its first value, so a map smaller than the list means a
    // parameter was sent twice.
    static std::map<std::string, std::string> asMap(const Parameters& params) {
        return {params.begin(), params.end()};
    }
    // Noon of a day in the local time zone.
    static Date localNoon(int year, int month, int day) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = 12;
        // -1 lets mktime decide daylight saving itself. Noon keeps the time far enough from
        // midnight that a one-hour shift cannot change the day.
        parts.tm_isdst = -1;
        return Date(double(std::mktime(&parts)));
    }
};

TEST_F(AdNetAdRequestTest, ParametersFollowTheDelegatesAnswers) {
    using App = zindle::test::TestAppDelegate;
    // Sent in every case, whatever the delegate answers.
    const Parameters always{{"s", "pub-1"},
                            {"f", "jsonp"},
                            {"v", "41834283-tQPL-8468vd648umeih92"},
                            {"ex", "1"},
                            {"client_sdk", "1"},
                            {"ad_type", "bar"},
                            {"isu", kDeviceIdentifier},
                            {"pub_data[display_name]", "Ball"},
                            {"pub_data[name]", "Zindle"},
                            {"pub_data[identifier]", "org.zindle.ball"},
                            {"l", "en"}};
    // Each of these must appear exactly when the case expects it and be absent otherwise.
    const std::vector<std::string> optional{
        "m",      "test_action", "d[coord]",     "d[coord_timestamp]",
        "d[pc]",  "d[ac]",       "d[gender]",    "d[dob]",
        "search", "k",           "pub_data[ar]", "pub_data[tj]"};
    // Coordinates are sent with six decimals, e.g. 52.52 and 13.405 become "52.520000,13.405000".
    const Location berlin{52.52, 13.405, 10, Date(kStart)};
    struct Case {
        const char* name;
        std::function<void(App&)> configure;
        bool cachedLocation;
        Parameters expected; // besides the ones always sent
    };
    // In "our location service", the cached file holds only coordinates, and its modification
    // date, kStart minus 3600, is the one value the time can come from. That gives the six-decimal
    // "1245193200.000000".
    const std::vector<Case> cases{
        {"nothing optional", [](App&) {}, true, {}},
        {"test ad with action",
         [](App& a) {
             a.testAd = true;
             a.testAction = std::string("call");
         },
         false,
         {{"m", "test"}, {"test_action", "call"}}},
        {"test ad off hides the action",
         [](App& a) {
             a.testAd = false;
             a.testAction = std::string("call");
         },
         false,
         {}},
        {"test ad whose action answers nothing",
         [](App& a) {
             a.testAd = true;
             a.testAction = std::nullopt;
         },
         false,
         {{"m", "test"}}},
        {"demographics and search terms",
         [](App& a) {
             a.postal = std::string("10115");
             a.area = std::string("030");
             a.sex = std::string("f");
             a.birth = localNoon(1980, 3, 5);
             a.search = std::string("pizza");
             a.keywordText = std::string("food");
         },
         false,
         {{"d[pc]", "10115"},
          {"d[ac]", "030"},
          {"d[gender]", "f"},
          {"d[dob]", "19800305"},
          {"search", "pizza"},
          {"k", "food"}}},
        {"demographics implemented answering nothing",
         [](App& a) {
             a.postal = std::nullopt;
             a.area = std::nullopt;
             a.sex = std::nullopt;
             a.birth = std::nullopt;
             a.search = std::nullopt;
             a.keywordText = std::nullopt;
         },
         false,
         {}},
        {"the app's own location, without a time",
         [&](App& a) {
             a.mayAsk = true;
             a.where = berlin;
         },
         true,
         {{"d[coord]", "52.520000,13.405000"}}},
        {"the app's location answering nothing leaves our service alone",
         [](App& a) {
             a.mayAsk = true;
             a.where = std::nullopt;
         },
         true,
         {}},
        {"our location service, with the time of its fix",
         [](App& a) { a.mayAsk = true; },
         true,
         {{"d[coord]", "48.137154,11.576124"}, {"d[coord_timestamp]", "1245193200.000000"}}},
        {"location not allowed",
         [&](App& a) {
             a.mayAsk = false;
             a.where = berlin;
         },
         true,
         {}},
        {"location not asked about at all", [&](App& a) { a.where = berlin; }, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service and its cache file are reset each time, so only cases with cachedLocation
        // see the cached fix.
        AdNetLocationManager::resetForTesting();
        FileManager::removeItem(inDocuments("adnet/location_cache"));
        if (c.cachedLocation) {
            cacheLocation("48.137154,11.576124");
        }
        // A fresh delegate per case, so settings from an earlier case do not carry over.
        app = std::make_shared<zindle::test::TestAppDelegate>();
        c.configure(*app);
        auto params = newAd()->buildParams();
        ASSERT_TRUE(params);
        auto sent = asMap(*params);
        // Equal sizes hold only when no name repeats.
        EXPECT_EQ(sent.size(), params->size()) << "a parameter was sent twice";
        for (const auto& [name, value] : always) {
            EXPECT_EQ(sent[name], value) << name;
        }
        for (const auto& [name, value] : c.expected) {
            EXPECT_EQ(sent[name], value) << name;
        }
        for (const auto& name : optional) {
            // Present in the case's expectations means it must be sent; otherwise it must be
            // missing.
            const bool expected = asMap(c.expected).contains(name);
            EXPECT_EQ(sent.contains(name), expected) << name;
        }
    }
}

TEST_F(AdNetAdRequestTest, ParametersComeInTableOrder) {
    app->testAd = true;
    app->testAction = std::string("url");
    app->postal = std::string("1");
    app->birth = Date(kStart);
    app->keywordText = std::string("k");
    app->search = std::string("s");
    auto params = newAd()->buildParams();
    ASSERT_TRUE(params);
    std::vector<std::string> names;
    for (const auto& entry : *params) {
        names.push_back(entry.first);
    }
    // Fixed table order: publisher and app data first, then test mode, then demographics,
    // language, and finally search terms and keywords.
    const std::vector<std::string> expected{"s",
                                            "f",
                                            "v",
                                            "ex",
                                            "client_sdk",
                                            "ad_type",
                                            "isu",
                                            "pub_data[display_name]",
                                            "pub_data[name]",
                                            "pub_data[identifier]",
                                            "m",
                                            "test_action",
                                            "d[pc]",
                                            "d[dob]",
                                            "l",
                                            "search",
                                            "k"};
    EXPECT_EQ(names, expected);
}

TEST_F(AdNetAdRequestTest, ParametersWithoutPublisherOrDelegateCannotBeMade) {
    app->publisher = std::nullopt;
    // Without a publisher no parameters can be built at all.
    EXPECT_FALSE(newAd()->buildParams());
    // An ad made with create(0) and no delegate has neither parameters nor demographics.
    auto orphan = AdNetAd::create(0);
    EXPECT_FALSE(orphan->buildParams());
    EXPECT_TRUE(orphan->userDemographicInfo().empty());
}

TEST_F(AdNetAdRequestTest, LocationServiceTurnedOffSendsNoLocation) {
    cacheLocation("48.137154,11.576124");
    // Even with a cached fix and permission to ask, services turned off leave the demographics
    // empty.
    LocationManager::setLocationServicesEnabled(false);
    app->mayAsk = true;
    auto info = newAd()->userDemographicInfo();
    EXPECT_TRUE(info.empty());
}

TEST_F(AdNetAdRequestTest, QueryEscapesEverythingOutsideTheUnreservedSet) {
    // Space becomes %20 and '+' becomes %2B; only letters, digits and "-_.~" stay as they are.
    // Every byte outside ASCII becomes its own uppercase %XX. Empty names or values keep their
    // '=', and an empty list gives "".
    const std::vector<std::pair<Parameters, std::string>> cases{
        {{}, ""},
        {{{"pub_data[name]", "Ball"}}, "pub_data%5Bname%5D=Ball"},
        {{{"k", "a b&s=other"}}, "k=a%20b%26s%3Dother"},
        {{{"k", "1+1/2?#%"}}, "k=1%2B1%2F2%3F%23%25"},
        {{{"k", "Az09-_.~"}}, "k=Az09-_.~"},
        {{{"pub_data[display_name]", "B\xc3\xa4ll \xe2\x9c\x93"}},
         "pub_data%5Bdisplay_name%5D=B%C3%A4ll%20%E2%9C%93"},
        {{{"a", ""}, {"", "b"}, {"c", "d"}}, "a=&=b&c=d"},
    };
    for (const auto& [params, expected] : cases) {
        EXPECT_EQ(AdNetAd::queryStringFromDictionary(params), expected);
    }
}

TEST_F(AdNetAdRequestTest, ServerReadsBackExactlyWhatWasSent) {
    // Reserved characters and bytes outside ASCII must survive the query and be decoded by the
    // server to exactly this text.
    app->keywordText = std::string("a b&s=other+\xc3\xa9");
    app->search = std::string("caf\xc3\xa9 & co");
    // The bundle info has no identifier entry, so pub_data[identifier] is not sent at all.
    Bundle::setMainInfoDictionary(Value::dictionary({
        {"CFBundleDisplayName", Value::string("B\xc3\xa4ll")},
        {"CFBundleName", Value::string("Zindle")},
    }));
    // Makes the app data read the new bundle info instead of a value kept from earlier.
    AdNetAppData::resetForTesting();
    // The empty object fails the ad, but only after the request has reached the server, which is
    // all this test needs.
    setAnswer("{}");
    loadAd();

    auto requests = hits("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    const auto& params = requests[0].params;
    EXPECT_EQ(params.count("s"), 1u);
    EXPECT_EQ(params.find("s")->second, "pub-1");
    EXPECT_EQ(params.find("k")->second, "a b&s=other+\xc3\xa9");
    EXPECT_EQ(params.find("search")->second, "caf\xc3\xa9 & co");
    EXPECT_EQ(params.find("pub_data[display_name]")->second, "B\xc3\xa4ll");
    EXPECT_EQ(params.count("pub_data[identifier]"), 0u);
    // Checked on the raw target, to show the brackets travel escaped.
    EXPECT_NE(requests[0].target.find("pub_data%5Bname%5D=Zindle"), std::string::npos);
}

TEST_F(AdNetAdRequestTest, MissingPublisherStillSendsTheRequestWithAnEmptyQuery) {
    app->publisher = std::nullopt;
    setAnswer("{}");
    loadAd();
    auto requests = hits("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    // The request still goes out, with nothing after the '?'.
    EXPECT_EQ(requests[0].target, "/ad_source.php?");
    EXPECT_TRUE(requests[0].params.empty());
}

TEST_F(AdNetAdRequestTest, EndpointComesFromTheDelegateWhenItAnswers) {
    setAnswer("{}");
    app->endpoint = std::nullopt; // implemented, answering nothing: our own endpoint
    loadAd();
    EXPECT_EQ(hits("/ad_source.php").size(), 1u);

    app->endpoint = server.url("/other/endpoint");
    // Reset so the counter reflects only the next load.
    controller->failures = 0;
    loadAd();
    // Still one hit here: the second load went to the delegate's endpoint, not the default one.
    EXPECT_EQ(hits("/ad_source.php").size(), 1u);
    auto requests = hits("/other/endpoint");
    ASSERT_EQ(requests.size(), 1u);
    // The query starts with "s" and "f", in table order.
    EXPECT_TRUE(requests[0].target.starts_with("/other/endpoint?s=pub-1&f=jsonp&"))
        << requests[0].target;
}

TEST_F(AdNetAdRequestTest, BrowserIconsAreFetchedOnceThenTakenFromTheCache) {
    setAnswer("{}");
    auto first = loadAd();
    auto icons = hits("/static/iphone/browser/");
    // One download for each of the four browser icons.
    ASSERT_EQ(icons.size(), 4u);
    // The four go out together and may reach the server in any order.
    std::set<std::string> paths;
    for (const auto& icon : icons) {
        paths.insert(icon.path);
    }
    EXPECT_EQ(paths, (std::set<std::string>{"/static/iphone/browser/back.png",
                                            "/static/iphone/browser/back_disable.png",
                                            "/static/iphone/browser/forward.png",
                                            "/static/iphone/browser/forward_disable.png"}));
    auto cache = AdNetImageCache::sharedCache();
    for (const auto& name : AdNetAd::browserIconNames()) {
        EXPECT_TRUE(cache->imageIsInCache(name)) << name;
    }
    // The request went out after the icons.
    auto all = hits();
    ASSERT_FALSE(all.empty());
    // Hits are in arrival order, and the last one is the ad request, so the request went out only
    // after the icons.
    EXPECT_EQ(all.back().path, "/ad_source.php");

    controller->failures = 0;
    auto second = loadAd();
    // Hits add up over the test: still four icon downloads, because the second load took them from
    // the cache.
    EXPECT_EQ(hits("/static/iphone/browser/").size(), 4u);
    EXPECT_EQ(hits("/ad_source.php").size(), 2u);

    // The next run (a new cache instance): the files are fresh but nothing is kept decoded.
    // The load reads them on the background task before its request, so the browser finds
    // them kept decoded; one that no longer decodes is left as it is, and the load goes on.
    AdNetImageCache::resetForTesting();
    cache = AdNetImageCache::sharedCache();
    // One icon file is overwritten so that it no longer decodes, while its date stays fresh.
    ASSERT_TRUE(FileManager::writeFile(
        FileManager::appendingPath(AdNetImageCache::imageCacheDirectory(), "back_disable"),
        "no longer a picture"));
    for (const auto& name : AdNetAd::browserIconNames()) {
        // The new cache instance starts with nothing decoded.
        ASSERT_FALSE(cache->rememberedImageNamed(name)) << name;
    }
    controller->failures = 0;
    auto third = loadAd();
    // The icons are not downloaded again, so the overwritten file does not stop the load; failures
    // counts only the empty answer.
    EXPECT_EQ(controller->failures, 1) << "the empty answer fails after the request";
    EXPECT_EQ(hits("/static/iphone/browser/").size(), 4u);
    EXPECT_EQ(hits("/ad_source.php").size(), 3u);
    for (const auto& name : AdNetAd::browserIconNames()) {
        // Each icon that still decodes is now kept decoded; "back_disable" is not.
        EXPECT_EQ(cache->rememberedImageNamed(name) != nullptr, name != "back_disable") << name;
    }
}

TEST_F(AdNetAdRequestTest, StaleIconIsFetchedAgain) {
    auto cache = AdNetImageCache::sharedCache();
    // A 4 by 4 image stored under every icon name, so all start fresh in the cache.
    auto icon = Image::filled(4, 4, Color::black());
    for (const auto& name : AdNetAd::browserIconNames()) {
        ASSERT_TRUE(cache->storeImage(icon, name));
    }
    // Set one second beyond the freshness interval, so only "forward" is stale.
    ASSERT_TRUE(FileManager::setModificationDate(
        FileManager::appendingPath(AdNetImageCache::imageCacheDirectory(), "forward"),
        Date(kStart - AdNetImageCache::kFreshnessInterval - 1)));
    setAnswer("{}");
    loadAd();
    auto icons = hits("/static/iphone/browser/");
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].path, "/static/iphone/browser/forward.png");
}

// A failed icon stops the load before its request: one failure, no load, no download left running.
TEST_F(AdNetAdRequestTest, UndecodableIconFailsTheAdBeforeItsRequest) {
    AdNetConfiguration::setStaticContentBaseURL(server.url("/broken"));
    setAnswer("{}");
    auto ad = loadAd();
    EXPECT_EQ(controller->failures, 1);
    EXPECT_EQ(controller->loads, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Failed);
    EXPECT_EQ(ad->activeDownloadCount(), 0u);
    EXPECT_TRUE(hits("/ad_source.php").empty());
}

TEST_F(AdNetAdRequestTest, RequestActsOnlyOnce) {
    setAnswer("{}");
    auto ad = loadAd();
    ASSERT_EQ(ad->state(), AdNetAd::Failed);
    // A second request on a failed ad must send nothing and report nothing more.
    ad->request();
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(hits("/ad_source.php").size(), 1u);
    EXPECT_EQ(controller->failures, 1);
    EXPECT_EQ(ad->state(), AdNetAd::Failed);
}

} // namespace
