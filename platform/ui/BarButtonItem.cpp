/*
 * Holds a bar item's title, picture, style, width, enabled state and action. Every setter makes
 * the bars registered through addBar lay out again. sendAction runs the action only for an
 * enabled, non-space item that has one.
 */
#include "platform/ui/BarButtonItem.h"

#include <cmath>

namespace zindle {

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : systemItem_(systemItem),
      style_(systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done
                                                     : BarButtonItemStyle::Plain),
      action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

bool BarButtonItem::sendAction() {
    if (!enabled_ || isSpace() || !action_) {
        return false;
    }
    // The action may drop the last reference to the item or replace its action.
    auto self = shared_from_this();
    auto action = action_;
    action(*this);
    return true;
}

std::string BarButtonItem::kind() const {
    if (systemItem_) {
        switch (*systemItem_) {
        case BarButtonSystemItem::Done:
            return "done";
        case BarButtonSystemItem::FlexibleSpace:
            return "flexibleSpace";
        case BarButtonSystemItem::FixedSpace:
            return "fixedSpace";
        case BarButtonSystemItem::Action:
            return "action";
        case BarButtonSystemItem::Refresh:
            return "refresh";
        case BarButtonSystemItem::Stop:
            return "stop";
        }
    }
    // An item counts as image only when it has a picture and no title; with both or neither it
    // counts as title.
    return image_ && title_.empty() ? "image" : "title";
}

Value BarButtonItem::describe() const {
    std::vector<std::pair<std::string, Value>> entries = {
        {"kind", Value::string(kind())},
        {"title", Value::string(title())},
        {"enabled", Value::boolean(enabled_)},
    };
    // A width of 0 means natural width, so it is listed only when fixed.
    if (width_ > 0) {
        entries.emplace_back("width", Value::number(width_));
    }
    return Value::dictionary(entries);
}

std::string BarButtonItem::title() const {
    // An untitled Done item reads Done; a set title overrides it.
    if (title_.empty() && systemItem_ == BarButtonSystemItem::Done) {
        return "Done";
    }
    return title_;
}

void BarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    changed();
}

void BarButtonItem::setDisabledImage(std::shared_ptr<Image> image) {
    disabledImage_ = std::move(image);
    changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void BarButtonItem::setWidth(float width) {
    // Non-finite, zero and negative widths become 0, the natural width; e.g. -5 and NaN both give
    // 0.
    width_ = std::isfinite(width) && width > 0 ? width : 0;
    changed();
}

void BarButtonItem::addBar(const std::shared_ptr<View>& bar) {
    bars_.add(bar);
}

void BarButtonItem::changed() {
    // Runs even when a setter stores an equal value.
    bars_.relayout();
}

} // namespace zindle
