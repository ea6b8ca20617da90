#pragma once
// ZindleAppDelegate: the app's application delegate. On launch it turns the status bar to
// landscape and hides it, makes the answer screen (BallView) and shows it in the main window.
// The answer screen then lives as long as the process.
//
//   auto app = std::make_shared<ZindleAppDelegate>();
//   app->setWindow(std::make_shared<Window>(Screen::mainScreen()->bounds()));
//   Application::shared()->launch(app);

#include "app/Classes/RandomSource.h"
#include "platform/ui/ApplicationDelegate.h"

#include <memory>

namespace zindle {

class BallView;
class Window;

class ZindleAppDelegate : public ApplicationDelegate {
public:
    explicit ZindleAppDelegate(std::shared_ptr<RandomSource> random = RandomSource::system());

    void applicationDidFinishLaunching(Application& application) override;

    // Whether the answer screen carries the ad banner (on unless turned off before launch).
    bool showsAds() const { return showsAds_; }
    void setShowsAds(bool shows) { showsAds_ = shows; }

    const std::shared_ptr<Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }

    // The answer screen, once launched (for the simulator's title and for tests).
    const std::shared_ptr<BallView>& ballView() const { return ballView_; }

private:
    std::shared_ptr<Window> window_;
    std::shared_ptr<RandomSource> random_;
    bool showsAds_ = true;
    // Owns the answer screen for the whole run (a view refers to its controller weakly).
    std::shared_ptr<BallView> ballView_;
};

} // namespace zindle
