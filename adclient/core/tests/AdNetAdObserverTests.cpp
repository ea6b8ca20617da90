/*
 * Checks what AdNetAdObserver publishes while an ad loads, draws, sends its pixels and is clicked,
 * and how it words failures. A RecordingObserver turns each callback into one line of text. Beside
 * those lines it keeps the step durations, the latest request parameters and the failure reasons,
 * so a test can compare whole sequences against the fixture's recorded server hits. The observer
 * goes in through the static attach: SetUp attaches one, TearDown detaches it, and one test swaps
 * it in the middle of a load. The last test calls the static wording helpers directly, without the
 * fixture.
 */
#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetAdObserver.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/tests/AdNetAdFixture.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zindle;

namespace {

// Writes every event as one line of text, so a test compares what happened in what order.
class RecordingObserver : public AdNetAdObserver {
public:
    // One line per callback, in arrival order; tests that run several loads clear it between them.
    std::vector<std::string> events;
    // Step name and duration in seconds, in the order adStepDidEnd fired.
    std::vector<std::pair<std::string, double>> steps;
    // Holds only the latest request's parameters, because each adDidStartRequest overwrites it.
    std::optional<Parameters> parameters;
    // One entry per adDidFailToLoad, so a single failing load must leave exactly one.
    std::vector<std::string> reasons;

    // Bytes are taken as characters one for one, so a click answer prints as the raw text the
    // server sent.
    static std::string text(const std::vector<uint8_t>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }

    void adWillLoad(const AdNetAd&) override { events.push_back("will load"); }
    void adDidStartDownload(const AdNetAd&, const AdNetURLDownload& download,
                            const std::string& url,
                            const std::optional<std::vector<uint8_t>>& body) override {
        // A download without identifier shows as "-". Any engaged body, even an empty one, is
        // reported as POST.
        events.push_back("start " + download.identifier().value_or("-") + " " +
                         (body ? "POST " : "GET ") + pathOf(url));
    }
    void adDownloadDidEnd(const AdNetAd&, const AdNetURLDownload& download,
                          bool succeeded) override {
        // The status code is appended on failure too, so a failed transfer still shows what status
        // the download held.
        events.push_back("end " + download.identifier().value_or("-") + " " +
                         (succeeded ? "ok " : "failed ") + std::to_string(download.statusCode()));
    }
    void adDidStartRequest(const AdNetAd&, const std::string& url,
                           const std::optional<Parameters>& p) override {
        // Only the part before '?' is kept, so the event line does not depend on the query; the
        // query itself is checked through parameters.
        events.push_back("request " + pathOf(url).substr(0, pathOf(url).find('?')));
        parameters = p;
    }
    void adDidReceiveAnswer(const AdNetAd&, int status, const std::vector<uint8_t>& body) override {
        // Status and body length only, e.g. "answer 200 57" for a 57-byte body.
        events.push_back("answer " + std::to_string(status) + " " + std::to_string(body.size()));
    }
    void adDidParseAnswer(const AdNetAd&, const Value& answer) override {
        // Any answer that is not a dictionary prints as "none".
        events.push_back(std::string("parsed ") + (answer.isDictionary() ? "object" : "none"));
    }
    void adStepDidEnd(const AdNetAd&, Step step, double seconds) override {
        events.push_back(std::string("step ") + stepName(step));
        steps.emplace_back(stepName(step), seconds);
    }
    void adDidLoad(const AdNetAd& ad) override {
        // An ad without action prints "-"; the answers in these tests carry action "url", hence
        // "loaded url".
        events.push_back("loaded " + ad.action().value_or("-"));
    }
    void adDidFailToLoad(const AdNetAd&, const std::string& reason) override {
        events.push_back("failed");
        reasons.push_back(reason);
    }
    void adDidSendPixel(const AdNetAd&, const std::string& identifier,
                        const std::string& url) override {
        events.push_back("pixel " + identifier + " " + pathOf(url));
    }
    void adDidSendClick(const AdNetAd&, const std::string& url,
                        const std::optional<std::string>& body) override {
        // A click sent without body reads "(no body)", which the click-failure test expects first.
        events.push_back("click " + pathOf(url) + " " + body.value_or("(no body)"));
    }
    void adDidReceiveClickAnswer(const AdNetAd&, int status, const std::vector<uint8_t>& body,
                                 const std::string& failure) override {
        // The failure is bracketed so an empty one still shows, e.g. "click answer 200 oops []".
        events.push_back("click answer " + std::to_string(status) + " " + text(body) + " [" +
                         failure + "]");
    }

private:
    // The URL without scheme and authority: tests do not know the server's port by heart.
    static std::string pathOf(const std::string& url) {
        auto scheme = url.find("://");
        if (scheme == std::string::npos) {
            return url;
        }
        auto path = url.find('/', scheme + 3);
        return path == std::string::npos ? "" : url.substr(path);
    }
};

// Detaching before the fixture's own TearDown means the next test starts with no observer attached
// unless its SetUp attaches one.
class AdNetAdObserverTest : public zindle::test::AdNetAdFixture {
protected:
    void SetUp() override {
        AdNetAdFixture::SetUp();
        observer = std::make_shared<RecordingObserver>();
        AdNetAdObserver::attach(observer);
    }
    void TearDown() override {
        AdNetAdObserver::attach(nullptr);
        AdNetAdFixture::TearDown();
    }

    std::shared_ptr<RecordingObserver> observer;
};

TEST_F(AdNetAdObserverTest, AClassicAdIsFollowedFromRequestToClickAnswer) {
    // With the browser icons already cached, the icons step ends without downloads, so the
    // expected list holds none.
    cacheBrowserIcons();
    // A space and an ampersand in the keyword; further down the last parameter "k" must come back
    // with exactly this unescaped text.
    app->keywordText = std::string("a b&c");
    // Both pixel URLs point at the local server, so their downloads end with status 200 like the
    // others.
    const std::string body = answerWith(R"("text":"Fresh pizza","6":"url","204":"/pictures/p.png",)"
                                        R"("cpm_url":")" +
                                        server.url("/pixel/cpm") + R"(","tracking_pixel":")" +
                                        server.url("/pixel/track") + "\"");
    auto ad = loadedAd(body);
    ad->loadAccountingPixel();
    ad->loadAccountingPixel(); // the pixels and the first drawing are published once
    // Lets the main run loop move on so the pixel downloads can end before the click goes out.
    RunLoop::main().advanceBy(1);
    setClickAnswer(R"({"redirect_url":"http://x/landing"})");
    // The expected click event shows this dictionary as compact JSON.
    ad->click(Value::dictionary({{"interactions", Value::array({Value::string("0,1,2,3")})}}));
    waitFor([&] { return controller->clickAnswers > 0; });

    // The picture and the icon load in parallel and may end in either order.
    std::vector<std::string> events = observer->events;
    auto picture = std::find(events.begin(), events.end(), "end userImage ok 200");
    auto icon = std::find(events.begin(), events.end(), "end actionIcon ok 200");
    ASSERT_NE(picture, events.end());
    ASSERT_NE(icon, events.end());
    // Swapping puts the two ends in the listed order. For example, if the icon ended at index 11
    // and the picture at 12, they trade places.
    if (icon < picture) {
        std::iter_swap(picture, icon);
    }
    // The ad request's own download has no identifier, hence "-"; its start line uses the target
    // the server saw, query included.
    const std::vector<std::string> expected{
        "will load",
        "step icons",
        "request /ad_source.php",
        "start - GET " + hits("/ad_source.php").at(0).target,
        "end - ok 200",
        "answer 200 " + std::to_string(body.size()),
        "step request",
        "step parse",
        "parsed object",
        "start userImage GET /pictures/p.png",
        "start actionIcon GET /static/iphone/img/url.png",
        "end userImage ok 200",
        "end actionIcon ok 200",
        "step pictures",
        "loaded url",
        "step first drawing",
        "pixel accountingPixel /pixel/cpm",
        "start accountingPixel GET /pixel/cpm",
        "pixel trackingPixel /pixel/track",
        "start trackingPixel GET /pixel/track",
        "end accountingPixel ok 200",
        "end trackingPixel ok 200",
        R"(click /click {"interactions":["0,1,2,3"]})",
        "start - POST /click",
        "end - ok 200",
        R"(click answer 200 {"redirect_url":"http://x/landing"} [])",
    };
    // The two pixels may also answer in either order.
    auto track = std::find(events.begin(), events.end(), "end trackingPixel ok 200");
    auto cpm = std::find(events.begin(), events.end(), "end accountingPixel ok 200");
    ASSERT_NE(track, events.end());
    ASSERT_NE(cpm, events.end());
    // The same normalisation as for picture and icon, so the list can name the accounting pixel's
    // end first.
    if (track < cpm) {
        std::iter_swap(track, cpm);
    }
    EXPECT_EQ(events, expected);

    // The decoded parameters are the ones the query carries, in the order they were added.
    ASSERT_TRUE(observer->parameters);
    // At least six, with the publisher "s" first and the keyword "k" last, still unescaped.
    ASSERT_GE(observer->parameters->size(), 6u);
    EXPECT_EQ(observer->parameters->front(), (std::pair<std::string, std::string>("s", "pub-1")));
    EXPECT_EQ(observer->parameters->back(), (std::pair<std::string, std::string>("k", "a b&c")));
    const auto requests = hits("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    const auto& hit = requests[0];
    // The server's params are a map keyed by name, so equal sizes plus every name found means no
    // parameter was dropped or sent twice.
    ASSERT_EQ(hit.params.size(), observer->parameters->size());
    for (const auto& [name, value] : *observer->parameters) {
        auto found = hit.params.find(name);
        ASSERT_NE(found, hit.params.end()) << name;
        EXPECT_EQ(found->second, value) << name;
    }

    // Durations are real and in the order of the steps.
    std::vector<std::string> names;
    for (const auto& [name, seconds] : observer->steps) {
        names.push_back(name);
        EXPECT_GE(seconds, 0) << name;
        // 30 seconds is only a bound showing the duration is a plausible measured time.
        EXPECT_LT(seconds, 30) << name;
    }
    // Exactly one entry per step, in this order, with "first drawing" last.
    EXPECT_EQ(names,
              (std::vector<std::string>{"icons", "request", "parse", "pictures", "first drawing"}));
}

// Each case gets a fresh delegate and must fail exactly once, with a reason that starts with the
// expected text.
TEST_F(AdNetAdObserverTest, EveryFailureNamesItsCause) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string reason;
    };
    cacheBrowserIcons();
    const std::string picture = R"("204":"/pictures/p.png")";
    // The two jsonp_url cases build their body by hand rather than with answerWith. The answerWith
    // cases never fail on that key.
    const std::vector<Case> cases{
        {"empty answer", "", 200, "the answer is empty"},
        {"not JSON", "<html>oops</html>", 200, "the answer is no JSON object"},
        {"JSON but no object", "[1,2,3]", 200, "the answer is no JSON object"},
        {"HTTP 500", answerWith(R"("6":"url","text":"T",)" + picture), 500,
         "ad request: status 500"},
        {"no action", answerWith(R"("text":"T",)" + picture), 200, R"(key "6" is missing)"},
        {"no click URL", R"({"6":"url","text":"T",)" + picture + "}", 200,
         R"(key "jsonp_url" is missing)"},
        {"action of the wrong type", answerWith(R"("6":["url"],"text":"T",)" + picture), 200,
         R"(key "6" is an array, not text)"},
        {"click URL of the wrong type",
         R"({"jsonp_url":{"u":1},"6":"url","text":"T",)" + picture + "}", 200,
         R"(key "jsonp_url" is an object, not text)"},
        {"no text for a classic ad", answerWith(R"("6":"url",)" + picture), 200,
         R"(key "text" is missing (a classic ad needs its text))"},
        {"text of the wrong type", answerWith(R"("6":"url","text":12,)" + picture), 200,
         R"(key "text" is a number, not text (a classic ad needs its text))"},
        {"no picture", answerWith(R"("6":"url","text":"T")"), 200,
         R"(no picture: keys "banner" and "204" are missing)"},
        {"banner of the wrong type", answerWith(R"("6":"url","text":"T","banner":{"a":1})"), 200,
         R"(key "banner" is an object, not text)"},
        {"picture path that is no path",
         answerWith(R"("6":"url","text":"T","204":"@127.0.0.1:1/p.png")"), 200,
         R"(key "204" is no path beginning with /)"},
        {"undecodable picture", answerWith(R"("6":"url","text":"T","204":"/pictures/broken.png")"),
         200, "picture " + server.url("/pictures/broken.png") + " did not decode as an image"},
        {"undecodable action icon", answerWith(R"("6":"url","18":"broken","text":"T",)" + picture),
         200,
         "action icon " + server.url("/static/iphone/img/broken.png") +
             " did not decode as an image"},
        {"picture that is not there",
         answerWith(R"("6":"url","text":"T","banner":"http://127.0.0.1:1/p.png")"), 200,
         "picture http://127.0.0.1:1/p.png: transfer error -1004 ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        observer->reasons.clear();
        observer->events.clear();
        // A fresh delegate, so its failures count starts from zero for this case.
        controller = std::make_shared<zindle::test::RecordingAdDelegate>();
        setAnswer(c.body, c.status);
        auto ad = loadAd();
        ASSERT_EQ(controller->failures, 1);
        ASSERT_EQ(observer->reasons.size(), 1u);
        // Only a prefix is compared. This lets the last case match up to "(", after which the
        // connection's own error text follows.
        EXPECT_EQ(observer->reasons[0].substr(0, c.reason.size()), c.reason)
            << observer->reasons[0];
        // No failing case may also report a load.
        EXPECT_EQ(std::count(observer->events.begin(), observer->events.end(), "loaded url"), 0);
    }
    // An icon that did not decode is not kept, to fail again in a later run.
    EXPECT_FALSE(AdNetImageCache::sharedCache()->imageIsInCache("broken"));
}

TEST_F(AdNetAdObserverTest, TransferFailuresOfIconsAndServerAreNamed) {
    // Icons from a host whose files are no pictures: the first icon back fails the ad.
    AdNetConfiguration::setStaticContentBaseURL(server.url("/broken"));
    // The static base URL points at /broken, so the icons step fails before any request.
    auto ad = loadAd();
    ASSERT_EQ(observer->reasons.size(), 1u);
    const std::string& reason = observer->reasons[0];
    EXPECT_TRUE(reason.starts_with("browser icon \"") &&
                reason.ends_with("\" did not decode as an image"))
        << reason;
    // Only the icons step was timed, because the load stopped before the request step.
    EXPECT_EQ(observer->steps.size(), 1u);
    EXPECT_EQ(observer->steps.at(0).first, "icons");

    // A server that is gone: the request fails with the connection's own error.
    int deadPort = 0;
    {
        // The server is destroyed at the end of this block, which leaves a port whose server is
        // gone when the request is sent.
        zindle::test::TestServer gone;
        gone.start();
        deadPort = gone.port();
    }
    AdNetConfiguration::setAdServerBaseURL("http://127.0.0.1:" + std::to_string(deadPort));
    // The static base still points at /broken, so the icons are cached again to let this load
    // reach its request.
    cacheBrowserIcons();
    observer->reasons.clear();
    // A fresh delegate, so this load's outcome is counted on its own.
    controller = std::make_shared<zindle::test::RecordingAdDelegate>();
    loadAd();
    ASSERT_EQ(observer->reasons.size(), 1u);
    // 34 is the length of the quoted prefix; the rest is the connection's own text.
    EXPECT_EQ(observer->reasons[0].substr(0, 34), "ad request: transfer error -1004 (")
        << observer->reasons[0];
}

TEST_F(AdNetAdObserverTest, ClickAnswersThatFailSayWhy) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string event;
    };
    // At status 500 the observer gets an empty body and "status 500", even though the server sent
    // JSON. An answer that is no JSON is passed through with an empty failure.
    const std::vector<Case> cases{
        {"empty answer", "", 200, "click answer 200  [the answer is empty]"},
        {"status 500", R"({"redirect_url":"x"})", 500, "click answer 500  [status 500]"},
        {"no JSON", "oops", 200, "click answer 200 oops []"},
    };
    cacheBrowserIcons();
    auto ad = loadedAd(answerWith(R"("text":"T","6":"url","204":"/pictures/p.png")"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        observer->events.clear();
        setClickAnswer(c.body, c.status);
        // Answers and failures are counted together, so the wait ends whichever way the click is
        // answered.
        const int before = controller->clickAnswers + controller->clickFailures;
        ad->click();
        waitFor([&] { return controller->clickAnswers + controller->clickFailures > before; });
        ASSERT_FALSE(observer->events.empty());
        // The click is sent without interactions, so it carries no body.
        EXPECT_EQ(observer->events.front(), "click /click (no body)");
        EXPECT_EQ(observer->events.back(), c.event);
    }
}

TEST_F(AdNetAdObserverTest, NothingIsPublishedOnceDetachedAndALateObserverGetsNoStaleSteps) {
    cacheBrowserIcons();
    // Detached before the ad exists, so nothing is timed when its request starts.
    AdNetAdObserver::attach(nullptr);
    EXPECT_FALSE(AdNetAdObserver::isAttached());
    const std::string body = answerWith(R"("text":"T","6":"url","204":"/pictures/p.png")");
    setAnswer(body);
    auto ad = newAd();
    ad->request();
    // Attached while the request is under way: the steps begun before are not timed from a
    // moment nobody noted; the ones after are.
    AdNetAdObserver::attach(observer);
    waitFor([&] { return controller->loads > 0; });
    std::vector<std::string> names;
    for (const auto& [name, seconds] : observer->steps) {
        names.push_back(name);
    }
    // The icons and request steps began before attaching, so only parse and pictures are timed. No
    // first drawing appears, because the ad is not drawn before this check.
    EXPECT_EQ(names, (std::vector<std::string>{"parse", "pictures"}));
    EXPECT_EQ(observer->events.back(), "loaded url");

    // Detached again: neither this ad's pixels nor a whole second load may publish anything.
    AdNetAdObserver::attach(nullptr);
    observer->events.clear();
    ad->loadAccountingPixel();
    controller = std::make_shared<zindle::test::RecordingAdDelegate>();
    loadedAd(body);
    EXPECT_TRUE(observer->events.empty());
}

// The wording helpers are static, so this test needs no fixture or server. Each error reads as its
// text followed by domain and code in parentheses.
TEST(AdNetAdObserverWords, ErrorsAndKeysAreNamedForPeople) {
    struct Case {
        Error error;
        std::string text;
    };
    const std::vector<Case> cases{
        {Error(AdNetURLDownload::kErrorDomain, AdNetURLDownload::kErrorHTTPStatus),
         "a download was answered with status 400 or above (kAdNetURLDownloadErrorDomain -3)"},
        {Error(AdNetURLDownload::kErrorDomain, AdNetURLDownload::kErrorConnectionFailed),
         "a download's transfer failed (kAdNetURLDownloadErrorDomain -4)"},
        {Error::withDescription("kAdNetFlexAdErrorDomain", -1, "no assets"),
         "no assets (kAdNetFlexAdErrorDomain -1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdNetAdObserver::errorProblem(c.error), c.text);
    }
    const Value answer = Value::dictionary(
        {{"a", Value::boolean(true)}, {"b", Value::null()}, {"c", Value::string("ok")}});
    EXPECT_EQ(AdNetAdObserver::keyProblem(answer, "a"), R"(key "a" is a boolean, not text)");
    EXPECT_EQ(AdNetAdObserver::keyProblem(answer, "b"), R"(key "b" is null, not text)");
    // A key holding text is no problem and gives an empty string.
    EXPECT_EQ(AdNetAdObserver::keyProblem(answer, "c"), "");
    // A default Value is no dictionary, so the reason speaks of the whole answer rather than the
    // key.
    EXPECT_EQ(AdNetAdObserver::keyProblem(Value(), "c"), "the answer is no JSON object");
}

} // namespace
