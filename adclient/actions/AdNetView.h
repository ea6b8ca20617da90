#pragma once
// AdNetView: the ad banner the app puts on screen. The app asks for one with its
// AdNetDelegate and keeps it; the banner shows one ad at a time and asks for its first ad at
// once. The app may ask for a fresh ad on its own schedule (at most one per 30 seconds is
// made); fresh ads swap in with a flip, silently.
//
//   auto banner = AdNetView::requestAdWithDelegate(appDelegate);  // keep it: nothing else does
//   window->addSubview(banner);
//   banner->requestFreshAd();

#include "adclient/core/AdNetDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace zindle {

class AdNetView : public View {
public:
    static constexpr float kBannerWidth = 320;
    static constexpr float kBannerHeight = 48;

    // A new 320 x 48 banner at (0, 0) whose first ad request is under way. The delegate is
    // held weakly.
    static std::shared_ptr<AdNetView> requestAdWithDelegate(std::weak_ptr<AdNetDelegate> delegate);
    // The ad client's version stamp, "20090617".
    static std::string version();

    // Asks the banner's controller for a fresh ad.
    virtual void requestFreshAd() = 0;

    std::string className() const override { return "AdNetView"; }

protected:
    explicit AdNetView(const Rect& frame) : View(frame) {}
};

} // namespace zindle
