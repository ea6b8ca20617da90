/*
 * Stores an item's title, its bar button items and the back-button flag. Each setter ends in
 * changed, which asks every bar registered through addBar to lay itself out again.
 */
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
    bars_.add(bar);
}

void NavigationItem::changed() {
    bars_.relayout();
}

} // namespace zindle
