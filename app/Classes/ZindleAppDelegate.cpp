/*
 * Sets up the status bar at launch and builds the answer screen from the delegate's random source
 * and ad setting.
 */
#include "app/Classes/ZindleAppDelegate.h"

#include "app/Classes/BallView.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace zindle {

ZindleAppDelegate::ZindleAppDelegate(std::shared_ptr<RandomSource> random)
    : random_(std::move(random)) {}

void ZindleAppDelegate::applicationDidFinishLaunching(Application& application) {
    application.setStatusBarOrientation(InterfaceOrientation::LandscapeRight, false);
    application.setStatusBarHidden(true, false);
    auto ball = std::make_shared<BallView>("BallView", random_);
    ball->setShowsAds(showsAds_);
    ballView_ = ball;
    // The answer screen is made and kept even without a window. Only showing it needs one.
    if (!window_) {
        return;
    }
    window_->addSubview(ball->view());
    window_->makeKeyAndVisible();
}

} // namespace zindle
