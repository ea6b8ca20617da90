/*
 * Lays out a horizontal bar of items. Every change to the items, style or tint runs layoutSubviews
 * at once. Each pass keeps one BarButton per non-space item, measures the widths, shares the room
 * left among the flexible spaces and places each item from the left edge. buttons_ and itemFrames_
 * are rebuilt on every pass, and the k-th button belongs to the k-th non-space item.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/ControlDrawing.h"

#include <algorithm>
#include <cmath>

namespace zindle {

Toolbar::Toolbar(const Rect& frame) : View(frame) {}

void Toolbar::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("barStyle", Value::integer(static_cast<int>(style_)));
    properties.emplace_back("tintColor",
                            tint_ ? Value::array({Value::number(tint_->r), Value::number(tint_->g),
                                                  Value::number(tint_->b), Value::number(tint_->a)})
                                  : Value::null());
    std::vector<Value> items;
    for (const auto& item : items_) {
        items.push_back(item->describe());
    }
    properties.emplace_back("items", Value::array(items));
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    std::erase(items, nullptr);
    items_ = std::move(items);
    // Items learn of the bar only when the toolbar is already held by a shared_ptr; otherwise
    // addBar is skipped.
    if (auto self = std::static_pointer_cast<View>(weak_from_this().lock())) {
        for (const auto& item : items_) {
            item->addBar(self);
        }
    }
    relayout();
}

void Toolbar::setBarStyle(BarStyle style) {
    style_ = style;
    relayout();
}

void Toolbar::setTintColor(std::optional<Color> tint) {
    tint_ = tint;
    relayout();
}

void Toolbar::relayout() {
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

void Toolbar::layoutSubviews() {
    // Keep the buttons of items still shown (a finger may be on one); make the others.
    std::vector<std::shared_ptr<BarButton>> old = std::move(buttons_);
    buttons_.clear();
    for (const auto& item : items_) {
        if (item->isSpace()) {
            continue;
        }
        // A matched button is taken out of old, so an item listed twice gets its old button in one
        // place and a new one in the other.
        auto it = std::find_if(old.begin(), old.end(),
                               [&](const auto& b) { return b && b->item() == item; });
        std::shared_ptr<BarButton> button;
        if (it != old.end()) {
            button = std::move(*it);
            old.erase(it);
        } else {
            button = std::make_shared<BarButton>(item);
        }
        button->setAppearance(style_, tint_, item->style() != BarButtonItemStyle::Plain);
        button->refresh();
        buttons_.push_back(button);
    }
    for (const auto& gone : old) {
        gone->removeFromSuperview();
    }

    // Widths first; then the room left is shared by the flexible spaces.
    const Rect b = bounds();
    std::vector<float> widths;
    float used = 2 * EdgeInset;
    int flexible = 0;
    size_t next = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        float w = 0;
        if (item->isFlexibleSpace()) {
            ++flexible;
        } else if (item->isFixedSpace()) {
            w = item->width();
        } else {
            // next walks buttons_ in the same order in which the loop above filled it, skipping
            // spaces.
            w = buttons_[next++]->sizeThatFits(b.size).width;
        }
        widths.push_back(w);
        used += w;
        // Neighbouring buttons keep a gap; spaces bring their own.
        if (i + 1 < items_.size() && !item->isSpace() && !items_[i + 1]->isSpace()) {
            used += ItemSpacing;
        }
    }
    // For example, a 480-wide bar with [back, flexible, forward, flexible, reload] and 40-wide
    // buttons uses 12 + 120 = 132, with no gaps because spaces separate the buttons. Each flexible
    // space then gets (480 - 132) / 2 = 174. When used exceeds the width, the share is 0.
    const float share = flexible > 0 ? std::max(0.f, b.width() - used) / flexible : 0;

    itemFrames_.clear();
    float x = b.x() + EdgeInset;
    next = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        const float w = item->isFlexibleSpace() ? share : widths[i];
        itemFrames_.push_back(Rect(x, b.y(), w, b.height()));
        if (!item->isSpace()) {
            const auto& button = buttons_[next++];
            const float h = button->sizeThatFits(b.size).height;
            // Only the origin is rounded; the button is centred vertically at its fitting height
            // and keeps the unrounded width.
            button->setFrame(Rect(std::round(x), std::round(b.y() + (b.height() - h) / 2), w, h));
            // Reused buttons that are already in the bar are not added again.
            if (button->superview().get() != this) {
                addSubview(button);
            }
        }
        x += w;
        if (i + 1 < items_.size() && !item->isSpace() && !items_[i + 1]->isSpace()) {
            x += ItemSpacing;
        }
    }
}

void Toolbar::drawRect(Context& context, const Rect&) {
    ControlDrawing::drawBarBackground(context, bounds(), style_, tint_);
}

} // namespace zindle
