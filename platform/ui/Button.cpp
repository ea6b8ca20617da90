/*
 * Sizes and draws a button: an optional image followed by a one-line title, centred together as
 * one row, over an optional background image. Rounded-rectangle buttons also get a white panel
 * with a grey rim that fills with the tint while pressed. Each setter stores its value and asks
 * for a redraw.
 */
#include "platform/ui/Button.h"

#include "platform/graphics/TextLayout.h"
#include "platform/ui/ControlDrawing.h"

#include <algorithm>
#include <cmath>

namespace zindle {

// The title colour starts as the tint for rounded-rectangle buttons and white otherwise. The view
// is not opaque because custom buttons paint only their images and title, and the rounded panel
// leaves its corners unpainted.
Button::Button(ButtonType type, const Rect& frame)
    : Control(frame), type_(type),
      titleColor_(type == ButtonType::RoundedRect ? ControlDrawing::tint() : Color::whiteColor()),
      font_(Font::boldSystemFontOfSize(15)) {
    setOpaque(false);
}

void Button::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    Control::describe(properties);
    properties.emplace_back("title", Value::string(title_));
    properties.emplace_back("buttonType", Value::integer(static_cast<int>(type_)));
}

void Button::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

void Button::setTitleColor(const Color& color) {
    titleColor_ = color;
    setNeedsDisplay();
}

// A null font is ignored and the current one kept.
void Button::setFont(std::shared_ptr<Font> font) {
    if (font) {
        font_ = std::move(font);
        setNeedsDisplay();
    }
}

void Button::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image) {
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

// The offered size is not used. Example: a 20x20 image and a title measuring 60x18 on a
// rounded-rectangle button give 80+24 = 104 by 20+14 = 34.
Size Button::sizeThatFits(Size) const {
    Size content;
    if (image_) {
        content = image_->size();
    }
    if (font_ && !title_.empty()) {
        const Size t = TextLayout::sizeOfLine(title_, *font_);
        content.width += t.width;
        content.height = std::max(content.height, t.height);
    }
    if (type_ == ButtonType::RoundedRect) {
        content.width += 24;
        content.height += 14;
    }
    return content;
}

void Button::drawRect(Context& context, const Rect& rect) {
    const Rect b = bounds();
    const bool pressed = isHighlighted();
    if (type_ == ButtonType::RoundedRect) {
        ControlDrawing::fillRoundedRect(context, b, 8,
                                        pressed ? ControlDrawing::tint() : Color::whiteColor());
        ControlDrawing::strokeRoundedRect(context, b, 8, ControlDrawing::border());
    }
    if (backgroundImage_) {
        context.drawImageInRect(*backgroundImage_, b);
    }
    float contentWidth = 0;
    Size titleSize;
    if (font_ && !title_.empty()) {
        titleSize = TextLayout::sizeOfLine(title_, *font_);
        contentWidth += titleSize.width;
    }
    if (image_) {
        contentWidth += image_->size().width;
    }
    // Image and title are centred as one row, and floor keeps the start on a whole point. Example:
    // bounds 100 wide and content 62 wide start the row 19 in.
    float x = b.x() + std::floor((b.width() - contentWidth) / 2);
    if (image_) {
        const Size s = image_->size();
        context.drawImageAtPoint(*image_, {x, b.y() + std::floor((b.height() - s.height) / 2)},
                                 isEnabled() ? 1.f : 0.5f);
        x += s.width;
    }
    if (titleSize.width > 0) {
        // While pressed, a rounded-rectangle button's title turns white on the tint-filled panel.
        // A disabled title keeps half of its colour's alpha.
        Color color =
            pressed && type_ == ButtonType::RoundedRect ? Color::whiteColor() : titleColor_;
        if (!isEnabled()) {
            color = color.withAlpha(color.a * 0.5f);
        }
        context.setFillColor(color);
        // The clip keeps a title wider than the button inside its bounds. Saving and restoring the
        // state ends the clip with the title.
        context.saveGState();
        context.clipToRect(b);
        context.drawTextInRect(title_, *font_,
                               Rect(x, b.y() + std::floor((b.height() - titleSize.height) / 2),
                                    titleSize.width, titleSize.height));
        context.restoreGState();
    }
}

} // namespace zindle
