/*
 * Exercises the ad controller as it fetches, shows, swaps and clicks banner ads, against a local
 * test server playing ad server, click tracker, image host and landing pages. The fixture serves
 * queued ad answers in order (500 when none is left) and per-id click answers. It can hold click
 * answers to make them late, and it records URLs handed to the application's open handler. FakeApp
 * counts first-ad reports. Tests make a banner, settle the run loop, then check views, ads,
 * request counts, opened URLs and, through weak pointers, when objects are freed. Browser and
 * canvas checks compile only with a web view.
 */
#include "adclient/actions/AdNetController.h"

#if ZINDLE_HAS_WEB_VIEW
#include "adclient/actions/AdNetBrowserController.h"
#include "adclient/actions/AdNetCanvasController.h"
#include "adclient/actions/AdNetCanvasWebView.h"
#include "platform/web/WebView.h"
#endif

#include "adclient/actions/AdNetITunesURLCleaner.h"
#include "adclient/actions/AdNetView.h"
#include "adclient/actions/AdNetViewInternal.h"
#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "adclient/render/AdNetFlexAd.h"
#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetImageView.h"
#include "adclient/render/AdNetSingleAdView.h"
#include "platform/device/Device.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace zindle {
namespace {

using test::TestServer;

// The app's side: counts the first-ad reports and can act inside them.
class FakeApp : public AdNetDelegate {
public:
    int received = 0;
    int failed = 0;
    // Runs inside didReceiveAd after the count rises, so a test can inspect or drop the banner
    // while the controller is still reporting.
    std::function<void()> onReceive;

    std::optional<std::string> publisherId() override { return "pub-1"; }
    void didReceiveAd(const std::shared_ptr<AdNetView>&) override {
        ++received;
        if (onReceive) {
            onReceive();
        }
    }
    void didFailToReceiveAd(const std::shared_ptr<AdNetView>&) override { ++failed; }
};

// All routes live on one TestServer. Handlers run on the server thread, so the answer queue, click
// answers and click log are reached under mutex.
class AdNetControllerTest : public test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // One 4 by 4 PNG is made at setup and copied into each image handler, so every image URL
        // answers with the same bytes.
        const std::string png([] {
            auto bytes = Image::filled(4, 4, Color::rgba(0.2f, 0.4f, 0.6f))->pngData();
            return std::string(bytes.begin(), bytes.end());
        }());
        auto& s = server.server();
        s.Get(R"(/static/.*\.png)", [png](const httplib::Request&, httplib::Response& res) {
            res.set_content(png, "image/png");
        });
        s.Get("/pic.png", [png](const httplib::Request&, httplib::Response& res) {
            res.set_content(png, "image/png");
        });
        // Each ad request takes the next queued answer. With none queued it answers 500, which is
        // how tests make an ad fail.
        s.Get("/ad_source.php", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            ++adRequests;
            if (answers.empty()) {
                res.status = 500;
                return;
            }
            res.set_content(answers.front(), "application/json");
            answers.pop_front();
        });
        // Shared by GET and POST. The id captured from the path picks the answer, and a missing id
        // gives an empty string through the map's operator[]. The request is recorded before any
        // hold, so a held click is still counted.
        auto click = [this](const httplib::Request& req, httplib::Response& res) {
            std::string answer;
            {
                std::lock_guard lock(mutex);
                answer = clickAnswers[req.matches[1]];
                clicks.push_back(req.method + " " + req.path + " " + req.body);
            }
            // Holding keeps a click in flight while the test swaps in a fresh ad. TearDown clears
            // the flag so a spinning handler can return.
            while (holdClickAnswers) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            res.set_content(answer, "application/json");
        };
        s.Get(R"(/click/(\w+))", click);
        s.Post(R"(/click/(\w+))", click);
        // /start redirects to /middle on the affiliate redirect host at this server's port.
        // /middle and /app/<word> answer a plain page.
        s.Get(R"(/(start|middle|app/\w+))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  if (req.path == "/start") {
                      res.set_redirect(
                          onHost(AdNetConfiguration::affiliateRedirectHost(), "/middle?m=1"), 302);
                  } else {
                      res.set_content("page", "text/html");
                  }
              });
        server.start();
        AdNetConfiguration::setAdServer(server.url(""));
        // Every open request lands in opened and reports success.
        Application::shared()->setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // Unblocks held click handlers before the shared application is reset and the services
        // torn down.
        holdClickAnswers = false;
        Application::shared()->reset();
        ServicesFixture::TearDown();
    }

    std::string onHost(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + std::to_string(server.port()) + path;
    }
    // A classic ad answer whose clicks go to /click/<clickID>.
    std::string classicAnswer(const std::string& action, const std::string& clickID = "c") {
        // The action goes under key "6", which action() reads back in the flip test. The click URL
        // goes under jsonp_url, and "204" points at a path the static PNG route serves.
        return R"({"text":"Ask again later","6":")" + action + R"(","jsonp_url":")" +
               server.url("/click/" + clickID) + R"(","204":"/static/pic.png"})";
    }
    // A flex ad answer with the given markup ({base} is the server's address).
    std::string flexAnswer(std::string markup, const std::string& pixel = "") {
        // Replaces each {base} (6 characters) with the server's address, so asset URLs in the
        // markup point at this server.
        for (size_t at; (at = markup.find("{base}")) != std::string::npos;) {
            markup.replace(at, 6, server.url(""));
        }
        // The markup is inserted raw, so it must already be JSON. cpm_url appears only when a
        // pixel path is given.
        return R"({"6":"url","jsonp_url":")" + server.url("/click/c") + R"(",)" +
               (pixel.empty() ? "" : R"("cpm_url":")" + server.url(pixel) + R"(",)") +
               R"("markup":)" + markup + "}";
    }
    std::string pictureAnswer() {
        // The "banner" key carries an image URL, and the controller then treats the ad as a
        // PictureBanner.
        return R"({"6":"url","jsonp_url":")" + server.url("/click/c") + R"(","banner":")" +
               server.url("/pic.png") + R"("})";
    }
    void queueAnswer(const std::string& answer) {
        std::lock_guard lock(mutex);
        answers.push_back(answer);
    }
    void setClickAnswer(const std::string& id, const std::string& answer) {
        std::lock_guard lock(mutex);
        clickAnswers[id] = answer;
    }
    int adRequestCount() {
        std::lock_guard lock(mutex);
        return adRequests;
    }

    std::shared_ptr<AdNetViewInternal> makeBanner() {
        // The cast to the internal view gives access to the controller and transitions. A failed
        // cast is flagged and returns null.
        auto banner =
            std::dynamic_pointer_cast<AdNetViewInternal>(AdNetView::requestAdWithDelegate(app));
        EXPECT_TRUE(banner);
        return banner;
    }
    std::shared_ptr<AdNetSingleAdView> adView(const std::shared_ptr<AdNetViewInternal>& banner) {
        // Null when there is no current view or it is not a single-ad view.
        return std::dynamic_pointer_cast<AdNetSingleAdView>(banner->controller()->currentAdView());
    }
    // Lets the network settle, moving the clock by a hair.
    void settle() { RunLoop::main().advanceBy(0.001); }
    // Moves the clock past the swap's flip while a held click answer is still in flight (so
    // the loop does not wait for it).
    void endFlipWhileTheClickWaits() {
        // The held click keeps a request pending, and the loop would wait out its settle limit for
        // it. A 0.05 s limit lets the clock pass the flip plus 0.1 s promptly.
        const double limit = RunLoop::main().settleLimit();
        RunLoop::main().setSettleLimit(0.05);
        RunLoop::main().advanceBy(AdNetController::kNewAdAnimationDuration + 0.1);
        RunLoop::main().setSettleLimit(limit);
    }

    // Created with the fixture, so every banner made in a test reports to it.
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    std::vector<std::string> opened;
    std::mutex mutex;
    std::deque<std::string> answers;
    int adRequests = 0;
    std::map<std::string, std::string> clickAnswers;
    std::atomic<bool> holdClickAnswers = false;
    std::vector<std::string> clicks; // "METHOD path body" of each click report
    // Last, so that it stops before anything its handlers use goes away.
    TestServer server;
};

TEST_F(AdNetControllerTest, BannerShowsItsFirstAdAfterTellingTheApp) {
    queueAnswer(classicAnswer("url"));
    // A sentinel that cannot be mistaken for the expected 0.
    size_t subviewsWhenTold = 99;
    std::shared_ptr<AdNetViewInternal> banner;
    app->onReceive = [&] { subviewsWhenTold = banner->subviews().size(); };
    banner = makeBanner();

    EXPECT_EQ(banner->frame(), Rect(0, 0, 320, 48));
    EXPECT_EQ(banner->autoresizingMask() & (AutoresizingFlexibleWidth | AutoresizingFlexibleHeight),
              0u);
    EXPECT_EQ(banner->backgroundColor(), Color::clear());
    EXPECT_EQ(AdNetView::version(), "20090617");
    auto controller = banner->controller();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->view(), banner);
    EXPECT_EQ(controller->adSize(), Size(320, 48));
    // The ad object exists right after creation, before any settle. Its view is added only once
    // the answer arrives.
    ASSERT_TRUE(controller->currentlyDisplayedAd()) << "the first request starts at once";

    settle();
    EXPECT_EQ(app->received, 1);
    EXPECT_EQ(app->failed, 0);
    EXPECT_EQ(subviewsWhenTold, 0u) << "the app hears before the ad's view goes in";
    ASSERT_EQ(banner->subviews().size(), 1u);
    auto view = adView(banner);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->tag(), 1);
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 48));
    EXPECT_EQ(view->ad(), controller->currentlyDisplayedAd());

    banner->setFrame(Rect(0, 0, 300, 50));
    // adSize follows the banner's frame.
    EXPECT_EQ(controller->adSize(), Size(300, 50));
}

TEST_F(AdNetControllerTest, AppMayDropTheBannerInsideItsCallback) {
    queueAnswer(classicAnswer("url"));
    auto banner = makeBanner();
    std::weak_ptr<AdNetController> controller = banner->controller();
    // Dropping the last strong banner reference inside the report must not break it. The
    // controller is freed right after.
    app->onReceive = [&] { banner.reset(); };
    settle();
    EXPECT_EQ(app->received, 1);
    EXPECT_TRUE(controller.expired());
}

TEST_F(AdNetControllerTest, FreshAdsComeAtMostOncePerThirtySeconds) {
    queueAnswer(classicAnswer("url"));
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    for (int i = 0; i < 3; ++i) {
        queueAnswer(classicAnswer("url"));
    }

    // The accepted request stamps lastRequestForFreshAd, and a refused one changes neither the
    // stamp nor loadingAd. With the stamp at t, t+10 and t+29.999 are refused and t+30 passes, so
    // the 30 s bound is inclusive.
    banner->requestFreshAd(); // accepted: the first fresh request
    const double firstStamp = *controller->lastRequestForFreshAd();
    RunLoop::main().advanceBy(10);
    // Two requests: the first ad and the accepted fresh one.
    EXPECT_EQ(adRequestCount(), 2);
    banner->requestFreshAd(); // 10 s later: throttled, and the window stays where it was
    EXPECT_FALSE(controller->loadingAd());
    EXPECT_EQ(*controller->lastRequestForFreshAd(), firstStamp);
    RunLoop::main().advanceBy(19.999);
    banner->requestFreshAd(); // 29.999 s: still throttled
    RunLoop::main().advanceBy(0.001);
    EXPECT_EQ(adRequestCount(), 2);
    banner->requestFreshAd(); // exactly 30 s: passes
    EXPECT_TRUE(controller->loadingAd());
    settle();
    EXPECT_EQ(adRequestCount(), 3);
    EXPECT_EQ(app->received, 1) << "fresh ads come in silently";
}

TEST_F(AdNetControllerTest, PictureBannerIsNeverReplacedButTheStampMoves) {
    queueAnswer(pictureAnswer());
    queueAnswer(classicAnswer("url"));
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    ASSERT_EQ(controller->currentlyDisplayedAd()->medium(), AdNetAd::PictureBanner);
    auto picture = adView(banner);

    // For a picture banner each fresh request moves the stamp, here by the 30 s advanced, but
    // sends nothing. The count stays at 1 and the same view stays.
    banner->requestFreshAd();
    const auto stamp = controller->lastRequestForFreshAd();
    ASSERT_TRUE(stamp);
    RunLoop::main().advanceBy(30);
    banner->requestFreshAd();
    ASSERT_TRUE(controller->lastRequestForFreshAd());
    EXPECT_EQ(*controller->lastRequestForFreshAd(), *stamp + 30);
    settle();
    EXPECT_FALSE(controller->loadingAd());
    EXPECT_EQ(adRequestCount(), 1);
    EXPECT_EQ(adView(banner), picture);
}

TEST_F(AdNetControllerTest, FreshAdFlipsInAndTheOldViewLeaves) {
    queueAnswer(classicAnswer("url"));
    queueAnswer(classicAnswer("canvas"));
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    auto oldView = adView(banner);
    auto oldAd = controller->currentlyDisplayedAd();
    ASSERT_TRUE(oldView);

    banner->requestFreshAd();
    settle();
    auto newView = adView(banner);
    ASSERT_TRUE(newView);
    ASSERT_NE(newView, oldView);
    EXPECT_EQ(newView->tag(), 1);
    // The swapped-out view loses tag 1 and its superview at once, so only the new view carries the
    // tag.
    EXPECT_EQ(oldView->tag(), 0);
    EXPECT_FALSE(oldView->superview());
    EXPECT_EQ(banner->subviews().size(), 1u);
    EXPECT_EQ(newView->ad(), controller->currentlyDisplayedAd());
    EXPECT_EQ(controller->currentlyDisplayedAd()->action(), "canvas");
    EXPECT_FALSE(controller->loadingAd());
    EXPECT_FALSE(oldAd->delegate()) << "the swapped-out ad no longer speaks to the app";

    // The flip is stored on the banner and looked up by time: a 0.7 s FlipFromRight that is gone
    // once the clock passes its end.
    const auto* flip = banner->transitionAt(Clock::now());
    ASSERT_TRUE(flip);
    EXPECT_EQ(flip->kind, AnimationTransition::FlipFromRight);
    EXPECT_DOUBLE_EQ(flip->duration, 0.7);
    RunLoop::main().advanceBy(0.7);
    EXPECT_FALSE(banner->transitionAt(Clock::now()));
    EXPECT_FALSE(oldView->superview());
    EXPECT_EQ(adView(banner), newView);
    EXPECT_EQ(app->received, 1);
}

TEST_F(AdNetControllerTest, FreshAdAfterAFailedFirstAdComesInWithoutOldView) {
    // No answer queued: the first ad fails.
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    EXPECT_EQ(app->failed, 1);
    EXPECT_EQ(app->received, 0);
    EXPECT_FALSE(controller->currentlyDisplayedAd());
    EXPECT_TRUE(banner->subviews().empty());

    queueAnswer(classicAnswer("url"));
    banner->requestFreshAd();
    settle();
    auto view = adView(banner);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ad(), controller->currentlyDisplayedAd());
    EXPECT_EQ(banner->subviews().size(), 1u);
    // Even with no old view, the fresh ad comes in with a transition.
    EXPECT_TRUE(banner->transitionAt(Clock::now()));
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(app->received, 0);
    EXPECT_EQ(app->failed, 1) << "only the first ad is reported";
}

TEST_F(AdNetControllerTest, FailedFreshAdLeavesTheCurrentAdSilently) {
    queueAnswer(classicAnswer("url"));
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    auto current = controller->currentlyDisplayedAd();
    auto view = adView(banner);

    banner->requestFreshAd(); // nothing queued: fails
    settle();
    EXPECT_FALSE(controller->loadingAd());
    EXPECT_EQ(controller->currentlyDisplayedAd(), current);
    EXPECT_EQ(adView(banner), view);
    EXPECT_EQ(app->failed, 0);

    // Reports of ads the controller does not hold change nothing.
    auto stranger = AdNetAd::create(0);
    stranger->setReadyContentForTesting(AdNetAd::ClassicAd, "stray", nullptr, nullptr);
    controller->adDidLoad(stranger);
    controller->adDidFailToLoad(stranger);
    EXPECT_EQ(adView(banner), view);
    EXPECT_EQ(controller->currentlyDisplayedAd(), current);
    EXPECT_EQ(app->received, 1);
    EXPECT_EQ(app->failed, 0);
}

TEST_F(AdNetControllerTest, ClickAnswersDispatchOnTheAction) {
    const std::string store = AdNetConfiguration::storeContentHost();
    const std::string affiliate = AdNetConfiguration::affiliateRedirectHost();
    const std::string page = server.url("/app/landing");
    // The landing screen a case should open. None means only opened is checked.
    enum class Screen { None, Browser, Canvas };
    struct Case {
        std::string action;
        std::string redirect; // the JSON value of "redirect_url", or "" for none
        std::vector<std::string> opened;
        Screen screen = Screen::None;
    };
    // Store links on the affiliate host open on the store host with path and query kept, and a url
    // action already on the store host opens directly. Other http pages open an in-app browser or
    // canvas instead of the system. A tel target opens only for call, and contact opens nothing. A
    // missing, non-string, unparsable or hostless target, or a file, javascript or data target,
    // opens nothing.
    const std::vector<Case> cases = {
        // Store links go through the cleaner.
        {"app", '"' + onHost(affiliate, "/start?s=1") + '"', {"http://" + store + "/start?s=1"}},
        {"itunes", '"' + onHost(affiliate, "/app/x?i=2") + '"', {"http://" + store + "/app/x?i=2"}},
        {"url", '"' + onHost(store, "/app/id3?mt=8") + '"', {"http://" + store + "/app/id3?mt=8"}},
        {"itunes", R"("http://)" + store + R"(/app/id4")", {"http://" + store + "/app/id4"}},
        // Landing screens.
        {"url", '"' + page + "?a=1\"", {}, Screen::Browser},
        {"canvas", '"' + page + '"', {}, Screen::Canvas},
        // A call goes out once the acquisition has been tried; a contact needs a card.
        {"call", R"("tel:5551234")", {"tel:5551234"}},
        {"call", R"("http://landing.example/not-a-number")", {}},
        {"contact", R"("http://landing.example/card")", {}},
        {"video", R"("http://video.example/v/9")", {"http://video.example/v/9"}},
        // No usable URL: nothing opens.
        {"url", "", {}},
        {"url", R"("not a url")", {}},
        {"url", "42", {}},
        {"url", "null", {}},
        {"app", R"({"x":1})", {}},
        {"canvas", "", {}},
        {"canvas", "\"javascript:alert(1)\"", {}},
        {"url", R"("file:///etc/passwd")", {}},
        {"url", R"("http:///nohost")", {}},
        // The system never gets local files, scripts or inline documents.
        {"video", R"("file:///etc/passwd")", {}},
        {"video", "\"javascript:alert(1)\"", {}},
        {"video", R"("data:text/html,<p>x</p>")", {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.action + " " + c.redirect);
        // A separate click id per case, so each banner's click fetches its own answer.
        const std::string id = "k" + std::to_string(i);
        // The acquisition goes to the test server, which has no such page: a failed record.
        const std::string acquisition = R"("acquisition_url":")" + server.url("/acq") + '"';
        // With no redirect, the answer holds only the acquisition URL. Otherwise the redirect
        // value goes in raw, letting cases send numbers, null or objects.
        setClickAnswer(id, c.redirect.empty()
                               ? "{" + acquisition + "}"
                               : R"({"redirect_url":)" + c.redirect + "," + acquisition + "}");
        queueAnswer(classicAnswer(c.action, id));
        opened.clear();
        auto banner = makeBanner();
        settle();
        auto view = adView(banner);
        ASSERT_TRUE(view);
        // click starts the view's click animation at once. After any answer the view is asked to
        // drop its spinner, and no URL cleaner stays held.
        banner->controller()->click(view);
        EXPECT_TRUE(view->isAnimatingForClick());
        settle();
        EXPECT_EQ(opened, c.opened);
        EXPECT_TRUE(view->isRemoveSpinnerRequested()) << "the ad comes back after every answer";
        EXPECT_EQ(banner->controller()->activeCleanerCount(), 0u)
            << "every cleaner is let go once it is done";
#if ZINDLE_HAS_WEB_VIEW
        auto browser = banner->controller()->browserController();
        auto canvas = banner->controller()->canvasController();
        EXPECT_EQ(browser != nullptr, c.screen == Screen::Browser);
        EXPECT_EQ(canvas != nullptr, c.screen == Screen::Canvas);
        if (browser) {
            EXPECT_EQ(browser->webView()->request().url(), page + "?a=1");
            EXPECT_EQ(browser->adView(), banner) << "the takeover starts from the banner";
        }
        if (canvas) {
            EXPECT_EQ(canvas->canvas()->canvasUrl(), page + "#sdk");
            EXPECT_EQ(canvas->canvas()->canvasTitle(), "") << "the ad has no title";
        }
#endif
        // A screen replaced by the next case fades out: its fade ends, and with it what the
        // fade holds (the screen, its page, the ad), before the test does.
        RunLoop::main().advanceBy(1);
    }
}

// The ad's own click may call, but on a system that dials at once only after the ad's own
// question, whatever the action word.
TEST_F(AdNetControllerTest, ACallFromAnyActionIsConfirmedWhereThePhoneWouldDialAtOnce) {
    // A system version on which, per the test's own comment, the phone dials at once, so the
    // controller must ask first. Cleared at the end for later tests.
    Device::currentDevice()->setSystemVersion("2.2.1");
    for (const char* action : {"video", "search", "call"}) {
        SCOPED_TRACE(action);
        setClickAnswer("t", R"({"redirect_url":"tel:555-0199"})");
        queueAnswer(classicAnswer(action, "t"));
        opened.clear();
        auto banner = makeBanner();
        settle();
        banner->controller()->click(adView(banner));
        settle();
        EXPECT_TRUE(opened.empty()) << "nothing dialled before the user's word";
        // The alert's title carries the number from the tel URL. Pressing button 1 accepts, after
        // which the tel URL opens unchanged.
        auto alert =
            std::dynamic_pointer_cast<AlertView>(Application::shared()->topmostAlertPanel());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Call 555-0199?");
        Application::shared()->pressAlertButton(1);
        settle();
        EXPECT_EQ(opened, std::vector<std::string>{"tel:555-0199"});
    }
    Device::currentDevice()->setSystemVersion("");
}

TEST_F(AdNetControllerTest, ClickWithDataPostsTheRecordedTouches) {
    setClickAnswer("p", R"({"redirect_url":"http://landing.example/p"})");
    queueAnswer(classicAnswer("video", "p"));
    auto banner = makeBanner();
    settle();
    // Touch data given to click turns the report into a POST whose body carries that data.
    const Value data = Value::dictionary(
        {{"interactions", Value::array({Value::string("0,10,20,1245196800.000000")})}});
    banner->controller()->click(adView(banner), data);
    settle();
    EXPECT_EQ(opened, std::vector<std::string>{"http://landing.example/p"});
    std::lock_guard lock(mutex);
    ASSERT_EQ(clicks.size(), 1u);
    // rfind at position 0 tests the prefix: method, path and the start of a JSON object body.
    EXPECT_EQ(clicks[0].rfind("POST /click/p {", 0), 0u) << clicks[0];
    EXPECT_NE(clicks[0].find("interactions"), std::string::npos) << clicks[0];
}

TEST_F(AdNetControllerTest, LateClickAnswerStillDispatchesWithoutTouchingTheNewView) {
    setClickAnswer("late", R"({"redirect_url":"http://landing.example/late"})");
    queueAnswer(classicAnswer("video", "late"));
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    // Only weak references: nothing here may keep the clicked ad or its view alive.
    std::weak_ptr<AdNetSingleAdView> oldView = adView(banner);
    std::weak_ptr<AdNetAd> oldAd = controller->currentlyDisplayedAd();

    holdClickAnswers = true; // the click answer waits until the fresh ad has swapped in
    queueAnswer(classicAnswer("url"));
    // The click goes out before the fresh request, so its held answer arrives only after the swap.
    controller->click(oldView.lock());
    banner->requestFreshAd();
    // Waits up to 20 s of real time for the fresh ad to replace the clicked one.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return controller->currentlyDisplayedAd() != oldAd.lock(); }, 20));
    endFlipWhileTheClickWaits();
    EXPECT_TRUE(oldView.expired()) << "the swapped-out view is gone";
    // The click in flight keeps the old ad alive after its view is freed. Once the answer has been
    // carried out, the ad goes.
    ASSERT_FALSE(oldAd.expired()) << "the ad lives while its click is under way";
    EXPECT_TRUE(oldAd.lock()->isClickInFlight());
    EXPECT_TRUE(opened.empty());

    holdClickAnswers = false;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !opened.empty(); }, 20));
    settle();
    auto newView = adView(banner);
    ASSERT_TRUE(newView);
    EXPECT_EQ(opened, std::vector<std::string>{"http://landing.example/late"});
    // The late answer is dispatched for the old ad and leaves the new view's spinner and click
    // animation alone.
    EXPECT_FALSE(newView->isRemoveSpinnerRequested());
    EXPECT_FALSE(newView->isAnimatingForClick());
    EXPECT_TRUE(oldAd.expired()) << "the answer carried out, the ad is let go";
}

TEST_F(AdNetControllerTest, AFailedLateClickLetsTheSwappedOutAdGo) {
    // No click answer is set for "missing", so the handler answers an empty body, and the click
    // fails.
    queueAnswer(classicAnswer("video", "missing"));
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    std::weak_ptr<AdNetAd> oldAd = controller->currentlyDisplayedAd();
    holdClickAnswers = true;
    queueAnswer(classicAnswer("url"));
    controller->click(adView(banner));
    banner->requestFreshAd();
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return controller->currentlyDisplayedAd() != oldAd.lock(); }, 20));
    endFlipWhileTheClickWaits();
    ASSERT_FALSE(oldAd.expired());
    holdClickAnswers = false; // an empty answer: the click fails
    // The failure also lets the swapped-out ad go, and nothing opens.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return oldAd.expired(); }, 20));
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace zindle

namespace zindle {
namespace {

TEST_F(AdNetControllerTest, AFlexAdShowsItsContainerView) {
    // The markup names a logo asset on the static PNG route and two views: one of type i bound to
    // the logo and one of type P. The container ends up holding both, the loaded image first.
    queueAnswer(flexAnswer(R"({"$": {"logo": {"u": "{base}/static/logo.png"}},
                               "v": [{"t": "i", "$": "logo", "f": [4, 4, 40, 40]},
                                     {"t": "P", "f": [50, 0, 10, 10]}]})"));
    auto banner = makeBanner();
    settle();
    EXPECT_EQ(app->received, 1);
    auto controller = banner->controller();
    auto ad = controller->currentlyDisplayedAd();
    ASSERT_TRUE(ad);
    auto flexAd = std::dynamic_pointer_cast<AdNetFlexAd>(ad->flexAd());
    ASSERT_TRUE(flexAd);
    auto view = adView(banner);
    ASSERT_TRUE(view);
    EXPECT_EQ(view, flexAd->containerView());
    EXPECT_EQ(view->tag(), 1);
    EXPECT_EQ(view->ad(), ad);
    EXPECT_EQ(std::dynamic_pointer_cast<AdNetController>(view->controller()), controller);
    ASSERT_EQ(view->subviews().size(), 2u);
    auto image = std::dynamic_pointer_cast<AdNetImageView>(view->subviews()[0]);
    ASSERT_TRUE(image && image->image());
}

TEST_F(AdNetControllerTest, AFlexAdThatLoadsAtOnceIsShownAsAFlexAd) {
    // No assets: the flex ad reports while the ad reads its answer.
    queueAnswer(flexAnswer(R"({"v": [{"t": "P"}]})"));
    auto banner = makeBanner();
    settle();
    EXPECT_EQ(app->received, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<AdNetFlexAdContainerView>(adView(banner)));
}

TEST_F(AdNetControllerTest, AFlexAdThatFailsAtOnceFailsTheFirstAd) {
    // An asset table that is not a dictionary fails the flex ad while the answer is read. The
    // first ad fails, nothing is shown and the ad is freed.
    queueAnswer(flexAnswer(R"({"$": "not a dictionary", "v": [{"t": "P"}]})"));
    auto banner = makeBanner();
    std::weak_ptr<AdNetAd> weakAd = banner->controller()->currentlyDisplayedAd();
    settle();
    EXPECT_EQ(app->failed, 1);
    EXPECT_EQ(app->received, 0);
    EXPECT_TRUE(banner->subviews().empty());
    EXPECT_TRUE(weakAd.expired());
}

TEST_F(AdNetControllerTest, ASwappedOutFlexAdIsFreedWithItsContainer) {
    // An image bound to a loaded asset plus a view with nested pages. It is answered twice, and
    // only the first answer carries a pixel URL.
    const std::string markup = R"({"$": {"logo": {"u": "{base}/static/logo.png"}},
        "v": [{"t": "i", "$": "logo", "f": [0, 0, 40, 40], "cav": 1},
              {"t": "p", "f": [100, 0, 200, 48], "p": [{"v": [{"t": "l", "x": "a"}]}, {}]}]})";
    queueAnswer(flexAnswer(markup, "/static/pixel.png"));
    queueAnswer(flexAnswer(markup));
    auto banner = makeBanner();
    settle();
    auto controller = banner->controller();
    std::weak_ptr<AdNetAd> oldAd = controller->currentlyDisplayedAd();
    std::weak_ptr<AdNetFlexAdLoader> oldFlexAd = oldAd.lock()->flexAd();
    std::weak_ptr<View> oldView = adView(banner);
    ASSERT_FALSE(oldView.expired());
    {
        // Drawn (which asks for the pixel) and clicked, as a shown ad is.
        RecordingContext rec;
        oldView.lock()->drawRect(rec, oldView.lock()->bounds());
    }

    RunLoop::main().advanceBy(31);
    banner->requestFreshAd();
    settle();
    ASSERT_NE(adView(banner), oldView.lock());
    RunLoop::main().advanceBy(1); // the flip is over, the pixel sent
    // Once the flip is over, the old ad, its flex loader and its container are all freed, so
    // nothing outside the swap held them.
    EXPECT_TRUE(oldAd.expired());
    EXPECT_TRUE(oldFlexAd.expired());
    EXPECT_TRUE(oldView.expired());
    EXPECT_TRUE(std::dynamic_pointer_cast<AdNetFlexAdContainerView>(adView(banner)));
}

} // namespace
} // namespace zindle
