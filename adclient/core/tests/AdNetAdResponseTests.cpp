/*
 * Drives AdNetAd against the fixture's local test server. Each test sets the ad answer, loads an
 * ad, and checks the ad's state and fields, the recording delegate's counters, and the server's
 * hits by path. Pictures come from /pictures/, action icons from /static/iphone/img/, and clicks
 * and pixels go to /click and /pixel/. The shared AdNetImageCache sits between the ad and the icon
 * downloads, so an icon fetched by one load can be skipped by a later one. Hits build up over the
 * whole test, so table-driven tests count only the hits made by the current case.
 */
#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/tests/AdNetAdFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "json/JSONSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace zindle;

namespace {

// pictureURL gives a server URL already in JSON quotes, ready to follow a member name such as
// "banner":, and paths lists the requested paths under a prefix in the order of the hits.
class AdNetAdResponseTest : public zindle::test::AdNetAdFixture {
protected:
    void SetUp() override {
        AdNetAdFixture::SetUp();
        cacheBrowserIcons(); // every test starts straight at the ad request
    }
    std::string pictureURL(const std::string& name) const {
        return "\"" + server.url("/pictures/" + name) + "\"";
    }
    std::vector<std::string> paths(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& hit : hits(prefix)) {
            found.push_back(hit.path);
        }
        return found;
    }
};

TEST_F(AdNetAdResponseTest, ClassicAdLoadsItsPictureAndActionIcon) {
    // The expectations below tie each member to an accessor: text to text(), "6" to action(), "8"
    // to userString(), "21" and "22" to the search placeholder and help URL, and "204" to the
    // picture that is downloaded. answerWith supplies the click URL.
    auto ad = loadedAd(answerWith(R"("text":"Fresh pizza","6":"url","204":"/pictures/p.png",)"
                                  R"("8":"Pizza","suggestion_url":"s","21":"Find","22":"h")"));
    EXPECT_EQ(controller->failures, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Ready);
    EXPECT_TRUE(ad->readyForDisplay());
    EXPECT_EQ(ad->medium(), AdNetAd::ClassicAd);
    EXPECT_EQ(ad->text(), "Fresh pizza");
    EXPECT_EQ(ad->action(), "url");
    // With no "18" member, the icon name is the action itself.
    EXPECT_EQ(ad->actionImageName(), "url");
    EXPECT_EQ(ad->userString(), "Pizza");
    EXPECT_EQ(ad->jsonpUrl(), server.url("/click"));
    EXPECT_EQ(ad->suggestionUrl(), "s");
    EXPECT_EQ(ad->searchPlaceholder(), "Find");
    EXPECT_EQ(ad->searchHelpURL(), "h");
    ASSERT_TRUE(ad->userImage());
    ASSERT_TRUE(ad->actionImage());
    // Once the ad is ready, no download may still be running.
    EXPECT_EQ(ad->activeDownloadCount(), 0u);
    EXPECT_EQ(paths("/pictures/"), std::vector<std::string>{"/pictures/p.png"});
    EXPECT_EQ(paths("/static/iphone/img/"), std::vector<std::string>{"/static/iphone/img/url.png"});
    EXPECT_TRUE(AdNetImageCache::sharedCache()->imageIsInCache("url"));
    // The icon file is read back with a 1 MiB limit and must hold exactly the served bytes, not a
    // re-encoding of them.
    EXPECT_EQ(
        FileManager::readFile(
            FileManager::appendingPath(AdNetImageCache::imageCacheDirectory(), "url"), 1 << 20),
        pictureBytes("url.png"))
        << "cached as downloaded";
    // No browser icons are requested because SetUp already cached them.
    EXPECT_TRUE(paths("/static/iphone/browser/").empty());
}

TEST_F(AdNetAdResponseTest, AnAnswerOverTheInlineParseBoundLoadsAlike) {
    // Parsed on the background task instead of at once; nothing else changes.
    auto ad = loadedAd(answerWith(R"("text":"Fresh pizza","6":"url","204":"/pictures/p.png",)"
                                  R"("padding":")" +
                                  std::string(AdNetAd::kInlineParseBytes, 'x') + "\""));
    EXPECT_EQ(controller->failures, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Ready);
    EXPECT_EQ(ad->text(), "Fresh pizza");
    EXPECT_TRUE(ad->userImage());
    EXPECT_TRUE(ad->actionImage());
}

TEST_F(AdNetAdResponseTest, KindAndIconFollowTheAnswer) {
    struct Case {
        const char* name;
        std::string members;
        int medium;
        std::vector<std::string> icons; // action icon paths fetched
        bool hasText;
    };
    const std::vector<Case> cases{
        {"picture banner without text",
         R"("6":"app","banner":)" + pictureURL("b.png"),
         AdNetAd::PictureBanner,
         {"/static/iphone/img/app.png"},
         false},
        {"banner and 20 make a search ad",
         R"("6":"url","20":1,"banner":)" + pictureURL("b.png"),
         AdNetAd::SearchAd,
         {"/static/iphone/img/url.png"},
         false},
        {"search ad has no action icon to fetch",
         R"("6":"search","20":"yes","text":"Find it","banner":)" + pictureURL("tile.png"),
         AdNetAd::SearchAd,
         {},
         true},
        // Each case has an icon name of its own, so none is in the cache yet.
        {"18 names the icon",
         R"("6":"call","18":"phone","text":"Call","204":"/pictures/c.png")",
         AdNetAd::ClassicAd,
         {"/static/iphone/img/phone.png"},
         true},
        {"markup that is no dictionary is a classic ad",
         R"("6":"canvas","text":"T","204":"/pictures/c.png","markup":[1,2])",
         AdNetAd::ClassicAd,
         {"/static/iphone/img/canvas.png"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The icon hits counted before this case are skipped when comparing, because hits from
        // earlier cases stay on the server.
        const size_t before = hits("/static/iphone/img/").size();
        // A fresh delegate per case so its counters start at zero.
        controller = std::make_shared<zindle::test::RecordingAdDelegate>();
        auto ad = loadedAd(answerWith(c.members));
        EXPECT_EQ(ad->medium(), c.medium);
        EXPECT_EQ(ad->text().has_value(), c.hasText);
        ASSERT_TRUE(ad->userImage());
        // An action image exists exactly when an icon was fetched, and the search ad fetches none.
        EXPECT_EQ(ad->actionImage() != nullptr, !c.icons.empty());
        auto icons = paths("/static/iphone/img/");
        EXPECT_EQ(std::vector<std::string>(icons.begin() + long(before), icons.end()), c.icons);
        // Markup that is no dictionary, such as the array in the last case, is not kept.
        EXPECT_TRUE(ad->markup().isNone());
    }
}

TEST_F(AdNetAdResponseTest, ActionIconFreshInTheCacheIsNotFetchedAgain) {
    const std::string answer = answerWith(R"("6":"url","text":"T","204":"/pictures/p.png")");
    loadedAd(answer);
    // The first load fetched the icon once; the loops below must not add to that count.
    ASSERT_EQ(hits("/static/iphone/img/").size(), 1u);

    // Kept decoded in memory, then (a new cache instance, as in the next run) read from its
    // file on the background task.
    for (const bool nextRun : {false, true}) {
        SCOPED_TRACE(nextRun ? "read from the file" : "kept in memory");
        if (nextRun) {
            // A new cache instance remembers nothing, so the next load has to read and decode the
            // file.
            AdNetImageCache::resetForTesting();
            ASSERT_FALSE(AdNetImageCache::sharedCache()->rememberedImageNamed("url"));
        }
        controller = std::make_shared<zindle::test::RecordingAdDelegate>();
        auto again = loadedAd(answer);
        ASSERT_TRUE(again->actionImage());
        // The 8-pixel width shows that the served icon was decoded from the cache.
        EXPECT_EQ(again->actionImage()->pixelWidth(), 8);
        EXPECT_EQ(hits("/static/iphone/img/").size(), 1u);
    }
    // One picture per load over three loads: pictures are downloaded every time and only icons are
    // cached.
    EXPECT_EQ(hits("/pictures/").size(), 3u);
}

TEST_F(AdNetAdResponseTest, FreshCachedIconThatNoLongerDecodesIsFetchedAgain) {
    const std::string path =
        FileManager::appendingPath(AdNetImageCache::imageCacheDirectory(), "url");
    // A file that is fresh by its date but holds no picture, so imageIsInCache still answers true.
    ASSERT_TRUE(FileManager::writeFile(path, "no picture"));
    ASSERT_TRUE(FileManager::setModificationDate(path, Date(kStart)));
    ASSERT_TRUE(AdNetImageCache::sharedCache()->imageIsInCache("url"));

    auto ad = loadedAd(answerWith(R"("6":"url","text":"T","204":"/pictures/p.png")"));
    ASSERT_TRUE(ad->actionImage());
    EXPECT_EQ(paths("/static/iphone/img/"), std::vector<std::string>{"/static/iphone/img/url.png"});
    // After the new download the cached file decodes again.
    EXPECT_TRUE(AdNetImageCache::sharedCache()->fetchImageNamed("url"));
}

TEST_F(AdNetAdResponseTest, FailuresEndInExactlyOneFailedLoad) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    // Bodies written out with braces skip answerWith, so they have no click URL.
    const std::string picture = R"("204":"/pictures/p.png")";
    const std::vector<Case> cases{
        {"empty answer", "", 200},
        {"not JSON", "<html>oops</html>", 200},
        {"JSON but no object", "[1,2,3]", 200},
        {"HTTP 500", answerWith(R"("6":"url","text":"T",)" + picture), 500},
        {"no action", answerWith(R"("text":"T",)" + picture), 200},
        {"no click URL", R"({"6":"url","text":"T",)" + picture + "}", 200},
        {"action of the wrong type", answerWith(R"("6":["url"],"text":"T",)" + picture), 200},
        {"click URL of the wrong type",
         R"({"jsonp_url":{"u":1},"6":"url","text":"T",)" + picture + "}", 200},
        {"no text for a classic ad", answerWith(R"("6":"url",)" + picture), 200},
        {"text of the wrong type", answerWith(R"("6":"url","text":12,)" + picture), 200},
        {"no picture", answerWith(R"("6":"url","text":"T")"), 200},
        {"banner of the wrong type", answerWith(R"("6":"url","text":"T","banner":{"a":1})"), 200},
        {"picture path that is no path",
         answerWith(R"("6":"url","text":"T","204":"@127.0.0.1:1/p.png")"), 200},
        {"undecodable picture", answerWith(R"("6":"url","text":"T","204":"/pictures/broken.png")"),
         200},
        {"undecodable action icon", answerWith(R"("6":"url","18":"broken","text":"T",)" + picture),
         200},
        {"empty picture URL", answerWith(R"("6":"url","text":"T","banner":"")"), 200},
        {"picture that is not there",
         answerWith(R"("6":"url","text":"T","banner":"http://127.0.0.1:1/p.png")"), 200},
    };
    // Every case must end in one failure, no load, the Failed state and no download still running.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller = std::make_shared<zindle::test::RecordingAdDelegate>();
        setAnswer(c.body, c.status);
        auto ad = loadAd();
        EXPECT_EQ(controller->failures, 1);
        EXPECT_EQ(controller->loads, 0);
        EXPECT_EQ(ad->state(), AdNetAd::Failed);
        EXPECT_FALSE(ad->readyForDisplay());
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }
}

TEST_F(AdNetAdResponseTest, ServerDownFailsTheLoadOnce) {
    int deadPort = 0;
    {
        // The server stops at the end of this block, so its port refuses connections afterwards.
        zindle::test::TestServer gone;
        gone.start();
        deadPort = gone.port();
    }
    AdNetConfiguration::setAdServerBaseURL("http://127.0.0.1:" + std::to_string(deadPort));
    auto ad = loadAd();
    EXPECT_EQ(controller->failures, 1);
    EXPECT_EQ(controller->loads, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Failed);
}

TEST_F(AdNetAdResponseTest, FlexMarkupFailsCleanlyForNowAndIsKept) {
    // Collects the log lines written while the test runs.
    Log::Capture log;
    setAnswer(answerWith(R"("6":"url","text":"T","204":"/pictures/p.png",)"
                         R"("markup":{"type":"container","views":[]})"));
    auto ad = loadAd();
    EXPECT_EQ(controller->failures, 1);
    EXPECT_EQ(controller->loads, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Failed);
    ASSERT_TRUE(ad->markup().isDictionary());
    EXPECT_EQ(ad->markup()["type"].str(), "container");
    // The load gives up before any picture is downloaded.
    EXPECT_TRUE(hits("/pictures/").empty());
    int flexLines = 0;
    for (const auto& line : log.lines()) {
        flexLines += line.find("flex ads are not supported yet") != std::string::npos;
    }
    // The message is logged once per load, not once per step.
    EXPECT_EQ(flexLines, 1);
}

TEST_F(AdNetAdResponseTest, ParseResultForAnAdReleasedMeanwhileIsDropped) {
    std::weak_ptr<AdNetAd> gone;
    {
        auto ad = newAd();
        gone = ad;
        // Large enough to be parsed on the background task.
        const std::string body =
            answerWith(R"("6":"url","text":"T","204":"/pictures/p.png","padding":")" +
                       std::string(AdNetAd::kInlineParseBytes, 'x') + "\"");
        // The bytes are handed over directly, and the ad is released at the end of the block while
        // its parse is still pending.
        ad->loadAdWithData(std::vector<uint8_t>(body.begin(), body.end()));
    }
    // The pending background parse does not keep the ad alive.
    EXPECT_TRUE(gone.expired());
    // Running the main loop gives a parse result the chance to be delivered; neither callback may
    // come.
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(controller->loads + controller->failures, 0);
    EXPECT_TRUE(hits("/pictures/").empty());
}

TEST_F(AdNetAdResponseTest, PixelsAreSentOnceAndHoldTheAd) {
    auto ad = loadedAd(answerWith(R"("6":"url","text":"T","204":"/pictures/p.png",)"
                                  R"("cpm_url":")" +
                                  server.url("/pixel/cpm") + R"(","tracking_pixel":")" +
                                  server.url("/pixel/track") + "\""));
    EXPECT_EQ(ad->accountingPixelUrl(), server.url("/pixel/cpm"));
    EXPECT_FALSE(ad->accountingPixelLoaded());
    ad->loadAccountingPixel();
    // The second call sends nothing more: a load happens once, and accountingPixelLoaded records
    // it.
    ad->loadAccountingPixel();
    EXPECT_TRUE(ad->accountingPixelLoaded());
    std::weak_ptr<AdNetAd> held = ad;
    ad.reset();
    // The ad stays alive until both pixel downloads end, so waitFor runs until it expires.
    EXPECT_FALSE(held.expired()) << "the pixel downloads keep the ad";
    waitFor([&] { return held.expired(); });
    // The two go out together and may arrive in either order.
    auto sent = paths("/pixel/");
    std::sort(sent.begin(), sent.end());
    // Exactly one request per pixel: the tracking pixel is sent along with the accounting one.
    EXPECT_EQ(sent, (std::vector<std::string>{"/pixel/cpm", "/pixel/track"}));
    for (const auto& hit : hits("/pixel/")) {
        EXPECT_EQ(hit.method, "GET");
    }
}

TEST_F(AdNetAdResponseTest, EmptyOrMissingPixelURLsSendNothing) {
    auto ad = loadedAd(answerWith(
        R"("6":"url","text":"T","204":"/pictures/p.png","cpm_url":"","tracking_pixel":7)"));
    // An empty string and a non-string value both read as no URL.
    EXPECT_FALSE(ad->accountingPixelUrl());
    EXPECT_FALSE(ad->trackingPixelUrl());
    ad->loadAccountingPixel();
    RunLoop::main().advanceBy(1);
    EXPECT_TRUE(hits("/pixel/").empty());
    // The pixel counts as loaded even though nothing was sent.
    EXPECT_TRUE(ad->accountingPixelLoaded());
}

TEST_F(AdNetAdResponseTest, ClickWithDataPostsItsJSONAndWithoutDataGets) {
    auto ad = loadedAd(answerWith(R"("6":"url","text":"T","204":"/pictures/p.png")"));
    const std::string redirect = R"({"redirect_url":"http://example.invalid/landing"})";
    setClickAnswer(redirect);
    // The second string holds a two-byte UTF-8 character and a quote, so the body shows that UTF-8
    // is passed through and the quote is escaped.
    const Value data = Value::dictionary(
        {{"interactions",
          Value::array({Value::string("0,10,20,0.500000"), Value::string("1,\xc3\xa9\",0.25")})}});
    ad->click(data);
    // While the click is under way the ad is in the Clicking state yet still ready for display,
    // and it returns to Ready once the answer arrives.
    EXPECT_EQ(ad->state(), AdNetAd::Clicking);
    EXPECT_TRUE(ad->readyForDisplay());
    waitFor([&] { return controller->clickAnswers == 1; });
    EXPECT_EQ(ad->state(), AdNetAd::Ready);
    EXPECT_EQ(controller->lastClickResponse["redirect_url"].str(),
              "http://example.invalid/landing");

    ad->click();
    waitFor([&] { return controller->clickAnswers == 2; });

    auto clicks = hits("/click");
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].method, "POST");
    // The posted body matches both the serializer's output and the literal text.
    EXPECT_EQ(clicks[0].body, JSONSerializer::serializer()->serializeDictionary(data));
    EXPECT_EQ(clicks[0].body, "{\"interactions\":[\"0,10,20,0.500000\",\"1,\xc3\xa9\\\",0.25\"]}");
    EXPECT_EQ(clicks[1].method, "GET");
    EXPECT_TRUE(clicks[1].body.empty());
    EXPECT_EQ(controller->clickFailures, 0);
}

TEST_F(AdNetAdResponseTest, ClickDataThatCannotBeWrittenStillReportsTheClick) {
    auto ad = loadedAd(answerWith(R"("6":"url","text":"T","204":"/pictures/p.png")"));
    setClickAnswer(R"({"redirect_url":"http://example.invalid/"})");
    // A date has no JSON form, so the click falls back to a GET without a body and still counts as
    // answered.
    ad->click(Value::dictionary({{"when", Value::date(1)}}));
    waitFor([&] { return controller->clickAnswers == 1; });
    auto clicks = hits("/click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "GET");
    EXPECT_EQ(controller->clickFailures, 0);
}

TEST_F(AdNetAdResponseTest, ClickAnswersReachTheController) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        bool succeeds;
        bool dictionary;
    };
    const std::vector<Case> cases{
        {"dictionary", R"({"redirect_url":"tel:123","acquisition_url":"a"})", 200, true, true},
        {"not JSON", "not json at all", 200, true, false},
        {"empty body", "", 200, false, false},
        {"server error", R"({"redirect_url":"x"})", 500, false, false},
    };
    auto ad = loadedAd(answerWith(R"("6":"call","text":"T","204":"/pictures/p.png")"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->clickAnswers = 0;
        controller->clickFailures = 0;
        // The stale value makes sure the checks below see this case's response.
        controller->lastClickResponse = Value::string("stale");
        setClickAnswer(c.body, c.status);
        ad->click();
        waitFor([&] { return controller->clickAnswers + controller->clickFailures > 0; });
        // One more run of the loop after the first callback lets a second callback show up, so the
        // counts of exactly one are real.
        RunLoop::main().advanceBy(1);
        EXPECT_EQ(controller->clickAnswers, c.succeeds ? 1 : 0);
        EXPECT_EQ(controller->clickFailures, c.succeeds ? 0 : 1);
        EXPECT_EQ(ad->state(), AdNetAd::Ready);
        if (c.succeeds) {
            EXPECT_EQ(controller->lastClickResponse.isDictionary(), c.dictionary);
            EXPECT_EQ(controller->lastClickResponse.isNone(), !c.dictionary);
        }
    }
}

TEST_F(AdNetAdResponseTest, ClickWithoutClickURLFails) {
    auto ad = newAd();
    // Ready content without a click URL, so the click fails through the delegate and starts no
    // download.
    ad->setReadyContentForTesting(AdNetAd::ClassicAd, std::string("T"), nullptr, nullptr);
    ad->click();
    waitFor([&] { return controller->clickFailures == 1; });
    EXPECT_EQ(controller->clickAnswers, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Ready);
    EXPECT_EQ(ad->activeDownloadCount(), 0u);
}

TEST_F(AdNetAdResponseTest, DescriptionNamesTextActionImagesAndDownloads) {
    auto ad = newAd();
    // An unset ad prints "(null)" for its text, action and both images.
    EXPECT_NE(ad->description().find(": '(null)', '(null)', (null), (null), {()}>"),
              std::string::npos)
        << ad->description();
    auto loaded = loadedAd(answerWith(R"("6":"url","text":"Hi","204":"/pictures/p.png")"));
    const std::string text = loaded->description();
    EXPECT_TRUE(text.starts_with("<AdNetAd 0x")) << text;
    EXPECT_NE(text.find(": 'Hi', 'url', <Image 8x4>, <Image 8x4>, {()}>"), std::string::npos)
        << text;
}

TEST_F(AdNetAdResponseTest, ColoursAndSpinnerComeFromTheDelegate) {
    auto ad = newAd();
    // The colours and the spinner style are read from the delegate at each call, so changing the
    // app afterwards changes the results; with no text colour, white is used.
    EXPECT_EQ(ad->backgroundColor(), Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));
    EXPECT_EQ(ad->textColor(), Color::whiteColor());
    EXPECT_EQ(ad->spinnerStyle(), AdNetAd::WhiteSpinner);
    app->background = Color::black();
    app->text = std::nullopt;
    app->graySpinner = true;
    EXPECT_EQ(ad->backgroundColor(), Color::black());
    EXPECT_EQ(ad->textColor(), Color::whiteColor());
    EXPECT_EQ(ad->spinnerStyle(), AdNetAd::GraySpinner);
}

} // namespace
