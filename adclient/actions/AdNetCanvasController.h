#pragma once
// AdNetCanvasController: the canvas landing page of a "canvas" click, a 320 x 295 panel
// centred over the darkened screen. The panel (AdNetCanvasWebView) loads the ad network's
// fixed canvas page and hands it the click's URL and the ad's title; the page closes the
// panel through its bridge. The takeover grows the dark rectangle from the banner, fades the
// panel in, then deepens the rectangle to opaque.
//
//   auto canvas = std::make_shared<AdNetCanvasController>();
//   canvas->presentCanvasFromView(banner, clickURL, ad->userString().value_or(""), delegate);

#include "adclient/actions/AdNetModalViewController.h"
#include "platform/foundation/URL.h"

#include <memory>
#include <string>

namespace zindle {

class AdNetCanvasWebView;

class AdNetCanvasController : public AdNetModalViewController {
public:
    static constexpr float kPanelWidth = 320;
    static constexpr float kPanelHeight = 295;

    AdNetCanvasController() = default;
    ~AdNetCanvasController() override;

    // The panel's place: centred in the application frame.
    static Rect panelFrame();

    // Makes the panel, starts loading the canvas page and takes the screen over.
    void presentCanvasFromView(const std::shared_ptr<View>& adView, const URL& url,
                               const std::string& title, std::weak_ptr<AdNetDelegate> delegate);

    void loadViewWithBounds(const Rect& bounds) override;
    // The dark rectangle becomes opaque.
    void landingPageDidAppear() override;
    // The panel's page stops for good; its bridge hears nothing more.
    void closeLandingPage() override;
    // Upright only.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override {
        return orientation == InterfaceOrientation::Portrait;
    }

    std::shared_ptr<AdNetCanvasWebView> canvas() const { return canvas_; }

private:
    std::shared_ptr<AdNetCanvasWebView> canvas_;
};

} // namespace zindle
