/*
 * Carries the app's side of the ad client for one banner. start asks for an ad view, passing
 * itself as the delegate, and keeps that view. When an ad arrives, the view is sized to the place
 * and added to it. Either outcome sets a flag that the program polls.
 */
#include "BannerHost.h"

#include "adclient/actions/AdNetView.h"
#include "platform/ui/View.h"

#include <cstdio>

BannerHost::BannerHost(std::shared_ptr<zindle::View> place) : place_(std::move(place)) {}

// shared_from_this needs the host to be owned by a shared_ptr before start is called. The delegate
// is handed over as a weak_ptr, so the ad client does not own the host.
void BannerHost::start() {
    banner_ = zindle::AdNetView::requestAdWithDelegate(
        std::weak_ptr<zindle::AdNetDelegate>(shared_from_this()));
}

std::optional<std::string> BannerHost::publisherId() {
    return "c0ffee0b4a22e21";
}

zindle::AdNetDelegateAnswer<zindle::Color> BannerHost::adBackgroundColor() {
    return zindle::Color::rgba(0.1f, 0.2f, 0.4f, 1.0f);
}

void BannerHost::didReceiveAd(const std::shared_ptr<zindle::AdNetView>&) {
    received_ = true;
    std::printf("hello-banner: ad received\n");
    if (banner_) {
        banner_->setFrame(place_->bounds());
        place_->addSubview(banner_);
    }
}

void BannerHost::didFailToReceiveAd(const std::shared_ptr<zindle::AdNetView>&) {
    failed_ = true;
    std::printf("hello-banner: no ad\n");
}
