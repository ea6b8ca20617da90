// hello-banner: a small app of its own that embeds the AdNet ad client. One screen: a greeting
// and, under it, one banner asked of an ad network (such as adnet-server). It runs headless:
// the screen is drawn offscreen whenever it changes, as a display would show it, so the
// banner's impression pixels go out at its first drawing. Once they are answered (and a flex
// ad's animations have had a moment) it saves a screenshot and ends: 0 when the banner was drawn
// and counted, 1 otherwise.
//
//   hello-banner --ad-server http://127.0.0.1:8080 --screenshot hello.png

#include "BannerHost.h"
#include "ImpressionWatch.h"

#include "adclient/actions/AdNetView.h"
#include "adclient/core/AdNetAdObserver.h"
#include "adclient/core/AdNetConfiguration.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

using namespace zindle;

namespace {

constexpr const char* kUsage =
    "usage: hello-banner --ad-server URL [--screenshot FILE] [--timeout SECONDS]\n"
    "  Shows one AdNet banner under a greeting, headless; saves the screen as a PNG\n"
    "  (default hello-banner.png) once the banner's impression pixels are answered.\n"
    "  --version   the program's version and the Zindle version it was built with\n";

struct Arguments {
    std::string adServer;
    std::string screenshot = "hello-banner.png";
    double timeout = 20;
};

// Answers -1 to go on, else the exit status (0 for --help and --version).
int parse(int argc, char** argv, Arguments& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("hello-banner %s (Zindle %s)\n", HELLO_BANNER_VERSION,
                        ZINDLE_FOUND_VERSION);
            return 0;
        } else if (arg == "--ad-server" && value) {
            out.adServer = argv[++i];
        } else if (arg == "--screenshot" && value) {
            out.screenshot = argv[++i];
        } else if (arg == "--timeout" && value) {
            out.timeout = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "hello-banner: bad argument %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (out.adServer.empty() || !(out.timeout > 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (const int status = parse(argc, argv, arguments); status >= 0) {
        return status;
    }
    AdNetConfiguration::setAdServer(arguments.adServer);
    auto watch = std::make_shared<ImpressionWatch>();
    AdNetAdObserver::attach(watch);

    // The screen: a greeting, and the banner's place at the bottom, centred.
    const Rect screen = Screen::mainScreen()->bounds();
    auto window = std::make_shared<Window>(screen);
    window->setBackgroundColor(Color::rgba(0.95f, 0.95f, 0.9f, 1));
    auto greeting = std::make_shared<Label>(Rect(0, 40, screen.size.width, 60));
    greeting->setText("Hello, banner!");
    greeting->setFont(Font::boldSystemFontOfSize(32));
    greeting->setTextAlignment(TextAlignment::Center);
    greeting->setBackgroundColor(Color::clear());
    window->addSubview(greeting);
    auto place = std::make_shared<View>(Rect((screen.size.width - AdNetView::kBannerWidth) / 2,
                                             screen.size.height - AdNetView::kBannerHeight,
                                             AdNetView::kBannerWidth, AdNetView::kBannerHeight));
    window->addSubview(place);
    window->makeKeyAndVisible();

    // The display: the screen drawn offscreen in every turn of the loop in which it changed.
    CairoContext frame(screen.size, 1);
    uint64_t drawn = ~uint64_t(0);
    auto display = RunLoop::main().addPollSource([&frame, &drawn] {
        if (View::displayGeneration() != drawn) {
            drawn = View::displayGeneration();
            Renderer::renderScreen(frame, Clock::now());
        }
        return -1.0;
    });

    auto host = std::make_shared<BannerHost>(place);
    host->start();
    const bool counted = RunLoop::main().runUntil([&] { return host->failed() || watch->done(); },
                                                  arguments.timeout);
    const bool ok = counted && !host->failed() && watch->answered() > 0;
    if (ok) {
        // A flex ad's animations start at its first drawing: the screenshot shows it settled.
        RunLoop::main().runFor(1.5);
    }
    if (Renderer::writePNG(arguments.screenshot, 1)) {
        std::printf("hello-banner: screenshot %s\n", arguments.screenshot.c_str());
    }
    std::printf("hello-banner: %s\n", ok ? "banner shown and counted" : "no banner counted");

    display.cancel();
    AdNetAdObserver::attach(nullptr);
    window->setHidden(true);
    Application::shared()->reset();
    RunLoop::main().reset();
    return ok ? 0 : 1;
}
