/*
 * Hosts the ad banner. awakeFromNib hides the host view and asks the ad client for a banner. The
 * delegate callbacks then either show the banner or drop it, and a repeating timer asks for fresh
 * ads.
 */
#include "app/IBSupport/AdViewController.h"

#include "adclient/actions/AdNetView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace zindle {

AdViewController::AdViewController() : ViewController("AdViewController") {}

AdViewController::~AdViewController() = default;

void AdViewController::loadView() {
    auto view = std::make_shared<View>(Rect(0, 0, 320, 48));
    view->setBackgroundColor(Color::clear());
    view->setOpaque(false);
    setView(view);
}

void AdViewController::awakeFromNib() {
    view()->setHidden(true);
    // Handed to the ad client only as a weak pointer, so the pending request does not keep the
    // host alive.
    std::shared_ptr<AdNetDelegate> self = sharedAs<AdViewController>();
    adNetAd_ = AdNetView::requestAdWithDelegate(std::weak_ptr<AdNetDelegate>(self));
}

// Does nothing once a failed ad has dropped the banner.
void AdViewController::refreshAd(Timer&) {
    if (adNetAd_) {
        adNetAd_->requestFreshAd();
    }
}

std::optional<std::string> AdViewController::publisherId() {
    return kPublisherId;
}

AdNetDelegateAnswer<bool> AdViewController::mayAskForLocation() {
    return true;
}

AdNetDelegateAnswer<Color> AdViewController::primaryTextColor() {
    return Color::rgba(1.0f, 1.0f, 1.0f, 1.0f);
}

AdNetDelegateAnswer<Color> AdViewController::secondaryTextColor() {
    return Color::rgba(1.0f, 1.0f, 1.0f, 1.0f);
}

AdNetDelegateAnswer<Color> AdViewController::adBackgroundColor() {
    return Color::rgba(0.0f, 0.0f, 0.0f, 1.0f);
}

void AdViewController::didReceiveAd(const std::shared_ptr<AdNetView>&) {
    Log::line("AdNet: Did receive ad");
    auto host = view();
    host->setHidden(false);
    // The rectangle the host covers, in its own coordinates.
    auto superview = host->superview();
    // The host's frame is in its superview's coordinates, and converting it gives the host's own
    // box: a frame of (80, 272, 320, 48) becomes (0, 0, 320, 48).
    const Rect place = host->convertRectFromView(host->frame(), superview.get());
    if (adNetAd_) {
        adNetAd_->setFrame(place);
        // Adding it again keeps a single instance, at the front.
        host->addSubview(adNetAd_);
    }
    std::weak_ptr<AdViewController> weak = sharedAs<AdViewController>();
    // The timer holds the host only weakly. Assigning the new timer here leaves a single repeating
    // timer when ads keep arriving.
    refreshTimer_ = Timer::scheduled(kRefreshInterval, weak, &AdViewController::refreshAd, true);
}

void AdViewController::didFailToReceiveAd(const std::shared_ptr<AdNetView>&) {
    Log::line("AdNet: Did fail to receive ad");
    adNetAd_.reset();
}

} // namespace zindle
