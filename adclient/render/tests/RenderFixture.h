#pragma once
// The fixture of the ad view tests: a fresh data folder (the localizer reads its strings table
// there) under the screen fixture (virtual time from T0, one key window of the 480 x 320 screen)
// that a banner is put into, so touches go through the application's real dispatch.

#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/render/AdNetClickHandler.h"
#include "adclient/render/AdNetOldSchoolSingleAdView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle::test {

// A controller stand-in: records each click; optionally starts the click animation as the
// real controller does.
class FakeClickHandler : public AdNetClickHandler {
public:
    struct Click {
        std::weak_ptr<AdNetSingleAdView> view;
        Value data; // none for click(view)
    };
    void click(const std::shared_ptr<AdNetSingleAdView>& view) override {
        clicks.push_back({view, Value()});
        if (animate && view) {
            view->animateForClick();
        }
    }
    void click(const std::shared_ptr<AdNetSingleAdView>& view, const Value& data) override {
        clicks.push_back({view, data});
        if (animate && view) {
            view->animateForClick();
        }
    }
    std::vector<Click> clicks;
    bool animate = false;
};

class RenderFixture : public ScreenTest {
protected:
    // Where the banner sits in the window, so that view and screen coordinates differ.
    static constexpr float kBannerX = 80, kBannerY = 200;

    void SetUp() override {
        char pattern[] = "/tmp/zindle-render-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        FileManager::setDataDirectory(FileManager::appendingPath(root, "data"));
        UserDefaults::resetStandard();
        AdNetLocalizer::resetForTesting();
        ScreenTest::SetUp();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        AdNetLocalizer::resetForTesting();
        UserDefaults::resetStandard();
        FileManager::setDataDirectory("");
        FileManager::removeItem(root);
    }

    // Moves virtual time on to T0 + t, firing timers on the way.
    void runTo(double t) { RunLoop::main().advanceBy(T0 + t - Clock::now()); }

    // An ad in state Ready, with pictures of one colour of the given sizes (none when empty).
    static std::shared_ptr<AdNetAd> readyAd(int medium, std::optional<std::string> text,
                                            Size icon = {38, 38}, Size actionIcon = {22, 22}) {
        auto ad = AdNetAd::create(0);
        auto picture = [](Size s, Color c) -> std::shared_ptr<Image> {
            if (s.width <= 0 || s.height <= 0) {
                return nullptr;
            }
            return Image::filled(int(s.width), int(s.height), c);
        };
        ad->setReadyContentForTesting(medium, std::move(text),
                                      picture(icon, Color::rgba(0.9f, 0.5f, 0.1f)),
                                      picture(actionIcon, Color::rgba(0.1f, 0.6f, 0.2f)));
        return ad;
    }

    // A 320 x 48 classic banner in the window, showing the ad, reporting to the handler.
    std::shared_ptr<AdNetOldSchoolSingleAdView>
    showBanner(const std::shared_ptr<AdNetAd>& ad,
               const std::shared_ptr<FakeClickHandler>& handler = nullptr) {
        auto view = std::make_shared<AdNetOldSchoolSingleAdView>(Rect(0, 0, 320, 48));
        view->setFrame(Rect(kBannerX, kBannerY, 320, 48));
        view->setAd(ad);
        if (handler) {
            view->setController(handler);
        }
        window->addSubview(view);
        return view;
    }

    // A point of the banner on the screen.
    static Point onScreen(Point inBanner) { return {inBanner.x + kBannerX, inBanner.y + kBannerY}; }

    std::string root;
};

} // namespace zindle::test
