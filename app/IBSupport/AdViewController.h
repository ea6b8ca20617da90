#pragma once
// AdViewController: the app's host of the ad banner, placed by the layout under the ball.
// Once woken it asks the ad client for a banner with itself as the ad client's delegate,
// keeps its view hidden until the first ad has arrived, then shows the banner and asks for a
// fresh ad every 60 seconds. A failed first ad leaves the place empty for the rest of the run.
//
//   auto host = std::make_shared<AdViewController>();
//   host->view()->setFrame(bannerPlace);
//   screen->addSubview(host->view());
//   host->awakeFromNib();
//
// The layout that makes the host (the answer screen) owns it for the whole run, so the host
// needs no reference on itself: such a reference would be a cycle nothing ever ends.

#include "adclient/core/AdNetDelegate.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetView;

class AdViewController : public ViewController, public AdNetDelegate {
public:
    static constexpr const char* kPublisherId = "a3c5e7f9b1d2468";
    static constexpr double kRefreshInterval = 60.0;

    AdViewController();
    ~AdViewController() override;

    // A clear 320 x 48 view; the layout gives it its place.
    void loadView() override;
    // Called once by the layout after the host has been made and placed.
    void awakeFromNib();
    // The refresh timer's callback.
    void refreshAd(Timer& timer);

    // The banner from the ad client; none after a failed first ad.
    const std::shared_ptr<AdNetView>& adNetAd() const { return adNetAd_; }
    const std::shared_ptr<Timer>& refreshTimer() const { return refreshTimer_.timer(); }

    // What the host tells the ad client.
    std::optional<std::string> publisherId() override;
    AdNetDelegateAnswer<bool> mayAskForLocation() override;
    AdNetDelegateAnswer<Color> primaryTextColor() override;
    AdNetDelegateAnswer<Color> secondaryTextColor() override;
    AdNetDelegateAnswer<Color> adBackgroundColor() override;
    void didReceiveAd(const std::shared_ptr<AdNetView>& adView) override;
    void didFailToReceiveAd(const std::shared_ptr<AdNetView>& adView) override;

private:
    std::shared_ptr<AdNetView> adNetAd_;
    ScopedTimer refreshTimer_;
};

} // namespace zindle
