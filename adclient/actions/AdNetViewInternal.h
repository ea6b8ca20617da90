#pragma once
// AdNetViewInternal: the banner object the app really receives from
// AdNetView::requestAdWithDelegate(). It owns the controller that fills it with ads; the
// controller refers back to it weakly.

#include "adclient/actions/AdNetView.h"

#include <memory>

namespace zindle {

class AdNetController;

class AdNetViewInternal : public AdNetView {
public:
    explicit AdNetViewInternal(const Rect& frame);
    ~AdNetViewInternal() override;

    const std::shared_ptr<AdNetController>& controller() const { return controller_; }
    void setController(std::shared_ptr<AdNetController> controller);

    void requestFreshAd() override;

private:
    std::shared_ptr<AdNetController> controller_;
};

} // namespace zindle
