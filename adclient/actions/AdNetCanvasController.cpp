/*
 * Shows the canvas panel as a modal takeover. presentCanvasFromView builds the panel at panelFrame
 * and wires its close action to relinquishScreen. It then hands over the URL and title, starts
 * loading, and takes the screen. loadViewWithBounds only adds the panel made earlier, so
 * presentation must come first. Closing the landing page or destroying the controller closes the
 * panel.
 */
#include "adclient/actions/AdNetCanvasController.h"

#include "adclient/actions/AdNetCanvasWebView.h"
#include "platform/ui/Screen.h"

namespace zindle {

AdNetCanvasController::~AdNetCanvasController() {
    if (canvas_) {
        canvas_->close();
    }
}

void AdNetCanvasController::closeLandingPage() {
    if (canvas_) {
        canvas_->close();
    }
}

Rect AdNetCanvasController::panelFrame() {
    // For an application frame of 320 x 460, the panel is at (0, 82.5, 320, 295).
    const Rect app = Screen::mainScreen()->applicationFrame();
    return Rect((app.width() - kPanelWidth) * 0.5f, (app.height() - kPanelHeight) * 0.5f,
                kPanelWidth, kPanelHeight);
}

void AdNetCanvasController::presentCanvasFromView(const std::shared_ptr<View>& adView,
                                                  const URL& url, const std::string& title,
                                                  std::weak_ptr<AdNetDelegate> delegate) {
    canvas_ = AdNetCanvasWebView::create(panelFrame());
    // The controller is held weakly, so the panel does not keep it alive.
    canvas_->setController(
        std::weak_ptr<AdNetModalViewController>(sharedAs<AdNetModalViewController>()),
        &AdNetModalViewController::relinquishScreen);
    canvas_->setCanvasUrl(url);
    canvas_->setCanvasTitle(title);
    canvas_->startLoadingCanvas();
    commandeerScreenFromAdView(adView, AdNetModalTransitionExpandBackground, std::move(delegate));
}

// The bounds are ignored; the panel keeps its own centred frame.
void AdNetCanvasController::loadViewWithBounds(const Rect&) {
    if (canvas_) {
        view()->addSubview(canvas_);
    }
}

void AdNetCanvasController::landingPageDidAppear() {
    if (auto dark = background()) {
        View::beginAnimations(kDarkenBackgroundID);
        View::setAnimationDuration(kDarkenDuration);
        // White level 0.2 at alpha 1: an opaque dark grey, animated over kDarkenDuration.
        dark->setBackgroundColor(Color::white(0.2f, 1.0f));
        View::commitAnimations();
    }
}

} // namespace zindle
