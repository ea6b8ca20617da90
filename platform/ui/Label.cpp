/*
 * Draws read-only text in one font with an alignment and a line limit, and measures it for
 * sizeThatFits. fittedFont is the shared step: for a one-line label that adjusts its size, it
 * binary-searches whole-point reductions for the largest font whose line fits the width. Sizing
 * and drawing both go through it, so they agree. Every setter marks the view for redisplay.
 */
#include "platform/ui/Label.h"

#include "platform/graphics/TextLayout.h"

#include <cmath>
#include <limits>

namespace zindle {

namespace {

// Left breaks out to the shared return below.
Value alignmentName(TextAlignment a) {
    switch (a) {
    case TextAlignment::Center:
        return Value::string("center");
    case TextAlignment::Right:
        return Value::string("right");
    case TextAlignment::Left:
        break;
    }
    return Value::string("left");
}

// Used as the width or height bound when a dimension has no limit.
constexpr float Unlimited = 1e6f;

} // namespace

Label::Label(const Rect& frame) : View(frame), font_(Font::systemFontOfSize(17)) {
    setBackgroundColor(Color::whiteColor());
    setUserInteractionEnabled(false);
}

void Label::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("text", Value::string(text_));
    properties.emplace_back("fontName", Value::string(font_ ? font_->fontName() : ""));
    properties.emplace_back("fontSize", Value::number(font_ ? font_->pointSize() : 0));
    properties.emplace_back("textAlignment", alignmentName(alignment_));
    properties.emplace_back("numberOfLines", Value::integer(numberOfLines_));
}

void Label::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(std::shared_ptr<Font> font) {
    if (font) {
        font_ = std::move(font);
        setNeedsDisplay();
    }
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts become 0, which wraps without limit.
    numberOfLines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(float size) {
    // NaN, infinite, zero and negative sizes all become 0; fittedFont then uses a floor of 1
    // point.
    minimumFontSize_ = std::isfinite(size) && size > 0 ? size : 0;
    setNeedsDisplay();
}

std::shared_ptr<Font> Label::fittedFont() const {
    // Only a one-line label with adjusting on and some text can shrink.
    if (!font_ || !adjustsFontSize_ || numberOfLines_ != 1 || text_.empty()) {
        return font_;
    }
    const float width = bounds().width();
    const auto fits = [&](const Font& font) {
        return !(TextLayout::sizeOfLine(text_, font).width > width);
    };
    // The sizes go down a point at a time from the font's own, the last step landing on the
    // minimum; the largest that fits is found by halving the steps (a line only grows with its
    // size), so a large font costs a handful of layouts instead of one per point.
    const float start = font_->pointSize();
    const float floor = std::max(1.f, minimumFontSize_);
    // Nothing to search if the font is already at or below the floor (or its size is NaN), or if
    // it fits as it is.
    if (!(start > floor) || fits(*font_)) {
        return font_;
    }
    // Step n means n points below the start, never below the floor. Example: start 17 and floor 12
    // make chosen 5 (12 pt); the search tries step 2 (15 pt), and if that fits, step 1 (16 pt); if
    // 16 does not fit, the result is 15 pt. A fractional start of 17.5 rounds the last step up to
    // 6, which the floor clamps to 12.
    const auto sizeAfter = [&](int64_t steps) {
        return std::max(floor, start - static_cast<float>(steps));
    };
    int64_t tooLarge = 0;                                            // a step known not to fit
    int64_t chosen = static_cast<int64_t>(std::ceil(start - floor)); // the minimum, fitting or not
    auto font = font_->fontWithSize(sizeAfter(chosen));
    while (chosen - tooLarge > 1) {
        const int64_t middle = tooLarge + (chosen - tooLarge) / 2;
        auto candidate = font_->fontWithSize(sizeAfter(middle));
        // A font that cannot be made counts as too large.
        if (candidate && fits(*candidate)) {
            chosen = middle;
            font = std::move(candidate);
        } else {
            tooLarge = middle;
        }
    }
    // Falls back to the label's own font when even the minimum size could not be made.
    return font ? font : font_;
}

Size Label::sizeThatFits(Size size) const {
    auto font = fittedFont();
    if (!font || text_.empty()) {
        return {0, 0};
    }
    if (numberOfLines_ == 1) {
        return TextLayout::sizeOfLine(text_, *font);
    }
    // Example: 3 lines with a line height of 20 allow a height of up to 60.5.
    const float maxHeight =
        numberOfLines_ == 0 ? Unlimited : font->lineHeight() * numberOfLines_ + 0.5f;
    // A width of zero or less means no limit on the width.
    const float maxWidth = size.width > 0 ? size.width : Unlimited;
    return TextLayout::sizeConstrained(text_, *font, {maxWidth, maxHeight});
}

void Label::drawRect(Context& context, const Rect& rect) {
    auto font = fittedFont();
    if (!font || text_.empty()) {
        return;
    }
    const Rect b = bounds();
    Size used;
    if (numberOfLines_ == 1) {
        used = TextLayout::sizeOfLine(text_, *font);
        used.width = std::min(used.width, b.width());
    } else {
        used = sizeThatFits(b.size);
    }
    // Text taller than the bounds is cut to their height.
    used.height = std::min(used.height, b.height());
    // Centred vertically in the bounds, as wide as the bounds for the alignment.
    const Rect box(b.x(), b.y() + std::floor((b.height() - used.height) / 2), b.width(),
                   used.height);
    context.setFillColor(textColor_);
    if (numberOfLines_ == 1) {
        // One line never wraps: give it all the width it needs, clipped to the bounds.
        const float full = TextLayout::sizeOfLine(text_, *font).width;
        float x = box.x();
        if (alignment_ == TextAlignment::Center) {
            // Example: text 300 wide in bounds 200 wide gives an offset of 0 for both centre and
            // right alignment, so overlong text starts at the left edge and is clipped on the
            // right.
            x += (b.width() - std::min(full, b.width())) / 2;
        } else if (alignment_ == TextAlignment::Right) {
            x += b.width() - std::min(full, b.width());
        }
        context.saveGState();
        context.clipToRect(b);
        context.drawTextInRect(text_, *font, Rect(x, box.y(), std::max(full, 1.f), box.height()),
                               TextAlignment::Left);
        context.restoreGState();
        return;
    }
    // Wrapped text is aligned by drawTextInRect itself, inside a box as wide as the bounds.
    context.drawTextInRect(text_, *font, box, alignment_);
}

} // namespace zindle
