/*
 * Holds the banner's controller and forwards requestFreshAd to it; before setController is called,
 * that request does nothing.
 */
#include "adclient/actions/AdNetViewInternal.h"

#include "adclient/actions/AdNetController.h"

namespace zindle {

AdNetViewInternal::AdNetViewInternal(const Rect& frame) : AdNetView(frame) {}

AdNetViewInternal::~AdNetViewInternal() = default;

void AdNetViewInternal::setController(std::shared_ptr<AdNetController> controller) {
    controller_ = std::move(controller);
}

void AdNetViewInternal::requestFreshAd() {
    if (controller_) {
        controller_->requestFreshAd();
    }
}

} // namespace zindle
