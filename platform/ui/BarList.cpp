#include "platform/ui/BarList.h"

#include "platform/ui/View.h"

namespace zindle {

void BarList::add(const std::shared_ptr<View>& bar) {
    std::erase_if(bars_, [&](const std::weak_ptr<View>& b) {
        auto strong = b.lock();
        return !strong || strong == bar;
    });
    bars_.push_back(bar);
}

void BarList::relayout() const {
    // A copy: laying a bar out may add or drop items, and with them bars.
    const auto bars = bars_;
    for (const auto& weak : bars) {
        if (auto bar = weak.lock()) {
            bar->setNeedsLayout();
            bar->layoutIfNeeded();
            bar->setNeedsDisplay();
        }
    }
}

} // namespace zindle
