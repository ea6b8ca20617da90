#pragma once
// BannerHost: the app's side of the ad client. It holds the place the banner goes, asks the
// ad client for a banner with itself as the delegate, and puts the banner into the place once
// the first ad has arrived.
//
//   auto host = std::make_shared<BannerHost>(place);   // place: a view already on screen
//   host->start();

#include "adclient/core/AdNetDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {
class AdNetView;
class View;
} // namespace zindle

class BannerHost : public zindle::AdNetDelegate, public std::enable_shared_from_this<BannerHost> {
public:
    explicit BannerHost(std::shared_ptr<zindle::View> place);

    void start();
    bool received() const { return received_; }
    bool failed() const { return failed_; }

    std::optional<std::string> publisherId() override;
    zindle::AdNetDelegateAnswer<zindle::Color> adBackgroundColor() override;
    void didReceiveAd(const std::shared_ptr<zindle::AdNetView>& adView) override;
    void didFailToReceiveAd(const std::shared_ptr<zindle::AdNetView>& adView) override;

private:
    const std::shared_ptr<zindle::View> place_;
    std::shared_ptr<zindle::AdNetView> banner_;
    bool received_ = false;
    bool failed_ = false;
};
