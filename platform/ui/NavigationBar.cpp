/*
 * Implements a bar view that shows the top item of a stack of navigation items. Each mutator ends
 * in relayout, which lays the bar out at once and marks it for redraw. layoutSubviews picks the
 * left and right items, or builds a back button that pops the stack, and reuses or replaces the
 * BarButton subviews through place. It then lays the buttons out from the edges inward and fits
 * the title into the gap between them. Items are told about the bar through addBar so that their
 * own setters can lay it out again; drawRect paints the background and the title clipped to
 * titleRect_.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/graphics/TextLayout.h"
#include "platform/ui/ControlDrawing.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// Titles are cut to this many bytes (at a character boundary) before they are measured:
// no bar shows more, and a page may name itself with megabytes.
constexpr size_t LongestTitle = 256;

// Without a tint the value is null; otherwise it is an array of r, g, b and a.
Value colorValue(const std::optional<Color>& color) {
    if (!color) {
        return Value::null();
    }
    return Value::array({Value::number(color->r), Value::number(color->g), Value::number(color->b),
                         Value::number(color->a)});
}

} // namespace

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame), titleFont_(Font::boldSystemFontOfSize(20)) {}

void NavigationBar::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("barStyle", Value::integer(static_cast<int>(style_)));
    properties.emplace_back("tintColor", colorValue(tint_));
    auto top = topItem();
    properties.emplace_back("title", Value::string(top ? top->title() : ""));
    properties.emplace_back("leftItem", left_ ? left_->item()->describe() : Value::null());
    properties.emplace_back("rightItem", right_ ? right_->item()->describe() : Value::null());
    std::vector<Value> titles;
    for (const auto& item : items_) {
        titles.push_back(Value::string(item->title()));
    }
    properties.emplace_back("items", Value::array(titles));
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    // Null items are dropped, so topItem and backItem never return null for a non-empty stack.
    std::erase(items, nullptr);
    items_ = std::move(items);
    // Only a bar owned by a shared_ptr can register itself, so that changes to an item lay this
    // bar out again.
    if (auto self = std::static_pointer_cast<View>(weak_from_this().lock())) {
        for (const auto& item : items_) {
            item->addBar(self);
        }
    }
    relayout();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated) {
    if (!item) {
        return;
    }
    // Pushing builds the full list and goes through setItems, so the new item is registered like
    // the rest.
    auto items = items_;
    items.push_back(std::move(item));
    setItems(std::move(items), animated);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool) {
    // The last item always stays: with one item, or none, nothing is removed and the result is
    // null.
    if (items_.size() < 2) {
        return nullptr;
    }
    auto top = items_.back();
    items_.pop_back();
    relayout();
    return top;
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setBarStyle(BarStyle style) {
    style_ = style;
    relayout();
}

void NavigationBar::setTintColor(std::optional<Color> tint) {
    tint_ = tint;
    relayout();
}

// Laying out now, rather than on the next pass, means leftButton, rightButton and titleRect
// reflect the change as soon as a setter returns.
void NavigationBar::relayout() {
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

// Action of the back button; it pops the top item.
void NavigationBar::pop(BarButtonItem&) {
    popNavigationItem();
}

void NavigationBar::place(std::shared_ptr<BarButton>& button,
                          const std::shared_ptr<BarButtonItem>& item, bool pointsLeft) {
    // With no item, or a space item, the side shows nothing and any old button is removed.
    if (!item || item->isSpace()) {
        if (button) {
            button->removeFromSuperview();
            button.reset();
        }
        return;
    }
    // Buttons are compared by item pointer; a different item gets a new button in place of the old
    // one.
    if (!button || button->item() != item) {
        if (button) {
            button->removeFromSuperview();
        }
        button = std::make_shared<BarButton>(item);
    }
    button->setAppearance(style_, tint_, true, pointsLeft);
    button->refresh();
    // A button that is already a subview is not added again.
    if (button->superview().get() != this) {
        addSubview(button);
    }
}

std::string NavigationBar::shownTitle() const {
    auto top = topItem();
    std::string title = top ? top->title() : std::string();
    // Cuts at a UTF-8 character boundary. Bytes of the form 10xxxxxx continue a character, so cut
    // steps back to that character's lead byte. For example, if bytes 255 to 257 form one
    // character, cut becomes 255 and the whole character goes.
    if (title.size() > LongestTitle) {
        size_t cut = LongestTitle;
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        title.resize(cut);
    }
    return title;
}

void NavigationBar::layoutSubviews() {
    // addBar needs a shared pointer; a bar that is not owned that way is not laid out.
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    if (!self) {
        return;
    }
    auto top = topItem();
    auto leftItem = top ? top->leftBarButtonItem() : nullptr;
    auto rightItem = top ? top->rightBarButtonItem() : nullptr;
    bool back = false;
    if (!leftItem && top && items_.size() >= 2 && !top->hidesBackButton()) {
        // A back button named after the item below; it pops the stack.
        const std::string title = backItem()->title().empty() ? "Back" : backItem()->title();
        // The back item is reused while its title is unchanged, so place keeps the same button.
        if (!backButtonItem_ || backButtonItem_->title() != title) {
            backButtonItem_ = std::make_shared<BarButtonItem>(title, BarButtonItemStyle::Bordered);
            backButtonItem_->setTarget(std::weak_ptr(sharedAs<NavigationBar>()),
                                       &NavigationBar::pop);
        }
        leftItem = backButtonItem_;
        back = true;
    }
    // The bar registers with the shown bar button items as well.
    for (const auto& item : {leftItem, rightItem}) {
        if (item) {
            item->addBar(self);
        }
    }
    place(left_, leftItem, back);
    place(right_, rightItem, false);

    const Rect b = bounds();
    // The button edges are worked inward. With a width of 320 and a 100-wide left button, leftEdge
    // goes from 5 to 113.
    float leftEdge = b.minX() + EdgeInset;
    float rightEdge = b.maxX() - EdgeInset;
    if (left_) {
        const Size s = left_->sizeThatFits(b.size);
        left_->setFrame(Rect(leftEdge, std::round(b.midY() - s.height / 2), s.width, s.height));
        leftEdge += s.width + TitleGap;
    }
    if (right_) {
        const Size s = right_->sizeThatFits(b.size);
        right_->setFrame(
            Rect(rightEdge - s.width, std::round(b.midY() - s.height / 2), s.width, s.height));
        rightEdge -= s.width + TitleGap;
    }
    const std::string title = shownTitle();
    // With no title, or no room between the buttons, titleRect_ is empty and drawRect draws no
    // title.
    if (title.empty() || !(rightEdge > leftEdge)) {
        titleRect_ = Rect();
        return;
    }
    // Centred on the bar when there is room, else pushed clear of the buttons and cut.
    const Size text = TextLayout::sizeOfLine(title, *titleFont_);
    // width never exceeds the gap, so the clamp range is valid. For example, with the gap from 113
    // to 247 and a title 120 wide, the centred x of 100 is pushed to 113.
    const float width = std::min(std::ceil(text.width), rightEdge - leftEdge);
    const float x = std::clamp(std::round(b.midX() - width / 2), leftEdge, rightEdge - width);
    const float height = std::ceil(text.height);
    titleRect_ = Rect(x, std::round(b.midY() - height / 2), width, height);
}

void NavigationBar::drawRect(Context& context, const Rect&) {
    ControlDrawing::drawBarBackground(context, bounds(), style_, tint_);
    if (titleRect_.isEmpty()) {
        return;
    }
    context.saveGState();
    // The clip cuts off any text wider than the title rect.
    context.clipToRect(titleRect_);
    context.setFillColor(Color::whiteColor());
    context.drawTextAtPoint(shownTitle(), *titleFont_, titleRect_.origin);
    context.restoreGState();
}

} // namespace zindle
