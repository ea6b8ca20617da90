#include "platform/ui/NavigationItem.h"

namespace zindle {

void NavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    left_ = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    right_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
    hidesBackButton_ = hides;
    changed();
}

void NavigationItem::addBar(const std::shared_ptr<View>& bar) {
    std::erase_if(bars_, [&](const std::weak_ptr<View>& b) {
        auto strong = b.lock();
        return !strong || strong == bar;
    });
    bars_.push_back(bar);
}

void NavigationItem::changed() {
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
