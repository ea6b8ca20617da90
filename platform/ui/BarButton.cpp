/*
 * Sizes and draws one bar item as a control. sizeThatFits takes a content width from a system
 * glyph, the title or the picture, then adds padding and room for a back arrow. drawRect paints
 * the border or press glow, then the same content in white ink, faded while disabled. Titles are
 * cut at a character boundary before they are measured or drawn. A touch up inside sends the
 * item's action.
 */
#include "platform/ui/BarButton.h"

#include "platform/graphics/TextLayout.h"
#include "platform/ui/ControlDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zindle {

namespace {

constexpr float PlainPadding = 10;
constexpr float BorderedPadding = 9;
constexpr float MinimumBorderedWidth = 36;
// Titles longer than this (in bytes) are cut before they are measured or drawn: no bar
// shows more, and a page may name itself with megabytes.
constexpr size_t LongestTitle = 256;

} // namespace

BarButton::BarButton(std::shared_ptr<BarButtonItem> item)
    : item_(std::move(item)), font_(Font::boldSystemFontOfSize(12)) {
    setOpaque(false);
    refresh();
    // The stored action holds the item weakly, adding no reference; once the item is gone the lock
    // fails and nothing is sent.
    std::weak_ptr<BarButtonItem> weakItem = item_;
    addAction(
        [weakItem](Control&) {
            if (auto shown = weakItem.lock()) {
                shown->sendAction();
            }
        },
        ControlEventTouchUpInside);
}

void BarButton::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    Control::describe(properties);
    // A button without an item describes an empty kind and title.
    properties.emplace_back("kind", Value::string(item_ ? item_->kind() : ""));
    properties.emplace_back("title", Value::string(item_ ? item_->title() : ""));
    properties.emplace_back("bordered", Value::boolean(bordered_));
}

void BarButton::setAppearance(BarStyle style, const std::optional<Color>& tint, bool bordered,
                              bool pointsLeft) {
    style_ = style;
    tint_ = tint;
    bordered_ = bordered;
    pointsLeft_ = pointsLeft;
    setNeedsDisplay();
}

void BarButton::refresh() {
    setEnabled(item_ && item_->isEnabled());
}

std::string BarButton::shownTitle() const {
    std::string title = item_ ? item_->title() : std::string();
    if (title.size() > LongestTitle) {
        size_t cut = LongestTitle;
        // Back off to the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        title.resize(cut);
    }
    return title;
}

Size BarButton::imageSize(const Image& image) const {
    const Size s = image.size();
    // Written as negated tests so NaN sizes are rejected too; empty pictures take no space.
    if (!(s.width > 0) || !(s.height > 0)) {
        return {0, 0};
    }
    // The scale is capped at 1, so only oversize pictures shrink. E.g. 56x40 gives min(1, 0.7,
    // 2.14) = 0.7, so 39x28.
    const float scale = std::min({1.f, MaxImageHeight / s.height, MaxImageWidth / s.width});
    return {std::round(s.width * scale), std::round(s.height * scale)};
}

Size BarButton::sizeThatFits(Size) const {
    // Plain buttons answer 20 + 2 * 10 = 40 high; bordered ones answer 30.
    const float height = bordered_ ? BorderedHeight : GlyphSize + 2 * PlainPadding;
    if (!item_) {
        return {0, height};
    }
    if (item_->width() > 0) {
        return {item_->width(), height};
    }
    float content = 0;
    // System items other than Done show a 20-point glyph; Done is measured by its title.
    if (item_->systemItem() && item_->kind() != "done") {
        content = GlyphSize;
    } else if (const std::string title = shownTitle(); !title.empty()) {
        content = std::ceil(TextLayout::sizeOfLine(title, *font_).width);
    } else if (auto image = item_->image()) {
        content = imageSize(*image).width;
    }
    const float padding = bordered_ ? BorderedPadding : PlainPadding;
    float width = content + 2 * padding;
    if (pointsLeft_) {
        // E.g. a bordered back button with a 40-wide title is 40 + 18 + 10 = 68 wide.
        width += BorderedHeight / 3; // room for the arrow tip
    }
    return {bordered_ ? std::max(width, MinimumBorderedWidth) : width, height};
}

void BarButton::drawRect(Context& context, const Rect&) {
    if (!item_) {
        return;
    }
    const Rect b = bounds();
    const bool enabled = item_->isEnabled();
    const bool pressed = isHighlighted();
    if (bordered_) {
        const bool done = item_->style() == BarButtonItemStyle::Done;
        ControlDrawing::drawBorderedButton(
            context, b, ControlDrawing::barButtonColor(style_, tint_, done), pressed, pointsLeft_);
    } else if (pressed) {
        // A plain item glows while the finger is on it.
        context.beginPath();
        context.addArc(b.midX(), b.midY(), std::min(b.width(), b.height()) / 2, 0,
                       2 * std::numbers::pi_v<float>, 0);
        context.setFillColor(Color::white(1, 0.3f));
        context.fillPath();
    }
    const Color ink = Color::white(1, enabled ? 1.f : 0.4f);
    Rect content = b;
    if (pointsLeft_) {
        // The arrow tip takes a third of the border height and is left out, so content centres on
        // the button's body.
        const float tip = BorderedHeight / 3;
        content = Rect(b.x() + tip, b.y(), b.width() - tip, b.height());
    }
    const Rect glyph(std::round(content.midX() - GlyphSize / 2),
                     std::round(content.midY() - GlyphSize / 2), GlyphSize, GlyphSize);
    // Glyph items return once drawn, and spaces draw nothing. Done goes on to draw its title.
    if (const auto system = item_->systemItem()) {
        switch (*system) {
        case BarButtonSystemItem::Action:
            ControlDrawing::drawActionGlyph(context, glyph, ink);
            return;
        case BarButtonSystemItem::Refresh:
            ControlDrawing::drawRefreshGlyph(context, glyph, ink);
            return;
        case BarButtonSystemItem::Stop:
            ControlDrawing::drawStopGlyph(context, glyph, ink);
            return;
        case BarButtonSystemItem::FlexibleSpace:
        case BarButtonSystemItem::FixedSpace:
            return;
        case BarButtonSystemItem::Done:
            break; // a title
        }
    }
    if (const std::string title = shownTitle(); !title.empty()) {
        const Size size = TextLayout::sizeOfLine(title, *font_);
        context.saveGState();
        // The clip and the left bound both sit 2 points in, so a title wider than the button
        // starts at the left inset and is cut at the right.
        context.clipToRect(content.insetBy(2, 0));
        context.setFillColor(ink);
        context.drawTextAtPoint(
            title, *font_,
            {std::max(content.x() + 2, std::round(content.midX() - size.width / 2)),
             std::round(content.midY() - size.height / 2)});
        context.restoreGState();
        return;
    }
    auto image = item_->image();
    float alpha = 1;
    // A disabled item shows its disabled picture at full strength, or else fades its normal one to
    // 40%.
    if (!enabled) {
        if (auto disabled = item_->disabledImage()) {
            image = disabled;
        } else {
            alpha = 0.4f;
        }
    }
    if (image) {
        const Size s = imageSize(*image);
        context.drawImageInRect(*image,
                                Rect(std::round(content.midX() - s.width / 2),
                                     std::round(content.midY() - s.height / 2), s.width, s.height),
                                alpha);
    }
}

} // namespace zindle
