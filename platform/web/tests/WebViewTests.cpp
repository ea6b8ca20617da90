/*
 * Drives a real WebView in a test screen against a local HTTP server. SetUp serves a set of pages
 * and adds a 320 by 200 point view, with a RecordingDelegate, to the window. Each test loads
 * pages, taps, clicks or runs scripts, then turns the main run loop with settle or runUntil before
 * it checks what the delegate recorded and what the view reports. The cases cover navigation
 * questions and their types, failures and their codes, scripts in and out of reports, closing and
 * reusing engine views, killed helper processes and touch scrolling.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CairoContext.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/tests/EngineProcesses.h"
#include "testing/LoopbackPorts.h"
#include "testing/ScreenTest.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zindle {
namespace {

constexpr double T0 = 1000;

// Records what the view tells it; refuses the URLs it is told to.
class RecordingDelegate : public WebViewDelegate {
public:
    // One entry per shouldStartNavigation call. The type and gesture flag are copied out for quick
    // comparison, and the whole navigation is kept in facts for tests that read redirect,
    // tappedLink and frame.
    struct Question {
        std::string url;
        WebViewNavigationType type;
        bool userGesture = false;
        WebViewNavigation facts;
    };
    // The question is recorded before the refusal check, so a refused navigation still shows in
    // questions. A URL is refused when it contains any entry of refuse as a substring.
    bool shouldStartNavigation(WebView&, const URLRequest& request,
                               const WebViewNavigation& navigation) override {
        questions.push_back({request.url(), navigation.type, navigation.userGesture, navigation});
        for (const auto& part : refuse) {
            if (request.url().find(part) != std::string::npos) {
                return false;
            }
        }
        return true;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    // Records web.url() as it stands at the time of the report; the reload and view-reuse tests
    // compare it.
    void webViewDidFinishLoad(WebView& web) override {
        events.push_back("finish");
        finishedURLs.push_back(web.url());
        if (readTitleOnFinish) {
            // A delegate may wait for a script inside a report (the loop turns nested).
            titles.push_back(web.stringByEvaluatingJavaScriptFromString("document.title"));
        }
    }
    // The code is folded into events as "fail <code>", so start, finish and failure order can be
    // compared in one list. The full Error goes to errors for domain and userInfo checks.
    void didFailLoadWithError(WebView&, const Error& error) override {
        events.push_back("fail " + std::to_string(error.code()));
        errors.push_back(error);
    }
    std::vector<std::string> refuse;
    bool readTitleOnFinish = false;
    std::vector<std::string> titles;
    std::vector<Question> questions;
    std::vector<std::string> events;
    std::vector<std::string> finishedURLs;
    std::vector<Error> errors;
};

// Zeroes the body margin and fixes a 16px font, so element positions in points are predictable for
// taps. The optional style is appended inside the same style element, after these defaults.
std::string page(const std::string& title, const std::string& body, const std::string& style = "") {
    return "<html><head><title>" + title + "</title><style>body{margin:0;font:16px sans-serif}" +
           style + "</style></head><body>" + body + "</body></html>";
}

class WebViewTest : public test::ScreenTest {
protected:
    void SetUp() override {
        if (!WebView::isEngineAvailable()) {
            GTEST_SKIP() << "no web engine: " << WebView::isEngineAvailable();
        }
        test::ScreenTest::SetUp();
        // A 320 by 200 point view at the window's origin; every tap coordinate in the tests is in
        // these points.
        web = std::make_shared<WebView>(Rect(0, 0, 320, 200));
        window->addSubview(web);
        delegate = std::make_shared<RecordingDelegate>();
        web->setDelegate(delegate);
        // On /a the first link is a 100-point-tall block at the very top, so a tap at y 50 lands
        // on it.
        serve("/a",
              page("Page A", "<a id='toB' href='/b' style='display:block;height:100px;"
                             "background:#00f'>to B</a>"
                             "<a id='refused' href='/refused'>refused</a>"
                             "<a id='tel' href='tel:5551234'>call</a>"
                             "<a id='file' href='file:///etc/passwd'>file</a>"
                             "<a id='blank' href='/b' target='_blank'>new window</a>"
                             "<form id='form' action='/b' method='get'><input name='q' value='1'>"
                             "</form>"));
        serve("/b", page("Page B", "<p>B</p>"));
        serve("/wide", page("Wide", "<div style='width:640px;height:10px'></div>"));
        serve("/refused", page("Refused", "<p>never</p>"));
        serve("/colours",
              page("Colours", "<div style='height:100px;background:rgb(0,0,255)'></div>",
                   "body{background:rgb(255,0,0)}"));
        serve("/long", page("Long", "<div style='height:3000px;background:linear-gradient("
                                    "#fff,#000)'></div>"));
        // Answers only after 1.5 s, so a load of /slow is still under way when a test cancels,
        // times out, closes or replaces it.
        server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            response.set_content(page("Slow", "<p>slow</p>"), "text/html");
        });
        server.start();
    }
    // The delegate is detached before the view is released, and the view is released before the
    // window.
    void TearDown() override {
        if (web) {
            web->setDelegate({});
        }
        web.reset();
        window.reset();
        test::ScreenTest::TearDown();
    }

    void serve(const std::string& path, const std::string& html) {
        // The html is captured by value, so the handler keeps its own copy after serve returns.
        server.server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    // Loads and lets the page settle (virtual time waits for real loads).
    void load(const std::string& path) {
        web->loadRequest(URLRequest(server.url(path)));
        settle();
    }
    // Used after every action whose effects arrive through the run loop: loads, taps, clicks and
    // history moves.
    void settle() { RunLoop::main().advanceBy(0.1); }
    size_t requestsFor(const std::string& path) {
        size_t n = 0;
        for (const auto& seen : server.seen()) {
            n += seen.path == path ? 1 : 0;
        }
        return n;
    }
    // Clicks through a script rather than a tap, so any navigation it starts carries no user
    // gesture.
    void clickElement(const std::string& id) {
        web->stringByEvaluatingJavaScriptFromString("document.getElementById('" + id +
                                                    "').click()");
        settle();
    }

    test::TestServer server;
    std::shared_ptr<WebView> web;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(WebViewTest, LoadsAPageThroughTheRunLoopAndDrawsItsSnapshot) {
    load("/colours");
    // Exactly one start and one finish, and no failure in between.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    ASSERT_EQ(delegate->questions.size(), 1u);
    // A load the app asks for itself is reported with type Other, not as a link.
    EXPECT_EQ(delegate->questions[0].type, WebViewNavigationType::Other);
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->title(), "Colours");
    EXPECT_EQ(web->url(), server.url("/colours"));
    EXPECT_EQ(web->request().url(), server.url("/colours"));
    ASSERT_TRUE(web->snapshot()) << "the settled load waits for the first snapshot";

    // At scale 2 the image is 640 by 400 pixels for the 320 by 200 point view.
    CairoContext context(Size(320, 200), 2);
    web->renderInContext(context);
    auto image = context.image();
    ASSERT_TRUE(image);
    const Color top = image->pixelAt(320, 100);   // in the blue block (points 160, 50)
    const Color below = image->pixelAt(320, 300); // the red body (points 160, 150)
    // The 0.02 margin allows for rounding when colours are converted to the image's pixels.
    EXPECT_NEAR(top.b, 1, 0.02);
    EXPECT_NEAR(top.r, 0, 0.02);
    EXPECT_NEAR(below.r, 1, 0.02);
    EXPECT_NEAR(below.b, 0, 0.02);
    // The image is written as a PNG only when ZINDLE_TEST_OUTPUT names a folder.
    if (const char* dir = std::getenv("ZINDLE_TEST_OUTPUT")) {
        std::filesystem::create_directories(dir);
        image->writePNG(std::string(dir) + "/webview_colours.png");
    }

    // describe fills key and value pairs. The lambda returns the first value with a matching key,
    // or an empty Value when the key is absent.
    std::vector<std::pair<std::string, Value>> properties;
    web->describe(properties);
    auto property = [&](const std::string& key) {
        for (const auto& [k, v] : properties) {
            if (k == key) {
                return v;
            }
        }
        return Value();
    };
    EXPECT_EQ(property("url").str(), server.url("/colours"));
    EXPECT_EQ(property("title").str(), "Colours");
    EXPECT_FALSE(property("loading").boolValue());
}

TEST_F(WebViewTest, TappedLinkNavigatesAndHistoryMovesBothWays) {
    load("/a");
    // Waits, with a limit of 10, for a snapshot of /a before tapping, so the tap lands on a
    // laid-out page.
    ASSERT_TRUE(web->waitForSnapshot(10));
    app->tap({160, 50}); // the blue block link to /b
    settle();
    EXPECT_EQ(web->url(), server.url("/b"));
    EXPECT_EQ(web->title(), "Page B");
    // At least two questions, since the first load of /a was asked about too.
    ASSERT_GE(delegate->questions.size(), 2u);
    EXPECT_EQ(delegate->questions.back().url, server.url("/b"));
    EXPECT_EQ(delegate->questions.back().type, WebViewNavigationType::LinkClicked);
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());

    // Back from /b to /a. That leaves nothing further back and /b ahead, and the move is asked
    // about as BackForward.
    web->goBack();
    settle();
    EXPECT_EQ(web->url(), server.url("/a"));
    EXPECT_EQ(delegate->questions.back().type, WebViewNavigationType::BackForward);
    EXPECT_FALSE(web->canGoBack());
    EXPECT_TRUE(web->canGoForward());

    web->goForward();
    settle();
    EXPECT_EQ(web->url(), server.url("/b"));
    EXPECT_EQ(delegate->questions.back().type, WebViewNavigationType::BackForward);

    // A reload is asked about as Reload and finishes on /b again.
    web->reload();
    settle();
    EXPECT_EQ(delegate->questions.back().type, WebViewNavigationType::Reload);
    EXPECT_EQ(delegate->finishedURLs.back(), server.url("/b"));
}

TEST_F(WebViewTest, NavigationsAreAskedWithTheirTypeAndRefusalsDoNotLoad) {
    delegate->refuse = {"/refused"};
    load("/a");
    struct Case {
        const char* element;
        std::string url;
        WebViewNavigationType type;
        bool asked; // the engine itself stops a web page's links to local files
        bool loads;
    };
    // The refused link is asked about and vetoed. The tel: link is asked about but never leaves
    // /a. The file: link never reaches the delegate. The form submission loads /b with its field
    // appended as the query.
    const Case cases[] = {
        {"refused", server.url("/refused"), WebViewNavigationType::LinkClicked, true, false},
        {"tel", "tel:5551234", WebViewNavigationType::LinkClicked, true, false},
        {"file", "file:///etc/passwd", WebViewNavigationType::LinkClicked, false, false},
        {"form", server.url("/b?q=1"), WebViewNavigationType::FormSubmitted, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Each case starts from a fresh load of /a and an empty question list, so the URL check
        // and the question count belong to that case alone.
        web->loadRequest(URLRequest(server.url("/a")));
        settle();
        ASSERT_EQ(web->url(), server.url("/a"));
        delegate->questions.clear();
        if (std::string(c.element) == "form") {
            // The form is submitted by script, yet the navigation is still typed FormSubmitted.
            web->stringByEvaluatingJavaScriptFromString("document.getElementById('form').submit()");
            settle();
        } else {
            clickElement(c.element);
        }
        EXPECT_EQ(web->url(), c.loads ? c.url : server.url("/a"));
        ASSERT_EQ(delegate->questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(delegate->questions[0].url, c.url);
            EXPECT_EQ(delegate->questions[0].type, c.type);
        }
    }
    // The server never saw /refused: a veto stops the navigation before any request is made.
    EXPECT_EQ(requestsFor("/refused"), 0u);
}

TEST_F(WebViewTest, OtherSchemesAreAskedAboutButNeverLoaded) {
    for (const std::string url : {"tel:5551234", "file:///etc/passwd", "javascript:alert(1)",
                                  "data:text/html,<p>x</p>", "mailto:a@b.c"}) {
        SCOPED_TRACE(url);
        delegate->questions.clear();
        delegate->events.clear();
        web->loadRequest(URLRequest(url));
        settle();
        // Even a scheme the view will not load is asked about once, with type Other. It then
        // produces no start report and leaves the view idle.
        ASSERT_EQ(delegate->questions.size(), 1u);
        EXPECT_EQ(delegate->questions[0].url, url);
        EXPECT_EQ(delegate->questions[0].type, WebViewNavigationType::Other);
        EXPECT_TRUE(delegate->events.empty());
        EXPECT_FALSE(web->isLoading());
    }
    // canLoadURL matches the scheme regardless of case and accepts about:blank. A custom scheme
    // and a relative path without a scheme are refused.
    EXPECT_TRUE(WebView::canLoadURL("HTTP://x/"));
    EXPECT_TRUE(WebView::canLoadURL("about:blank"));
    EXPECT_FALSE(WebView::canLoadURL("adnet://closecanvas"));
    EXPECT_FALSE(WebView::canLoadURL("/relative"));
}

// Only the user's own tap counts as a user gesture, and only a tap on a link element whose
// address is the one navigated to counts as a tapped link: a script's click, an address the
// page set, a link the page changed under the finger and a redirect do not. A tapped link
// says its frame; links inside frames are asked about like the top page's.
TEST_F(WebViewTest, NavigationsSayWhetherTheUserTappedTheirLinkAndInWhichFrame) {
    // The script's click on the link and its assignment to location.href both ask without a
    // gesture. Only the click is typed as a link.
    serve("/scripted", page("Scripted", "<a id='self' href='tel:5550003'>self</a><script>"
                                        "document.getElementById('self').click();"
                                        "location.href = 'tel:5550004';</script>"));
    serve("/gesture",
          page("Gesture",
               "<a id='tel' href='tel:5550001' style='display:block;height:40px'>call</a>"
               "<iframe id='frame' src='/framed' style='display:block;border:0;width:300px;"
               "height:50px'>"
               "</iframe>"
               "<svg width='300' height='30' style='display:block'><a href='tel:5550005'>"
               "<rect width='300' height='30' fill='#00f'/></a></svg>"
               "<a id='swap' href='/b' style='display:block;height:30px'>swapped</a>"
               "<a id='hop' href='/hop' style='display:block;height:30px'>redirected</a>"
               "<script>document.addEventListener('click', function (event) {"
               " if (event.target.id == 'swap') { event.target.href = 'tel:5550006'; } },"
               " true);</script>"));
    serve("/framed", page("Framed", "<a id='inner' href='tel:5550002' style='display:block;"
                                    "height:50px;background:#0f0'>inner</a>"));
    server.server().Get("/hop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("tel:5550007", 302);
    });
    // /scripted is loaded first, so its two questions come first in the list.
    load("/scripted");
    settle();
    load("/gesture");
    settle();
    // The tel link spans y 0 to 40, the frame 40 to 90, the SVG 90 to 120, the swapped link 120 to
    // 150 and the redirecting link 150 to 180. So each y of 20, 65, 105, 135 and 165 falls in one
    // element.
    for (const float y : {20.0f, 65.0f, 105.0f, 135.0f, 165.0f}) {
        app->tap({150, y}); // the top link, the frame's, the SVG one, the swapped, the redirect
        settle();
    }
    std::vector<std::string> asked;
    for (const auto& q : delegate->questions) {
        // Only tel: questions are kept, so the ordinary loads of /framed, /b and /hop do not enter
        // the list.
        if (q.url.rfind("tel:", 0) == 0) {
            const WebViewNavigation& n = q.facts;
            asked.push_back(q.url + (q.type == WebViewNavigationType::LinkClicked ? " link" : "") +
                            (q.userGesture ? " gesture" : "") + (n.redirect ? " redirect" : "") +
                            (n.tappedLink ? " tapped" : "") +
                            (n.frame == WebViewFrame::Top     ? " top"
                             : n.frame == WebViewFrame::Inner ? " inner"
                                                              : ""));
        }
    }
    // The swapped link has a gesture but is not tapped, because its address changed under the
    // finger. The redirect keeps the gesture and says redirect but not tapped. The framed link is
    // tapped and says inner.
    EXPECT_EQ(asked,
              (std::vector<std::string>{
                  "tel:5550003 link", "tel:5550004", "tel:5550001 link gesture tapped top",
                  "tel:5550002 link gesture tapped inner", "tel:5550005 link gesture tapped top",
                  "tel:5550006 link gesture", "tel:5550007 link gesture redirect"}));
}

// A page opens no window of its own: a link the user taps that asks for one opens in place; a
// script's click on it does nothing.
TEST_F(WebViewTest, ANewWindowOpensInPlaceOnlyForATappedLink) {
    serve("/windows", page("Windows", "<a id='blank' href='/b' target='_blank' "
                                      "style='display:block;height:100px'>new window</a>"));
    load("/windows");
    settle();
    // Collects log lines while it lives, so the refusal message can be checked.
    Log::Capture log;
    // A script's click on a target=_blank link changes nothing and is logged as a refused window.
    clickElement("blank");
    EXPECT_EQ(web->url(), server.url("/windows"));
    EXPECT_TRUE(log.contains("Refused a window the page opened itself: " + server.url("/b")));
    // A tap at y 50 lands in the 100-point link, and it opens /b in the same view as a tapped
    // link.
    app->tap({150, 50});
    settle();
    EXPECT_EQ(web->url(), server.url("/b"));
    EXPECT_EQ(delegate->questions.back().type, WebViewNavigationType::LinkClicked);
    EXPECT_TRUE(delegate->questions.back().facts.tappedLink);
}

TEST_F(WebViewTest, FailuresCarryURLLoadingCodes) {
    // A loopback port with nothing listening, so connecting to it is refused.
    const int closedPort = test::closedLoopbackPort();
    struct Case {
        std::string url;
        long code;
    };
    // The .invalid top-level domain is reserved never to resolve, so this host cannot be found.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/",
         URLConnection::ErrorCannotConnectToHost},
        {"http://no-such-host.invalid/", URLConnection::ErrorCannotFindHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        delegate->events.clear();
        delegate->errors.clear();
        web->loadRequest(URLRequest(c.url));
        settle();
        // Exactly one error per failed load, and the failure is the last event recorded.
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0].domain(), "NSURLErrorDomain");
        EXPECT_EQ(delegate->errors[0].code(), c.code);
        EXPECT_EQ(delegate->errors[0].userInfo()[URLConnection::kFailingURLStringKey].str(), c.url);
        EXPECT_EQ(delegate->events.back(), "fail " + std::to_string(c.code));
    }
    // A port the engine refuses (9, discard) fails too, instead of showing an empty page.
    delegate->events.clear();
    delegate->errors.clear();
    // Port 9 is refused by the engine's policy, which surfaces as WebKitErrorDomain 103 rather
    // than a URL loading code.
    web->loadRequest(URLRequest("http://127.0.0.1:9/x"));
    settle();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].domain(), "WebKitErrorDomain");
    EXPECT_EQ(delegate->errors[0].code(), 103);
    EXPECT_EQ(delegate->errors[0].userInfo()[URLConnection::kFailingURLStringKey].str(),
              "http://127.0.0.1:9/x");
    // No finish at all: the refused port must not look like a page that loaded empty.
    EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "finish"), 0);
}

TEST_F(WebViewTest, ASupersededLoadReportsCancelledAndTheNewOneFinishes) {
    // Waits, with a limit of 10, for the start report of /slow, so it is certainly under way when
    // the second load replaces it.
    web->loadRequest(URLRequest(server.url("/slow")));
    RunLoop::main().runUntil([&] { return !delegate->events.empty(); }, 10);
    web->loadRequest(URLRequest(server.url("/b")));
    settle();
    // The superseded /slow load reports exactly one Cancelled failure, and only /b finishes.
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code(), URLConnection::ErrorCancelled);
    EXPECT_EQ(delegate->errors[0].userInfo()[URLConnection::kFailingURLStringKey].str(),
              server.url("/slow"));
    EXPECT_EQ(delegate->finishedURLs, std::vector<std::string>{server.url("/b")});
    EXPECT_EQ(web->title(), "Page B");
}

TEST_F(WebViewTest, ALoadWithoutProgressTimesOut) {
    // The 0.3 s timeout runs out well before /slow answers at 1.5 s, so the load fails with
    // TimedOut and the view stops loading.
    web->loadRequest(URLRequest(server.url("/slow"), URLRequest::UseProtocolCachePolicy, 0.3));
    settle();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code(), URLConnection::ErrorTimedOut);
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, ScriptsAnswerText) {
    load("/a");
    struct Case {
        const char* script;
        const char* answer;
    };
    const Case cases[] = {
        {"1 + 1", "2"},
        {"document.title", "Page A"},
        {"typeof(adnet)", "undefined"},
        {"undefined", ""},
        {"null", ""},
        {"throw new Error('x')", ""},
        {"'caf\\u00e9 \\u2028'", "caf\xC3\xA9 \xE2\x80\xA8"},
        {"(function(){ return 'multi' + 'ple'; })()", "multiple"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(c.script), c.answer) << c.script;
    }
}

TEST_F(WebViewTest, ADelegateMayRunScriptsInsideItsReports) {
    // The title is read by a script inside each finish report. Getting both titles in order shows
    // the nested script works and that each report sees its own page.
    delegate->readTitleOnFinish = true;
    load("/a");
    clickElement("toB");
    EXPECT_EQ(delegate->titles, (std::vector<std::string>{"Page A", "Page B"}));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
}

TEST_F(WebViewTest, RequestsCarryTheirHeadersAndCachePolicy) {
    // Cache policy 4 and timeout 600 are kept on the view's request. The server sees this request
    // arrive with Cache-Control no-cache.
    URLRequest request(server.url("/b"), 4, 600);
    request.setValue("yes", "X-Zindle-Test");
    web->loadRequest(request);
    settle();
    const auto seen = server.seen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers.find("X-Zindle-Test")->second, "yes");
    ASSERT_NE(seen[0].headers.find("Cache-Control"), seen[0].headers.end());
    EXPECT_EQ(seen[0].headers.find("Cache-Control")->second, "no-cache");
    EXPECT_EQ(web->request().cachePolicy(), 4);
    EXPECT_EQ(web->request().timeoutInterval(), 600);
}

TEST_F(WebViewTest, WidePagesAreZoomedToFitWhenAsked) {
    // With scaling to fit, the 640-point-wide page lays out at innerWidth 640 inside the 320-point
    // view. A page that fits goes back to 320.
    web->setScalesPageToFit(true);
    load("/wide");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.innerWidth"), "640");
    load("/b"); // fits as it is: back to full size
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.innerWidth"), "320");
}

// Drops the last reference to the view inside its first report.
class DroppingDelegate : public RecordingDelegate {
public:
    // Inside its own start report, the view is removed from the window and the delegate drops its
    // last reference to it.
    void webViewDidStartLoad(WebView& web) override {
        RecordingDelegate::webViewDidStartLoad(web);
        if (owner) {
            owner->removeFromSuperview();
            owner.reset();
        }
    }
    std::shared_ptr<WebView> owner;
};

TEST_F(WebViewTest, AViewDroppedMidLoadOrInsideItsDelegateGoesQuietly) {
    // Dropped while the engine still works on a slow page: nothing more is reported.
    web->loadRequest(URLRequest(server.url("/slow")));
    RunLoop::main().runUntil([&] { return !delegate->events.empty(); }, 10);
    // The weak pointer shows that removing the view from the window and resetting web destroys it
    // at once, while /slow is still pending.
    std::weak_ptr<WebView> gone = web;
    web->removeFromSuperview();
    web.reset();
    EXPECT_TRUE(gone.expired());
    settle();
    // After the drop nothing more arrives: no finish and no cancelled failure.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"start"});

    // Dropped by its own delegate inside a report.
    auto dropping = std::make_shared<DroppingDelegate>();
    auto other = std::make_shared<WebView>(Rect(0, 0, 320, 200));
    window->addSubview(other);
    other->setDelegate(dropping);
    // The window and owner are now the view's only holders once other is reset. The start report
    // then removes it from the window and drops owner, leaving none.
    dropping->owner = other;
    std::weak_ptr<WebView> watched = other;
    other->loadRequest(URLRequest(server.url("/b")));
    other.reset();
    settle();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(dropping->events, std::vector<std::string>{"start"});
}

// The toolkit never gives back all of an engine view, so a browser opened and closed again and
// again must not make a view per page: a closed page's view serves the next, which sees none of
// the pages shown in it before.
TEST_F(WebViewTest, ClosedPagesLendTheirViewToTheNextWithoutTheirHistory) {
    load("/a");
    clickElement("toB");
    ASSERT_TRUE(web->canGoBack());
    // Snapshot of the engine view count. It must be unchanged after the rounds, meaning each new
    // WebView took the spare engine view.
    const int made = WebEngine::viewsMade();
    for (int round = 0; round < 3; ++round) {
        web->removeFromSuperview();
        web.reset();
        // Waits until the released view has become spare before the next WebView is made;
        // otherwise a new engine view could be created.
        ASSERT_TRUE(RunLoop::main().runUntil([] { return WebEngine::hasSpareView(); }, 10));
        web = std::make_shared<WebView>(Rect(0, 0, 320, 200));
        window->addSubview(web);
        web->setDelegate(delegate);
        // The new view reports an empty URL and title, although its engine view last showed /b.
        EXPECT_EQ(web->url(), "");
        EXPECT_EQ(web->title(), "");
        EXPECT_FALSE(web->canGoBack());

        delegate->events.clear();
        load("/b");
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
        EXPECT_EQ(web->url(), server.url("/b"));
        EXPECT_EQ(web->title(), "Page B");
        EXPECT_FALSE(web->canGoBack());
        web->goBack(); // nothing of the pages before
        settle();
        EXPECT_EQ(web->url(), server.url("/b"));
        // History inside the new page still works: /b then /a, back to /b, and nothing further
        // back.
        load("/a");
        ASSERT_TRUE(web->canGoBack());
        web->goBack();
        settle();
        EXPECT_EQ(web->url(), server.url("/b"));
        EXPECT_FALSE(web->canGoBack());
        EXPECT_TRUE(web->canGoForward());
    }
    EXPECT_EQ(WebEngine::viewsMade(), made);
}

TEST_F(WebViewTest, AClosedPageRunsNoMore) {
    // The page asks for /ping every 20 ms for as long as it runs.
    serve("/pinging", page("Pinging", "<script>setInterval(function () {"
                                      "new Image().src = '/ping?' + Math.random(); }, 20);"
                                      "</script>"));
    serve("/ping", "");
    load("/pinging");
    // Three pings, with a limit of 10, show the script running before the close.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return requestsFor("/ping") >= 3; }, 10));
    web->removeFromSuperview();
    web.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return WebEngine::hasSpareView(); }, 10));
    const size_t atClose = requestsFor("/ping");
    // A condition that never holds runs the loop for the full second.
    RunLoop::main().runUntil([] { return false; }, 1);
    EXPECT_LE(requestsFor("/ping"), atClose + 1) << "at most one was under way at the close";

    // The next page, on the same view, runs its scripts.
    const int made = WebEngine::viewsMade();
    web = std::make_shared<WebView>(Rect(0, 0, 320, 200));
    window->addSubview(web);
    web->setDelegate(delegate);
    const size_t before = requestsFor("/ping");
    // The same engine view runs the new page's scripts; the view count is unchanged and pings
    // resume.
    load("/pinging");
    EXPECT_EQ(WebEngine::viewsMade(), made);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return requestsFor("/ping") >= before + 3; }, 10));
}

// A page that keeps working by itself: a timer and a dedicated worker each ask for a path
// every 20 ms, and a second later the page tries to leave for the phone.
const char* const kBusyPage =
    "<script>setInterval(function () { new Image().src = '/tick?' + Math.random(); }, 20);"
    "new Worker('/worker.js');"
    "setTimeout(function () { location.href = 'tel:5550100'; }, 1000);</script>";
const char* const kBusyWorker =
    "setInterval(function () { fetch('/wtick?' + Math.random()); }, 20);";

TEST_F(WebViewTest, AClosedPageIsGoneAtOnceWithItsTimersAndWorkers) {
    serve("/busy", page("Busy", kBusyPage));
    server.server().Get("/worker.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kBusyWorker, "application/javascript");
    });
    serve("/tick", "");
    serve("/wtick", "");
    load("/busy");
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return requestsFor("/tick") >= 3 && requestsFor("/wtick") >= 3; }, 10));
    delegate->questions.clear();
    delegate->events.clear();

    // close takes effect at once, without turning the loop: the view is closed, its delegate is
    // cleared and it is not loading.
    web->close();
    EXPECT_TRUE(web->isClosed());
    EXPECT_FALSE(web->delegate());
    EXPECT_FALSE(web->isLoading());
    ASSERT_TRUE(RunLoop::main().runUntil([] { return WebEngine::hasSpareView(); }, 10));
    const size_t ticks = requestsFor("/tick"), workerTicks = requestsFor("/wtick");
    // 1.5 s covers the page's one-second timer, whose tel: navigation would have reached the
    // delegate had the page still run.
    RunLoop::main().runUntil([] { return false; }, 1.5);
    EXPECT_LE(requestsFor("/tick"), ticks + 1) << "at most one was under way";
    EXPECT_LE(requestsFor("/wtick"), workerTicks + 1) << "the worker ended with its page";
    EXPECT_TRUE(delegate->questions.empty()) << "the page's late tel: link asked nobody";
    EXPECT_TRUE(delegate->events.empty());

    // A closed view loads nothing again and runs no script.
    web->loadRequest(URLRequest(server.url("/b")));
    settle();
    EXPECT_EQ(requestsFor("/b"), 0u);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1 + 1"), "");
}

// The next page on a kept view meets nothing of the page that closed in it: not its timers,
// which would navigate it away, nor its history.
TEST_F(WebViewTest, AKeptViewCarriesNoDocumentAndNoHistoryIntoTheNextPage) {
    // Its interval leaves for /hijacked once the page is 600 ms old; by then it is closed.
    serve("/hostile", page("Hostile", "<script>var born = Date.now(); setInterval(function () {"
                                      " if (Date.now() - born > 600) {"
                                      " location.href = '/hijacked'; } }, 20);</script>"));
    serve("/hijacked", page("Hijacked", "<p>hijacked</p>"));
    load("/a");
    clickElement("toB");
    // History of /a, then /b, then /hostile, so the engine view holds earlier pages a back move
    // could reach.
    load("/hostile");
    ASSERT_EQ(web->url(), server.url("/hostile"));
    const int made = WebEngine::viewsMade();
    const auto earlierPages = [&] {
        return requestsFor("/a") + requestsFor("/b") + requestsFor("/hostile");
    };
    const size_t earlier = earlierPages();
    // Closed and removed from the window, the view becomes spare.
    web->close();
    web->removeFromSuperview();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return WebEngine::hasSpareView(); }, 10));
    // 0.8 s lets the hostile page's 600 ms mark pass while it is closed.
    RunLoop::main().runUntil([] { return false; }, 0.8);

    // The next page takes the view and waits 1.5 s for its server: the time the closed page
    // would have had to navigate it away.
    web = std::make_shared<WebView>(Rect(0, 0, 320, 200));
    window->addSubview(web);
    web->setDelegate(delegate);
    load("/slow");
    EXPECT_EQ(WebEngine::viewsMade(), made) << "the kept view was taken";
    EXPECT_EQ(requestsFor("/hijacked"), 0u) << "the closed page's timer never ran again";
    EXPECT_EQ(web->url(), server.url("/slow"));

    // The page's own way back reaches none of the pages shown in the view before.
    for (const char* script :
         {"history.back()", "history.go(-1)", "history.go(-2)", "history.go(-3)"}) {
        SCOPED_TRACE(script);
        web->stringByEvaluatingJavaScriptFromString(script);
        settle();
        RunLoop::main().runUntil([] { return false; }, 0.2);
        EXPECT_EQ(web->url(), server.url("/slow"));
        EXPECT_EQ(web->title(), "Slow");
    }
    EXPECT_EQ(earlierPages(), earlier) << "no page shown before was asked for again";
    EXPECT_FALSE(web->canGoBack());
    EXPECT_LE(std::stoi(web->stringByEvaluatingJavaScriptFromString("history.length")), 2)
        << "the view's history was cleared, but for the empty document";
}

// A killed web process (a crash, the memory killer) fails the page shown with -1005; the
// next load, in that view or in the next page's, starts a new one. A killed network process
// is started again for the next load.
TEST_F(WebViewTest, KilledHelperProcessesFailThePageAndTheNextLoadWorks) {
    load("/a");
    // Matches the kernel's 15-character name, and only processes whose parent is this test
    // process.
    const auto pages = test::engineProcesses("WebKitWebProces");
    ASSERT_FALSE(pages.empty()) << "the page's web process is a child of this process";
    delegate->events.clear();
    for (pid_t pid : pages) {
        // SIGKILL gives the process no chance to clean up, just like a crash.
        kill(pid, SIGKILL);
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate->events.empty(); }, 10));
    // Only the failure is reported, with -1005: there is no start and no finish.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"fail -1005"});
    delegate->events.clear();
    // The next load in the same view starts a new web process and completes normally.
    load("/b");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->title(), "Page B");

    // Killed under a page that then closes: the next page loads in a view of its own.
    for (pid_t pid : test::engineProcesses("WebKitWebProces")) {
        kill(pid, SIGKILL);
    }
    // Allows the failure report up to 10 to arrive before the page closes.
    RunLoop::main().runUntil([&] { return delegate->events.size() > 2; }, 10);
    web->close();
    RunLoop::main().runUntil([] { return false; }, 0.5);
    auto next = std::make_shared<WebView>(Rect(0, 0, 320, 200));
    window->addSubview(next);
    auto nextDelegate = std::make_shared<RecordingDelegate>();
    next->setDelegate(nextDelegate);
    next->loadRequest(URLRequest(server.url("/a")));
    settle();
    EXPECT_EQ(nextDelegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(next->title(), "Page A");

    const auto network = test::engineProcesses("WebKitNetworkPr");
    ASSERT_FALSE(network.empty());
    for (pid_t pid : network) {
        kill(pid, SIGKILL);
    }
    // Gives the killed network process half a second to be noticed before the next load.
    RunLoop::main().runUntil([] { return false; }, 0.5);
    nextDelegate->events.clear();
    next->loadRequest(URLRequest(server.url("/b")));
    settle();
    EXPECT_EQ(nextDelegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(next->title(), "Page B");
    // Detached here because TearDown clears only the fixture's own view's delegate.
    next->setDelegate({});
}

TEST_F(WebViewTest, ADragScrollsThePage) {
    load("/long");
    ASSERT_EQ(web->stringByEvaluatingJavaScriptFromString("window.scrollY"), "0");
    // Up by 10 points (past the slop), then by 110 more: the page follows the finger.
    app->dispatchTouches(TouchPhase::Began, {{160, 190}});
    app->dispatchTouches(TouchPhase::Moved, {{160, 180}});
    app->dispatchTouches(TouchPhase::Moved, {{160, 70}});
    app->dispatchTouches(TouchPhase::Ended, {{160, 70}});
    settle();
    const int scrolled = std::stoi(web->stringByEvaluatingJavaScriptFromString("window.scrollY"));
    // 10 plus 110 points of movement scroll 120 points, within 4.
    EXPECT_NEAR(scrolled, 120, 4);
    // Back down by 50; a touch that stays within the slop is a tap, not a scroll.
    app->dispatchTouches(TouchPhase::Began, {{160, 100}});
    // 50 points down brings scrollY from 120 to 70. The following 3-by-3-point touch stays within
    // the slop, so it is a tap and 70 stays.
    app->dispatchTouches(TouchPhase::Moved, {{160, 150}});
    app->dispatchTouches(TouchPhase::Ended, {{160, 150}});
    app->dispatchTouches(TouchPhase::Began, {{160, 100}});
    app->dispatchTouches(TouchPhase::Moved, {{163, 103}});
    app->dispatchTouches(TouchPhase::Ended, {{163, 103}});
    settle();
    EXPECT_NEAR(std::stoi(web->stringByEvaluatingJavaScriptFromString("window.scrollY")), 70, 4);
}

} // namespace
} // namespace zindle
