#pragma once
// The scene of a landing screen test: the app's 480 x 320 window with the banner under the
// ball, a host that counts the takeover's notifications, the URLs handed to the system, the
// browser icons in the image cache, and a loopback server for the pages.

#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "testing/LoopbackPorts.h"
#include "testing/TestScreen.h"
#include "testing/TestServer.h"

#include <chrono>
#include <thread>

namespace zindle::test {

class LandingHost : public AdNetDelegate {
public:
    std::optional<std::string> publisherId() override { return "pub"; }
    void willPresentFullScreenModal() override { events.push_back("will"); }
    void didDismissFullScreenModal() override { events.push_back("did"); }
    std::vector<std::string> events;
};

class LandingFixture : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        app = Application::shared();
        window = TestScreen::keyWindow();
        auto screen = std::make_shared<View>(Rect(0, 0, 480, 320));
        window->addSubview(screen);
        banner = std::make_shared<View>(Rect(80, 272, 320, 48));
        screen->addSubview(banner);
        host = std::make_shared<LandingHost>();
        app->setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The four browser icons, each of its own width so that a test can tell them apart.
        int width = 20;
        for (const char* name : {"back", "back_disable", "forward", "forward_disable"}) {
            AdNetImageCache::sharedCache()->storeImage(
                Image::filled(width++, 20, Color::rgba(0.5f, 0.5f, 0.5f)), name);
        }
    }
    void TearDown() override {
        server.stop();
        app->reset();
        ServicesFixture::TearDown();
    }

    // Skips a test that needs pages rendered when the engine cannot run here.
    bool engineMissing() { return !WebView::isEngineAvailable(); }

    void serve(const std::string& path, const std::string& html) {
        server.server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html; charset=utf-8");
        });
    }
    static std::string page(const std::string& title, const std::string& body) {
        return "<html><head><meta charset='utf-8'><title>" + title +
               "</title><style>body{margin:0}</style></head><body>" + body + "</body></html>";
    }
    // Lets real loads and the virtual clock move on.
    void advance(double seconds) { RunLoop::main().advanceBy(seconds); }

    TestServer server;
    std::shared_ptr<Application> app;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> banner;
    std::shared_ptr<LandingHost> host;
    std::vector<std::string> opened;
};

} // namespace zindle::test
