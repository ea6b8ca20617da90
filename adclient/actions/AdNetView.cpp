/*
 * Builds the banner the app receives: a fixed-size AdNetViewInternal that owns a new
 * AdNetController. That controller refers back to the view and the app's delegate, and it asks for
 * its first ad before the banner is returned.
 */
#include "adclient/actions/AdNetView.h"

#include "adclient/actions/AdNetController.h"
#include "adclient/actions/AdNetViewInternal.h"

namespace zindle {

std::shared_ptr<AdNetView> AdNetView::requestAdWithDelegate(std::weak_ptr<AdNetDelegate> delegate) {
    auto view = std::make_shared<AdNetViewInternal>(Rect(0, 0, kBannerWidth, kBannerHeight));
    // The banner never stretches with its superview.
    view->setAutoresizingMask(view->autoresizingMask() &
                              ~unsigned(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight));
    view->setBackgroundColor(Color::clear());

    auto controller = std::make_shared<AdNetController>();
    controller->setView(view);
    controller->setDelegate(std::move(delegate));
    // The view holds the controller strongly, so the controller lives as long as the banner.
    view->setController(controller);

    // Started only after view and delegate are set, so the first answer has somewhere to go.
    controller->startFirstAdRequest();
    return view;
}

std::string AdNetView::version() {
    return "20090617";
}

} // namespace zindle
