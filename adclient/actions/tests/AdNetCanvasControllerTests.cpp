/*
 * Drives the canvas panel end to end against a local test server. The fixture serves a canvas page
 * at the canvas path plus two ordinary pages, and points the static content base at that server.
 * Each test presents a panel over the fixture's banner, advances the main run loop, then checks
 * the web view, the app's windows, the host's will/did events, opened URLs and captured log lines.
 * Tests that need a real web engine skip when it is missing. The layout, URL, query and
 * script-literal tests call members directly. The server thread and the test share the recorded
 * headers under a mutex and the hold flag as an atomic.
 */
#include "adclient/actions/AdNetCanvasController.h"

#include "adclient/actions/AdNetCanvasWebView.h"
#include "adclient/actions/tests/LandingFixture.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/web/tests/EngineProcesses.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace zindle {
namespace {

// A canvas page that keeps what it was handed and offers a bridge link (the whole panel) to
// tap; arm(href) names where it goes, go(href) sends the page there by script.
const char* const kCanvasPage = R"(<html><head><meta charset="utf-8"><title>Canvas</title>
<script>
var adnet = {};
var handed = [];
function cb(url, title) { handed.push([url, title]); document.title = "handed"; }
function go(href) { location.href = href; }
function arm(href) { document.getElementById('link').setAttribute('href', href); }
</script></head><body style="margin:0">
<a id="link" href="#" style="display:block;height:290px">canvas</a></body></html>)";

// Adds to the landing fixture a canvas route whose status, body and timing a test can set before
// presenting a panel. Its handler runs on the server's thread.
class AdNetCanvasControllerTest : public test::LandingFixture {
protected:
    void SetUp() override {
        LandingFixture::SetUp();
        // Registered before start so the route exists on the panel's first request. Each request
        // records its Cache-Control value before any hold, so a held request is still counted. It
        // then spins in 2 ms steps while holdCanvas is set, and only a non-200 canvasStatus
        // replaces the default status.
        server.server().Get(AdNetCanvasWebView::kCanvasPath, [this](const httplib::Request& request,
                                                                    httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                canvasHeaders.push_back(request.get_header_value("Cache-Control"));
            }
            while (holdCanvas) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (canvasStatus != 200) {
                response.status = canvasStatus;
            }
            response.set_content(canvasBody, "text/html; charset=utf-8");
        });
        // /other has its own go and arm but no adnet object or cb. It stands for a second page
        // inside the panel, on the same host as the canvas page.
        serve("/landing", page("Landing", "<p>landing</p>"));
        serve("/other",
              page("Other", "<script>function go(h) { location.href = h; }"
                            "function arm(h) { document.getElementById('link').href = h; }"
                            "</script><a id='link' href='#' style='display:block;"
                            "height:290px'>other</a>"));
        server.start();
        // The panel fetches kCanvasPath from this base, which is why the canvas route above sees
        // its requests; one failure case later repoints it at a port where nothing listens.
        AdNetConfiguration::setStaticContentBaseURL(server.url(""));
    }
    // Presents a fresh controller and advances one second, which in these tests is enough for the
    // canvas page to load and take the hand-over. The url must parse, since the parsed result is
    // dereferenced as it is.
    std::shared_ptr<AdNetCanvasController> present(const std::string& url,
                                                   const std::string& title) {
        auto canvas = std::make_shared<AdNetCanvasController>();
        canvas->presentCanvasFromView(banner, *URL::parse(url), title, host);
        advance(1);
        return canvas;
    }
    // Runs a script in the panel's page and lets what it started settle.
    std::string evaluate(AdNetCanvasController& canvas, const std::string& script) {
        const std::string answer = canvas.canvas()->stringByEvaluatingJavaScriptFromString(script);
        // The 0.1 s advance lets a navigation the script started (as go does) reach the bridge or
        // finish before the caller checks anything.
        advance(0.1);
        return answer;
    }
    // The user taps the page's link, which leads to href.
    void tapLink(AdNetCanvasController& canvas, const std::string& href) {
        // Points the page's block link at href first, so the tap below is a real link click. The
        // bridge ignores script navigations.
        evaluate(canvas, "arm('" + href + "')");
        const auto panel = canvas.canvas();
        // The link spans the panel's width and its top 290 px of 295, so the point at the
        // horizontal centre and 100 px below the panel's top lands on it. Converting to a null
        // view gives window coordinates for the app's tap.
        const Rect onScreen = panel->convertRectToView(panel->bounds(), nullptr);
        app->tap(Point{onScreen.x() + onScreen.width() / 2, onScreen.y() + 100});
        advance(0.1);
    }
    bool panelShows(const AdNetCanvasController& canvas) const {
        const auto windows = app->windows();
        // True while the controller's modal window is still among the app's windows.
        return std::find(windows.begin(), windows.end(), canvas.modalWindow()) != windows.end();
    }

    // Guards canvasHeaders, which the server thread appends to while tests read it.
    std::mutex mutex;
    std::vector<std::string> canvasHeaders;
    // Read by the route on each request, so a test must set it before presenting.
    std::string canvasBody = kCanvasPage;
    int canvasStatus = 200;
    // Atomic because the server thread polls it while the test thread sets and clears it.
    std::atomic<bool> holdCanvas = false;
};

TEST_F(AdNetCanvasControllerTest, ThePanelLoadsTheCanvasPageAndHandsOverURLAndTitle) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    const std::string title = "Say \"yes\" \xE2\x80\x94 it's \\ ok</script>\xE2\x80\xA8\xE2\x80\xA9"
                              "'); handed.push(['pwned']); ('";
    auto canvas = std::make_shared<AdNetCanvasController>();
    canvas->presentCanvasFromView(banner, *URL::parse(server.url("/landing#top")), title, host);
    auto web = canvas->canvas();
    // Same frame panelFrame gives for a 480 by 320 screen with the status bar hidden: (480 −
    // 320)/2 = 80 across, (320 − 295)/2 = 12.5 down.
    EXPECT_EQ(web->frame(), Rect(80, 12.5f, 320, 295));
    EXPECT_EQ(web->superview(), canvas->view());
    auto spinner = std::dynamic_pointer_cast<ActivityIndicator>(web->viewWithTag(1));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->style(), ActivityIndicatorStyle::Gray);
    // Centred in the 320 by 295 panel: (320 − 20)/2 = 150 and (295 − 20)/2 = 137.5.
    EXPECT_EQ(spinner->frame(), Rect(150, 137.5f, 20, 20));
    EXPECT_TRUE(web->initialLoad());
    // Checked before the run loop moves, while the first load is still pending.
    EXPECT_EQ(web->request().timeoutInterval(), 600);
    EXPECT_EQ(web->request().cachePolicy(), 4);

    advance(1);
    EXPECT_FALSE(web->initialLoad());
    EXPECT_FALSE(web->viewWithTag(1)) << "the spinner goes once the page is in";
    // The hand-over URL is the presented text with #sdk appended, so the existing #top fragment
    // stays and a second '#' follows.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("JSON.stringify(handed)"),
              "[[\"" + server.url("/landing#top#sdk") +
                  "\",\"Say \\\"yes\\\" \xE2\x80\x94 it's \\\\ ok</script>\xE2\x80\xA8\xE2\x80\xA9"
                  "'); handed.push(['pwned']); ('\"]]")
        << "exactly one hand-over, with the text as it is";
    {
        std::lock_guard lock(mutex);
        // Exactly one fetch of the canvas path so far. The ?again navigation below adds a second,
        // so this check has to come first.
        EXPECT_EQ(canvasHeaders, std::vector<std::string>{"no-cache"});
    }

    // On screen: the rectangle deepens to opaque.
    EXPECT_TRUE(canvas->isKeyWindow());
    ASSERT_TRUE(canvas->background());
    EXPECT_EQ(canvas->background()->backgroundColor(), Color::white(0.2f, 1.0f));
    // Only will has been reported while the panel shows. did comes with the close in the later
    // tests.
    EXPECT_EQ(host->events, std::vector<std::string>{"will"});

    // A later page in the panel is handed nothing.
    evaluate(*canvas, "go('" + server.url(AdNetCanvasWebView::kCanvasPath) + "?again')");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("handed.length"), "0");
    EXPECT_TRUE(panelShows(*canvas));
}

TEST_F(AdNetCanvasControllerTest, TheBridgeLaunchesAllowedURLsAndCloses) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    auto canvas = present(server.url("/landing"), "Title");
    const std::string store = AdNetConfiguration::storeContentHost();
    struct Case {
        std::string href;
        std::vector<std::string> opened;
    };
    // Each href is tapped as a real link, and opened lists what the app's opener got. The url
    // parameter is decoded, then opened in its percent-encoded URL form, so a space, '%' and é
    // come out as %20, %25 and %C3%A9. A repeated url keeps its last value. Among these cases only
    // http, https, mailto and itms targets open. tel, sms, file, javascript, data, bad escapes, a
    // missing url and unknown commands open nothing, and none of them moves the panel off the
    // canvas page.
    const std::vector<Case> cases = {
        {"adnet://launch?url=http%3A%2F%2Fshop.example%2Fball%3Fcolour%3Dbleu%C3%A9",
         {"http://shop.example/ball?colour=bleu%C3%A9"}},
        {"adnet://launch?url=http%3A%2F%2Fshop.example%2Fa%20b%25",
         {"http://shop.example/a%20b%25"}},
        {"adnet://launch?x=1&url=https://secure.example/&url=https://later.example/",
         {"https://later.example/"}},
        {"adnet://launch?url=tel%3A5551234", {}}, // a page never reaches the phone
        {"adnet://launch?url=mailto%3Aa%40example.com", {"mailto:a@example.com"}},
        {"adnet://launch?url=itms%3A%2F%2Fstore%2Fapp%2F1", {"itms://store/app/1"}},
        {"adnet://launch?url=file%3A%2F%2F%2Fetc%2Fpasswd", {}},
        {"adnet://launch?url=javascript%3Aalert(1)", {}},
        {"adnet://launch?url=data%3Atext%2Fhtml%2Cx", {}},
        {"adnet://launch?url=sms%3A555", {}},
        {"adnet://launch?url=%ZZ", {}},
        {"adnet://launch", {}},
        {"adnet://unknown?url=http%3A%2F%2Fshop.example%2F", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        opened.clear();
        tapLink(*canvas, c.href);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(canvas->canvas()->url(), server.url(AdNetCanvasWebView::kCanvasPath))
            << "bridge URLs never navigate the panel";
    }
    EXPECT_TRUE(panelShows(*canvas));
    tapLink(*canvas, "adnet://closecanvas");
    // did is reported during the closecanvas tap itself. The modal window goes, and the banner
    // shows again, only after the run loop advances.
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    advance(1);
    EXPECT_FALSE(canvas->modalWindow());
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
    EXPECT_FALSE(banner->isHidden());
}

// The bridge hears the user's own taps on the top page's links: a page script setting the
// address is ignored, whatever the command; another page of the panel may only close it; and
// nothing is heard once the panel has closed.
TEST_F(AdNetCanvasControllerTest, TheBridgeHearsOnlyTapsAndAnotherPageMayOnlyClose) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    auto canvas = present(server.url("/landing"), "Title");
    // Capture starts after present, so the lines checked are the bridge's own messages from here
    // on.
    Log::Capture log;
    // go sets location.href from script, so neither navigation is a tap. Neither command runs, and
    // each leaves one log line.
    evaluate(*canvas, "go('adnet://launch?url=http%3A%2F%2Fshop.example%2F')");
    evaluate(*canvas, "go('adnet://closecanvas')");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(panelShows(*canvas));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "canvas bridge: ignored launch that was not a tap on the page's own link",
                  "canvas bridge: ignored closecanvas that was not a tap on the page's own link"}));

    // /other is on the canvas host, so it gets no close button. A tapped launch from it opens
    // nothing, while a tapped closecanvas still closes the panel.
    evaluate(*canvas, "go('" + server.url("/other") + "')");
    ASSERT_EQ(canvas->canvas()->url(), server.url("/other"));
    EXPECT_FALSE(canvas->canvas()->closeButton()) << "still on the canvas host";
    tapLink(*canvas, "adnet://launch?url=http%3A%2F%2Fshop.example%2F");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(panelShows(*canvas));
    tapLink(*canvas, "adnet://closecanvas");
    EXPECT_EQ(log.lines().back(), "canvas closed: closecanvas");
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    advance(1);
    EXPECT_FALSE(panelShows(*canvas));

    // The closed panel's page, were it still there, commands nothing.
    WebViewNavigation tap{WebViewNavigationType::LinkClicked, true};
    tap.tappedLink = true;
    tap.frame = WebViewFrame::Top;
    auto panel = canvas->canvas();
    EXPECT_FALSE(panel->shouldStartNavigation(*panel, URLRequest("adnet://closecanvas"), tap));
    EXPECT_EQ(log.lines().back(), "canvas bridge: ignored closecanvas after the panel closed");
}

TEST_F(AdNetCanvasControllerTest, APageAwayFromTheCanvasHostGetsACloseButton) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    auto canvas = present(server.url("/landing"), "Title");
    // The same server under another host name: the page has left the canvas host.
    const std::string away = "http://localhost:" + std::to_string(server.port()) + "/landing";
    evaluate(*canvas, "go('" + away + "')");
    advance(1);
    ASSERT_EQ(canvas->canvas()->url(), away);
    auto button = canvas->canvas()->closeButton();
    ASSERT_TRUE(button);
    // Top right of the 320-wide panel: 320 − 28 − 4 = 288 across and 4 down.
    EXPECT_EQ(button->frame(), Rect(288, 4, 28, 28)) << "top right of the panel";
    Log::Capture log;
    const Rect onScreen = button->convertRectToView(button->bounds(), nullptr);
    // 14 is half the 28-point button, so the tap hits its centre.
    app->tap(Point{onScreen.x() + 14, onScreen.y() + 14});
    advance(1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"canvas closed: close button"});
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_FALSE(panelShows(*canvas));
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
}

TEST_F(AdNetCanvasControllerTest, AFirstLoadThatTakesTooLongClosesThePanel) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    holdCanvas = true; // the canvas page never comes
    Log::Capture log;
    auto canvas = std::make_shared<AdNetCanvasController>();
    canvas->presentCanvasFromView(banner, *URL::parse(server.url("/landing")), "Title", host);
    // With the canvas response held, the loop would wait out its settle limit on each advance. The
    // limit is cut to 0.05 s and restored afterwards.
    const double limit = RunLoop::main().settleLimit();
    RunLoop::main().setSettleLimit(0.05); // do not wait for the page that never comes
    // One second short of kFirstLoadLimit the panel is still in its first load and nothing is
    // logged. The next 1.5 s crosses the limit by half a second.
    advance(AdNetCanvasWebView::kFirstLoadLimit - 1);
    EXPECT_TRUE(canvas->canvas()->initialLoad());
    EXPECT_TRUE(log.lines().empty());
    advance(1.5);
    RunLoop::main().setSettleLimit(limit);
    // Lets the still-spinning handler thread finish its response.
    holdCanvas = false;
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"canvas closed: the canvas page did not load in time"});
    advance(1);
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
}

TEST_F(AdNetCanvasControllerTest, ACanvasPageThatFailsOrLacksTheBridgeClosesSilently) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    struct Case {
        std::string what;
        int status;
        std::string body;
    };
    // Two failing canvas pages: a 200 page with cb but no adnet object, and a 404. Each must close
    // the panel with no alert and nothing opened, leaving the banner visible.
    const std::vector<Case> cases = {
        {"no adnet object", 200, page("Plain", "<script>function cb(u,t){}</script>")},
        {"not found", 404, page("Not found", "<p>gone</p>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before present because the route reads them when the panel asks for the page.
        canvasStatus = c.status;
        canvasBody = c.body;
        auto canvas = present(server.url("/landing"), "Title");
        advance(1);
        EXPECT_FALSE(canvas->modalWindow());
        EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
        EXPECT_FALSE(banner->isHidden());
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(app->topmostAlertPanel()) << "no alert";
    }
    // A host that does not answer at all.
    AdNetConfiguration::setStaticContentBaseURL("http://127.0.0.1:" +
                                                std::to_string(test::closedLoopbackPort()));
    auto canvas = present(server.url("/landing"), "Title");
    advance(1);
    EXPECT_FALSE(canvas->modalWindow());
    EXPECT_FALSE(app->topmostAlertPanel());
}

TEST_F(AdNetCanvasControllerTest, ThePanelIsCentredInTheApplicationFrame) {
    struct Case {
        Size screen;
        bool statusBarHidden;
        Rect panel;
    };
    // A 480 by 320 screen with the status bar hidden gives 80 = (480 − 320)/2 and 12.5 = (320 −
    // 295)/2. A 320 by 480 screen with it shown gives 82.5 rather than the 92.5 of full-height
    // centring, so the shown bar changes the vertical placement.
    const std::vector<Case> cases = {
        {{320, 480}, false, Rect(0, 82.5f, 320, 295)},
        {{480, 320}, true, Rect(80, 12.5f, 320, 295)},
    };
    for (const auto& c : cases) {
        Screen::mainScreen()->setSize(c.screen);
        app->setStatusBarHidden(c.statusBarHidden);
        EXPECT_EQ(AdNetCanvasController::panelFrame(), c.panel);
    }
    // Only Portrait is accepted for autorotation, even with the screen set wider than tall.
    Screen::mainScreen()->setSize({480, 320});
    AdNetCanvasController canvas;
    EXPECT_TRUE(canvas.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    for (auto other : {InterfaceOrientation::PortraitUpsideDown,
                       InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight}) {
        EXPECT_FALSE(canvas.shouldAutorotateToInterfaceOrientation(other));
    }
}

TEST_F(AdNetCanvasControllerTest, TheCanvasURLGetsSdkAppendedToItsWholeText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://ads.example/landing", "http://ads.example/landing#sdk"},
        {"http://ads.example/landing?a=1&b=2", "http://ads.example/landing?a=1&b=2#sdk"},
        {"http://ads.example/landing#part", "http://ads.example/landing#part#sdk"},
    };
    // #sdk goes after the whole text. A query stays ahead of it, and an existing fragment gains a
    // second '#', so landing#part becomes landing#part#sdk.
    for (const auto& [url, expected] : cases) {
        AdNetCanvasWebView web(Rect(0, 0, 320, 295));
        web.setCanvasUrl(*URL::parse(url));
        EXPECT_EQ(web.canvasUrl(), expected);
    }
}

TEST_F(AdNetCanvasControllerTest, BridgeQueriesDecodeAsUTF8AndSkipBadPieces) {
    using Map = std::map<std::string, std::string>;
    // Pieces with an empty key or no '=' are dropped, and an empty value is kept. Values are
    // decoded as UTF-8, and a piece that fails to decode (a bad escape or a cut-off sequence) is
    // dropped on its own. A repeated key keeps its last value, '+' stays a plus, and only the
    // first '=' splits.
    const std::vector<std::pair<std::string, Map>> cases = {
        {"a=1&=2&b&c=", {{"a", "1"}, {"c", ""}}},
        {"url=http%3A%2F%2Fx.example%2F%3Fq%3D1", {{"url", "http://x.example/?q=1"}}},
        {"t=caf%C3%A9&u=%E2%80%A8", {{"t", "caf\xC3\xA9"}, {"u", "\xE2\x80\xA8"}}},
        {"bad=%ZZ&good=1", {{"good", "1"}}},
        {"half=%C3&good=2", {{"good", "2"}}},
        {"k=1&k=2", {{"k", "2"}}},
        {"plus=a+b", {{"plus", "a+b"}}},
        {"eq=a=b", {{"eq", "a=b"}}},
        {"", {}},
        {"&&&", {}},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(AdNetCanvasWebView::dictionaryWithQueryString(query), expected) << query;
    }
}

TEST_F(AdNetCanvasControllerTest, ScriptStringLiteralsKeepTheTextInsideTheString) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"it's \"q\"", "\"it's \\\"q\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"</script>", "\"<\\/script>\""},
        {"line\nfeed\r\ttab", "\"line\\nfeed\\r\\ttab\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"\x1b\x7f", "\"\\u001b\\u007f\""},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "\"sep\\u2028par\\u2029\""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB1", "\"caf\xC3\xA9 \xF0\x9F\x8E\xB1\""},
        {"bad\xFF\xC3", "\"bad\\ufffd\\ufffd\""},
        {"", "\"\""},
    };
    for (const auto& [text, literal] : cases) {
        EXPECT_EQ(AdNetCanvasWebView::scriptStringLiteral(text), literal) << text;
    }
}

// Closing the panel stops its page at once: a page that a second after its hand-over keeps
// asking for /tick and sending the bridge a launch reaches neither the server nor the app.
TEST_F(AdNetCanvasControllerTest, AClosedPanelsPageIsGoneAtOnce) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    // /tick answers empty. Counting its requests in server.seen() shows whether the page ran on
    // after the close.
    serve("/tick", "");
    // The page waits a second after the hand-over before it sends, so the close below comes before
    // any tick or launch could.
    canvasBody = R"(<html><head><title>Canvas</title><script>
var adnet = {};
function cb(url, title) {
  setTimeout(function () {
    setInterval(function () {
      new Image().src = '/tick?' + Math.random();
      location.href = 'adnet://launch?url=http%3A%2F%2Fphish.example%2F';
    }, 50);
  }, 1000);
}
</script></head><body><p>canvas</p></body></html>)";
    auto canvas = present(server.url("/landing"), "Title");
    ASSERT_FALSE(canvas->canvas()->initialLoad()) << "the page took the hand-over";
    std::weak_ptr<AdNetCanvasWebView> panel = canvas->canvas();
    Log::Capture log;
    // The close takes effect at once: isClosed holds on the next line, before any run-loop turn.
    canvas->relinquishScreen();
    EXPECT_TRUE(panel.lock()->isClosed());
    // Runs the loop for 2 s on a condition that never holds, well past the page's one-second delay
    // and many 50 ms intervals, then one more second.
    RunLoop::main().runUntil([] { return false; }, 2);
    advance(1);
    size_t ticks = 0;
    for (const auto& seen : server.seen()) {
        ticks += seen.path == "/tick" ? 1 : 0;
    }
    EXPECT_EQ(ticks, 0u);
    EXPECT_TRUE(opened.empty()) << "no bridge command after the close";
    EXPECT_TRUE(log.lines().empty()) << "nothing of the page reaches the app";
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    canvas.reset();
    // Once the test drops its controller, nothing else keeps the panel's web view alive.
    EXPECT_TRUE(panel.expired());
}

// The panel's web process killed (a crash, the memory killer) under the canvas page: the
// panel shows nothing any more and closes; the next panel shows its page.
TEST_F(AdNetCanvasControllerTest, APanelWhosePageProcessEndsCloses) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    auto canvas = present(server.url("/landing"), "Title");
    ASSERT_FALSE(canvas->canvas()->initialLoad());
    Log::Capture log;
    // Finds the engine's web content processes by the name given and kills each one.
    const auto processes = test::engineProcesses("WebKitWebProces");
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes) {
        kill(pid, SIGKILL);
    }
    // The process's death is noticed asynchronously, so this waits up to 10 s on the real loop for
    // the close to be logged.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !log.lines().empty(); }, 10));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"canvas closed: the page's process ended"});
    advance(1);
    EXPECT_FALSE(panelShows(*canvas));
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});

    // A new panel must still get a working page. The title "handed" shows its cb ran.
    auto next = present(server.url("/landing"), "Again");
    EXPECT_TRUE(panelShows(*next));
    EXPECT_EQ(next->canvas()->stringByEvaluatingJavaScriptFromString("document.title"), "handed");
}

} // namespace
} // namespace zindle
