// The live page of adnet-server in our own web view: it loads, draws the figures of
// /stats.json with its own script and reports no script error through window.onerror.
// Skips when no web engine can run (no X display, no Xvfb).

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CairoContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "testing/AdServerProcess.h"
#include "json/JSONDeserializer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>

namespace zindle {
namespace {

class LivePageWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!WebView::isEngineAvailable()) {
            GTEST_SKIP() << "no web engine";
        }
        Clock::useVirtual(1000);
        RunLoop::main().reset();
        Application::shared()->reset();
        Screen::mainScreen()->setSize({480, 320});
        window = std::make_shared<Window>(Rect(0, 0, 480, 320));
        window->makeKeyAndVisible();
        web = std::make_shared<WebView>(Rect(0, 0, 760, 900));
        window->addSubview(web);
    }
    void TearDown() override {
        web.reset();
        window.reset();
        Application::shared()->reset();
        RunLoop::main().reset();
        Clock::useReal();
    }
    std::string evaluate(const std::string& script) {
        return web->stringByEvaluatingJavaScriptFromString(script);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> web;
};

TEST_F(LivePageWebTest, DrawsTheFiguresWithoutScriptErrors) {
    test::AdServerProcess server(ADNET_SERVER_PATH);
    ASSERT_GT(server.port(), 0);
    httplib::Client client("127.0.0.1", server.port());
    // Two ad requests (one filled by the rotation, one refused), an impression and a click.
    ASSERT_TRUE(client.Get("/ad_source.php?s=0123456789abcde"));
    ASSERT_TRUE(client.Get("/ad_source.php?s=nothex"));
    ASSERT_TRUE(client.Get("/pixel/cpm?ad=text-url"));
    ASSERT_TRUE(client.Post("/click?ad=text-url", "{}", "application/json"));

    web->loadRequest(URLRequest(server.url("/")));
    // The page fetches /stats.json itself; wait for its first drawing.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return evaluate("String(window.renderCount)") != "0" && !web->isLoading(); }, 20));
    RunLoop::main().advanceBy(0.2); // a fresh snapshot of the drawn page

    EXPECT_EQ(evaluate("JSON.stringify(window.pageErrors)"), "[]");
    EXPECT_EQ(evaluate("document.getElementById('errors').hidden"), "true");
    EXPECT_EQ(evaluate("document.getElementById('total-requests').textContent"), "2");
    EXPECT_EQ(evaluate("document.getElementById('total-fills').textContent"), "1");
    EXPECT_EQ(evaluate("document.getElementById('total-impressions').textContent"), "1");
    EXPECT_EQ(evaluate("document.getElementById('total-clicks').textContent"), "1");
    EXPECT_EQ(evaluate("document.getElementById('total-ctr').textContent"), "100.0%");
    EXPECT_EQ(evaluate("document.querySelectorAll('#recent tbody tr').length"), "2");
    EXPECT_EQ(evaluate("document.querySelectorAll('#chart polyline').length"), "2");
    EXPECT_EQ(evaluate("document.querySelector('#ads tr[data-ad=\"text-url\"] td:nth-child(4)')"
                       ".textContent"),
              "1");

    // A script error on the page is caught by its own handler, so the check above can fail.
    evaluate("setTimeout(function () { undefinedFunction(); }, 0)");
    RunLoop::main().runUntil([&] { return evaluate("window.pageErrors.length") != "0"; }, 5);
    EXPECT_NE(evaluate("JSON.stringify(window.pageErrors)").find("undefinedFunction"),
              std::string::npos);

    if (const char* dir = std::getenv("ZINDLE_TEST_OUTPUT")) {
        std::filesystem::create_directories(dir);
        evaluate("window.pageErrors = []; document.getElementById('errors').hidden = true");
        RunLoop::main().advanceBy(0.2);
        CairoContext context(Size(760, 900), 1);
        web->renderInContext(context);
        if (auto image = context.image()) {
            image->writePNG(std::string(dir) + "/live_page.png");
        }
    }
}

} // namespace
} // namespace zindle
