/*
 * Exercises the in-ad browser against pages served by the fixture's local server: its layout, the
 * loading spinner and toolbar states, the history arrows, error alerts, the action sheet, closing,
 * and which navigations may leave the app. Tests that need a real web engine skip without one. The
 * others call shouldStartNavigation or didFailLoadWithError directly on a bare WebView. Checks
 * compare the fixture's opened list with the URLs each case expects to be handed to the system.
 */
#include "adclient/actions/AdNetBrowserController.h"

#include "adclient/actions/AdNetITunesURLCleaner.h"
#include "adclient/actions/tests/LandingFixture.h"
#include "platform/device/Device.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

class AdNetBrowserControllerTest : public test::LandingFixture {
protected:
    // Pages are registered before server.start() so every route exists from the first request.
    void SetUp() override {
        LandingFixture::SetUp();
        serve("/a", page("Page A", "<a id='toB' href='/b' style='display:block;height:100px'>"
                                   "to B</a>"));
        serve("/b", page("Page B", "<p>B</p>"));
        serve("/qa", page("Q&amp;A", "<p>questions</p>"));
        // The 1500 ms delay outlasts open()'s 0.8 s wait, so tests can watch the browser while a
        // load is still under way.
        server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            response.set_content(page("Slow", "<p>slow</p>"), "text/html");
        });
        server.start();
    }
    // The browser on screen with the page loaded.
    std::shared_ptr<AdNetBrowserController> open(const std::string& path) {
        // The 0.8 s wait is enough for the fast pages but not for /slow, which is still loading
        // when this returns.
        auto browser = std::make_shared<AdNetBrowserController>();
        browser->presentBrowserFromView(banner, *URL::parse(server.url(path)), host);
        advance(0.8);
        return browser;
    }
    // Each item's kind, with "-off" added for disabled ones; a disabled back arrow reads
    // "image-off".
    static std::vector<std::string> kinds(const Toolbar& bar) {
        std::vector<std::string> out;
        for (const auto& item : bar.items()) {
            out.push_back(item->kind() + (item->isEnabled() ? "" : "-off"));
        }
        return out;
    }
    // Null when no panel is up or when the topmost panel is not an AlertView.
    std::shared_ptr<AlertView> shownAlert() {
        return std::dynamic_pointer_cast<AlertView>(app->topmostAlertPanel());
    }
};

TEST_F(AdNetBrowserControllerTest, OpensOverTheBannerWithBarsAPageAndTheToolbar) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    auto browser = std::make_shared<AdNetBrowserController>();
    browser->presentBrowserFromView(banner, *URL::parse(server.url("/slow")), host);
    // Presenting reports only "will" at once; "did" comes when the browser is closed, as the Done
    // test checks.
    EXPECT_EQ(host->events, std::vector<std::string>{"will"});
    auto root = browser->view();
    // Bottom toolbar first, top toolbar next, web view last in subview order.
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[0], browser->bottomToolbar());
    EXPECT_EQ(root->subviews()[1], browser->topToolbar());
    EXPECT_EQ(root->subviews()[2], browser->webView());
    EXPECT_EQ(browser->topToolbar()->frame(), Rect(0, 0, 480, 44));
    // The bars are 44 high on a 480 x 320 screen, so the web view gets 320 - 44 - 44 = 232 and the
    // bottom bar starts at 44 + 232 = 276.
    EXPECT_EQ(browser->webView()->frame(), Rect(0, 44, 480, 232));
    EXPECT_EQ(browser->bottomToolbar()->frame(), Rect(0, 276, 480, 44));
    EXPECT_TRUE(browser->webView()->scalesPageToFit());
    EXPECT_EQ(browser->topNavItem()->leftBarButtonItem()->kind(), "done");

    // While the slow page loads: no title, the spinner in the bar's middle, the stop button.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->spinner() != nullptr; }, 10));
    EXPECT_EQ(browser->topNavItem()->title(), "");
    // Centred in the 480 x 44 bar: x = (480 - 20) / 2 = 230 and y = (44 - 20) / 2 = 12.
    EXPECT_EQ(browser->spinner()->frame(), Rect(230, 12, 20, 20));
    EXPECT_EQ(browser->spinner()->superview(), browser->topToolbar());
    EXPECT_TRUE(browser->spinner()->isAnimating());
    // Slot order is back, space, forward, space, stop or refresh, space, action, so index 4 swaps
    // between stop and refresh.
    EXPECT_EQ(kinds(*browser->bottomToolbar()),
              (std::vector<std::string>{"image-off", "flexibleSpace", "image-off", "flexibleSpace",
                                        "stop", "flexibleSpace", "action"}));

    // With open's wait this adds up to 1.6 s, past the server's 1.5 s delay, so the page has
    // arrived.
    advance(0.8);
    EXPECT_EQ(browser->topNavItem()->title(), "Slow");
    EXPECT_FALSE(browser->spinner());
    EXPECT_EQ(kinds(*browser->bottomToolbar()),
              (std::vector<std::string>{"image-off", "flexibleSpace", "image-off", "flexibleSpace",
                                        "refresh", "flexibleSpace", "action"}));
    // Disabled arrows show the cache's disabled pictures (widths 21 and 23).
    EXPECT_EQ(browser->bottomToolbar()->items()[0]->image()->size().width, 21);
    EXPECT_EQ(browser->bottomToolbar()->items()[2]->image()->size().width, 23);
    EXPECT_TRUE(browser->isKeyWindow());
}

TEST_F(AdNetBrowserControllerTest, LinksAndTheArrowsMoveThroughTheHistory) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    auto browser = open("/a");
    auto web = browser->webView();
    EXPECT_EQ(browser->topNavItem()->title(), "Page A");
    // A scripted click on an http link stays inside the browser; the tap rules below concern only
    // links to other apps.
    web->stringByEvaluatingJavaScriptFromString("document.getElementById('toB').click()");
    advance(0.1);
    EXPECT_EQ(browser->topNavItem()->title(), "Page B");
    auto items = browser->bottomToolbar()->items();
    EXPECT_TRUE(items[0]->isEnabled());
    // Enabled pictures differ from the disabled ones: the back arrow is 20 wide here and 21 when
    // disabled.
    EXPECT_EQ(items[0]->image()->size().width, 20) << "the enabled back picture";
    EXPECT_FALSE(items[2]->isEnabled());

    EXPECT_TRUE(items[0]->sendAction()); // back
    advance(0.1);
    EXPECT_EQ(browser->topNavItem()->title(), "Page A");
    items = browser->bottomToolbar()->items();
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled());
    // The forward arrow is 22 wide when enabled, against 23 disabled.
    EXPECT_EQ(items[2]->image()->size().width, 22) << "the enabled forward picture";

    EXPECT_TRUE(items[2]->sendAction()); // forward
    advance(0.1);
    EXPECT_EQ(browser->topNavItem()->title(), "Page B");
    // Forward returns to the exact address of page B.
    EXPECT_EQ(web->url(), server.url("/b"));
}

TEST_F(AdNetBrowserControllerTest, FailedLoadsShowTheAlertButNotACancelledOne) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    auto browser = open("/slow");
    // /slow is still loading after open's wait, and a load in progress raises nothing.
    EXPECT_FALSE(shownAlert());

    // Superseded: the slow page gives way to another.
    browser->webView()->loadRequest(URLRequest(server.url("/slow")));
    // Waits until the reload really starts, so the next load supersedes one that is in flight.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->webView()->isLoading(); }, 10));
    browser->webView()->loadRequest(URLRequest(server.url("/b")));
    advance(0.1);
    EXPECT_EQ(browser->topNavItem()->title(), "Page B");
    EXPECT_FALSE(shownAlert()) << "a superseded load says nothing";

    // Nothing listens on this loopback port, so the connection fails and the connect message is
    // shown.
    browser->webView()->loadRequest(
        URLRequest("http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/"));
    advance(0.1);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Whoops");
    EXPECT_EQ(alert->message(), "Couldn't connect to that page.");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_FALSE(browser->spinner());
    // A failed load ends like a finished one: the stop button turns back into refresh.
    EXPECT_EQ(browser->bottomToolbar()->items()[4]->kind(), "refresh");
    app->pressAlertButton(0);
    EXPECT_FALSE(shownAlert());
}

TEST_F(AdNetBrowserControllerTest, TheActionSheetOpensThePageOutsideOrMailsItsLink) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    // The query carries "&" and an address, so the mail link's escaping can be checked against
    // them.
    auto browser = open("/qa?x=1&cc=someone@example.com");
    EXPECT_EQ(browser->topNavItem()->title(), "Q&A");
    const std::string pageURL = server.url("/qa?x=1&cc=someone@example.com");

    browser->systemAction();
    auto sheet = std::dynamic_pointer_cast<ActionSheet>(app->topmostAlertPanel());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Launch Safari");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Email link");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");
    EXPECT_EQ(sheet->title(), "");
    // Index 2 is Cancel, the last button.
    app->pressAlertButton(2);
    EXPECT_TRUE(opened.empty()) << "cancel does nothing";

    browser->systemAction();
    app->pressAlertButton(0);
    EXPECT_EQ(opened, std::vector<std::string>{pageURL});

    opened.clear();
    browser->systemAction();
    // Email link builds a mailto: whose subject is the page title and whose body is the page URL.
    app->pressAlertButton(1);
    // The title's "&" and the link's "&cc=" stay inside their own fields.
    ASSERT_EQ(opened.size(), 1u);
    // The title "Q&A" (served as "Q&amp;A") becomes subject Q%26A, and the whole page URL is one
    // escaped body component.
    EXPECT_EQ(opened[0],
              "mailto:?subject=Q%26A&body=" + AdNetBrowserController::escapedURIComponent(pageURL));
    EXPECT_EQ(opened[0].find("&cc="), std::string::npos);
}

// Done closes the page at once: a page that keeps asking for /tick, fails a load and opens a
// mail link a moment later does none of it once the user has closed it.
TEST_F(AdNetBrowserControllerTest, DoneGivesTheScreenBackAndThePageIsGoneAtOnce) {
    if (engineMissing()) {
        GTEST_SKIP() << "no web engine";
    }
    // The /ticking page pings /tick every 20 ms, moves to a mailto: link at 1 s and to a closed
    // port at 1.1 s.
    serve("/tick", "");
    serve("/ticking", page("Ticking", "<script>setInterval(function () {"
                                      " new Image().src = '/tick?' + Math.random(); }, 20);"
                                      "setTimeout(function () {"
                                      " location.href = 'mailto:a@example.com'; }, 1000);"
                                      "setTimeout(function () {"
                                      " location.href = 'http://127.0.0.1:" +
                                          std::to_string(test::closedLoopbackPort()) +
                                          "/'; }, 1100);"
                                          "</script>"));
    auto browser = open("/ticking");
    std::weak_ptr<WebView> web = browser->webView();
    const auto ticks = [&] {
        size_t n = 0;
        for (const auto& seen : server.seen()) {
            n += seen.path == "/tick" ? 1 : 0;
        }
        return n;
    };
    // At least three ticks prove the script runs before Done is pressed.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ticks() >= 3; }, 10));
    EXPECT_TRUE(browser->topNavItem()->leftBarButtonItem()->sendAction());
    // The browser still holds the web view, so whether it is closed can be checked.
    ASSERT_FALSE(web.expired());
    EXPECT_TRUE(web.lock()->isClosed()) << "the page stops with the done button";
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    const size_t atClose = ticks();
    // Runs 1.5 s, past the script's 1 s and 1.1 s timers, so any late action would have fired.
    RunLoop::main().runUntil([] { return false; }, 1.5);
    advance(1);
    // One ping may already be under way when the page closes, hence atClose + 1.
    EXPECT_LE(ticks(), atClose + 1) << "at most one request was under way";
    EXPECT_TRUE(opened.empty()) << "the page's late mail link went nowhere";
    EXPECT_FALSE(shownAlert()) << "its late failure shows nothing";
    // Closing hands the key window back to the app and removes the browser's window.
    EXPECT_EQ(app->keyWindow(), window);
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
    EXPECT_FALSE(banner->isHidden());
    // Releasing the browser drops the last owner of the web view.
    browser.reset();
    EXPECT_TRUE(web.expired()) << "nothing holds the page after its screen";
}

TEST_F(AdNetBrowserControllerTest, LinksToOtherApplicationsLeaveThroughTheSystem) {
    const std::string store = AdNetConfiguration::storeContentHost();
    struct Case {
        std::string url;
        bool allowed;
        std::vector<std::string> opened;
        bool cleaning = false;
    };
    // allowed is shouldStartNavigation's answer and opened is what reached the system; the two are
    // checked apart, so a URL can be answered true and opened too. Only /watch and /v/ paths on
    // video.localhost or its www form are opened; a channel page or a look-alike host is not.
    const std::vector<Case> cases = {
        {"file:///etc/passwd", false, {}},
        {"javascript:alert(1)", false, {}},
        {"data:text/html,<b>x</b>", false, {}},
        {"about:blank", true, {}},
        {"tel:5551234", true, {"tel:5551234"}},
        {"mailto:a@example.com", true, {"mailto:a@example.com"}},
        {"sms:5551234", true, {"sms:5551234"}},
        {"gopher://old.example/", true, {}},
        {"http://maps.localhost/?q=ball", true, {"http://maps.localhost/?q=ball"}},
        {"https://atlas.example/place", true, {"https://atlas.example/place"}},
        {"http://video.localhost/watch?v=1", true, {"http://video.localhost/watch?v=1"}},
        {"http://www.video.localhost/v/2", true, {"http://www.video.localhost/v/2"}},
        {"http://video.localhost/channel/3", true, {}},
        {"http://notvideo.localhost/watch?v=1", true, {}},
        // Store links leave through the cleaner and do not load here.
        {"http://" + store + "/app/id7", false, {"http://" + store + "/app/id7"}},
        {"http://" + AdNetConfiguration::affiliateRedirectHost() + ":" +
             std::to_string(test::closedLoopbackPort()) + "/aff",
         false,
         {},
         true},
        {server.url("/a"), true, {}},
    };
    auto browser = std::make_shared<AdNetBrowserController>();
    WebView web;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        // A user's tap in the top frame, so only the URL decides each case here.
        WebViewNavigation tap{WebViewNavigationType::LinkClicked, true};
        tap.tappedLink = true;
        tap.frame = WebViewFrame::Top;
        EXPECT_EQ(browser->shouldStartNavigation(web, URLRequest(c.url), tap), c.allowed);
        EXPECT_EQ(opened, c.opened);
        // Only the affiliate link starts a cleaner; every other case must leave none active.
        EXPECT_EQ(browser->activeCleaner() != nullptr, c.cleaning);
        if (c.cleaning) {
            // The affiliate host cannot be reached: the link itself is opened.
            advance(0.1);
            EXPECT_FALSE(browser->activeCleaner());
            EXPECT_EQ(opened, std::vector<std::string>{c.url});
        }
    }
}

// A link to another app leaves only for the user's own tap on it (in the top frame or a frame
// the user tapped), or for the page the ad's click asked for; a page script, a script's click,
// a redirect or a page that loads never. Calls and texts are confirmed first (by the ad on
// 2.x, by the phone later on).
TEST_F(AdNetBrowserControllerTest, LinksToOtherAppsLeaveOnlyWhenTheUserTappedThem) {
    using Type = WebViewNavigationType;
    // A navigation's frame is known only for a tapped link; otherwise it is Unknown.
    const auto facts = [](Type type, bool gesture, bool tapped,
                          WebViewFrame frame = WebViewFrame::Top) {
        WebViewNavigation navigation{type, gesture};
        navigation.tappedLink = tapped;
        navigation.frame = tapped ? frame : WebViewFrame::Unknown;
        return navigation;
    };
    // Looks like a tapped click with a gesture, but the redirect flag alone must cause refusal.
    WebViewNavigation redirect = facts(Type::LinkClicked, true, false);
    redirect.redirect = true;
    // The page the ad's own click asked for, with no gesture and no tap.
    WebViewNavigation byApp = facts(Type::Other, false, false);
    byApp.requestedByApp = true;
    struct Case {
        const char* version;
        const char* url;
        WebViewNavigation navigation;
        bool allowed;
        std::vector<std::string> opened;
        const char* question; // the ad's own question on screen, or none
    };
    // Each case gives a system version, URL, navigation facts, the expected answer, what is
    // opened, and the title of the ad's question if one appears.
    const Case cases[] = {
        // A page script, a script's click, a redirect, a form: refused.
        {"3.1", "tel:5551234", facts(Type::Other, false, false), false, {}, nullptr},
        {"3.1", "sms:5551234", facts(Type::LinkClicked, true, false), false, {}, nullptr},
        {"2.2.1", "mailto:a@example.com", facts(Type::Other, false, false), false, {}, nullptr},
        {"3.1", "sms:5551234", redirect, false, {}, nullptr},
        {"3.1", "tel:5551234", facts(Type::FormSubmitted, true, false), false, {}, nullptr},
        {"3.1", "http://maps.localhost/?q=x", facts(Type::Other, false, false), false, {}, nullptr},
        {"3.1", "http://maps.localhost/?q=x", redirect, false, {}, nullptr},
        // The page the ad's click asked for may be another app's web page; never the phone.
        {"3.1", "http://maps.localhost/?q=x", byApp, true, {"http://maps.localhost/?q=x"}, nullptr},
        {"3.1", "tel:5551234", byApp, false, {}, nullptr},
        // The user's own tap: in the top frame or in a frame.
        {"3.1",
         "tel:5551234",
         facts(Type::LinkClicked, true, true),
         true,
         {"tel:5551234"},
         nullptr},
        {"2.2.1", "tel:5551234", facts(Type::LinkClicked, true, true), true, {}, "Call 5551234?"},
        {"3.1",
         "sms:5551234",
         facts(Type::LinkClicked, true, true, WebViewFrame::Inner),
         true,
         {"sms:5551234"},
         nullptr},
        {"2.2.1",
         "sms:5551234?body=hi",
         facts(Type::LinkClicked, true, true, WebViewFrame::Inner),
         true,
         {},
         "Send a text to 5551234?"},
        {"2.2.1",
         "mailto:a@example.com",
         facts(Type::LinkClicked, true, true),
         true,
         {"mailto:a@example.com"},
         nullptr},
    };
    auto browser = std::make_shared<AdNetBrowserController>();
    WebView web;
    for (const auto& c : cases) {
        // Version 2.2.1 gets the ad's own questions for calls and texts, while 3.1 hands them to
        // the system at once. For example, sms:5551234?body=hi on 2.2.1 asks "Send a text to
        // 5551234?" and opens nothing yet.
        SCOPED_TRACE(std::string(c.version) + " " + c.url);
        Device::currentDevice()->setSystemVersion(c.version);
        opened.clear();
        // A fresh capture per case, so each refusal log line is matched only to its own case.
        Log::Capture log;
        EXPECT_EQ(browser->shouldStartNavigation(web, URLRequest(c.url), c.navigation), c.allowed);
        EXPECT_EQ(opened, c.opened);
        // The refusal line is logged exactly when the navigation is refused.
        EXPECT_EQ(log.contains("Refused a link to another app the user did not tap: "), !c.allowed);
        auto alert = shownAlert();
        EXPECT_EQ(alert ? alert->title() : "", c.question ? c.question : "");
        if (alert) {
            // Dismisses the question so none is left waiting into the next case, where a pending
            // text would be refused.
            app->pressAlertButton(0);
        }
    }
    // Resets the system version set above so later tests do not inherit the last case's version.
    Device::currentDevice()->setSystemVersion("");
}

TEST_F(AdNetBrowserControllerTest, OneErrorAlertAtATime) {
    auto browser = std::make_shared<AdNetBrowserController>();
    WebView web;
    const Error failure = Error::withDescription("NSURLErrorDomain", -1004, "refused");
    // Five failures in a row still raise only one alert.
    for (int i = 0; i < 5; ++i) {
        browser->didFailLoadWithError(web, failure);
    }
    ASSERT_TRUE(shownAlert());
    // Two windows: the app's own and the single alert's.
    EXPECT_EQ(app->windows().size(), 2u) << "the app's window and one alert";
    app->pressAlertButton(0);
    EXPECT_FALSE(shownAlert());
    browser->didFailLoadWithError(web, failure);
    EXPECT_TRUE(shownAlert()) << "once it is gone, the next failure is shown";
    app->pressAlertButton(0);
}

TEST_F(AdNetBrowserControllerTest, ErrorCodesMapToTheirMessages) {
    // -999 (cancelled) has no message; the other codes fall into groups, and a code that no group
    // lists, such as 102, gets the generic message.
    const std::vector<std::pair<int, std::optional<std::string>>> cases = {
        {-999, std::nullopt},
        {-1000, "That page is not supported."},
        {-1002, "That page is not supported."},
        {-1001, "Couldn't connect to that page."},
        {-1004, "Couldn't connect to that page."},
        {-1005, "Couldn't connect to that page."},
        {-1008, "Couldn't connect to that page."},
        {-1009, "Couldn't connect to that page."},
        {-2000, "Couldn't connect to that page."},
        {-1100, "That file can't be displayed."},
        {-1101, "That file can't be displayed."},
        {-3000, "That file can't be displayed."},
        {-3005, "That file can't be displayed."},
        {-1103, "That page is too large to load."},
        {-1200, "That page is not secure."},
        {-1204, "That page is not secure."},
        {-1003, "That page could not be loaded."},
        {-1006, "That page could not be loaded."},
        {-1102, "That page could not be loaded."},
        {-1205, "That page could not be loaded."},
        {-3006, "That page could not be loaded."},
        {102, "That page could not be loaded."},
    };
    for (const auto& [code, message] : cases) {
        EXPECT_EQ(AdNetBrowserController::messageForErrorCode(code), message) << code;
    }
}

TEST_F(AdNetBrowserControllerTest, URIComponentsEscapeEverythingButUnreservedCharacters) {
    // Unreserved -_.!~*'() stay as they are; UTF-8 is escaped byte by byte, and "%" itself is
    // escaped, so "%41" is not taken as already escaped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Q&A", "Q%26A"},           {"a b+c=d?e#f/g", "a%20b%2Bc%3Dd%3Fe%23f%2Fg"},
        {"-_.!~*'()", "-_.!~*'()"}, {"caf\xC3\xA9", "caf%C3%A9"},
        {"%41", "%2541"},           {"", ""},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(AdNetBrowserController::escapedURIComponent(text), escaped) << text;
    }
}

TEST_F(AdNetBrowserControllerTest, BarsTakeTheHostsStyleAndTintOnlyWhenItAnswers) {
    // This host answers bar style 1 and a red tint; the fixture's plain host answers neither.
    class Styled : public test::LandingHost {
    public:
        AdNetDelegateAnswer<int> embeddedWebViewBarStyle() override { return 1; }
        AdNetDelegateAnswer<Color> embeddedWebViewTintColor() override {
            return Color::rgba(1, 0, 0);
        }
    };
    auto styled = std::make_shared<Styled>();
    auto browser = std::make_shared<AdNetBrowserController>();
    browser->presentBrowserFromView(banner, *URL::parse(server.url("/b")), styled);
    // Style 1 is applied as BarStyle::Black on both bars.
    EXPECT_EQ(browser->topToolbar()->barStyle(), BarStyle::Black);
    EXPECT_EQ(browser->bottomToolbar()->barStyle(), BarStyle::Black);
    EXPECT_EQ(browser->topToolbar()->tintColor(), Color::rgba(1, 0, 0));
    EXPECT_EQ(browser->bottomToolbar()->tintColor(), Color::rgba(1, 0, 0));
    advance(0.8);

    auto plain = std::make_shared<AdNetBrowserController>();
    plain->presentBrowserFromView(banner, *URL::parse(server.url("/b")), host);
    EXPECT_EQ(plain->topToolbar()->barStyle(), BarStyle::Default);
    // Without an answer from the host, the bars get no tint at all.
    EXPECT_FALSE(plain->topToolbar()->tintColor());
    EXPECT_FALSE(plain->bottomToolbar()->tintColor());
    advance(0.8);
}

} // namespace
} // namespace zindle
