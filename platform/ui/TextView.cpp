/*
 * A text view over a plain string. Setters store the text, font, colour or alignment and ask for a
 * redraw. Typing appends to or trims the end of the string, then calls onChange_.
 */
#include "platform/ui/TextView.h"

namespace zindle {

TextView::TextView(const Rect& frame) : View(frame), font_(Font::systemFontOfSize(12)) {
    setBackgroundColor(Color::whiteColor());
}

void TextView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("text", Value::string(text_));
    properties.emplace_back("fontName", Value::string(font_ ? font_->fontName() : ""));
    properties.emplace_back("fontSize", Value::number(font_ ? font_->pointSize() : 0));
    properties.emplace_back("editable", Value::boolean(editable_));
}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void TextView::setFont(std::shared_ptr<Font> font) {
    // A null font is ignored and the previous one is kept.
    if (font) {
        font_ = std::move(font);
        setNeedsDisplay();
    }
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextView::insertText(std::string_view text) {
    if (!editable_) {
        return;
    }
    text_.append(text);
    setNeedsDisplay();
    if (onChange_) {
        onChange_(*this);
    }
}

void TextView::deleteBackward() {
    if (!editable_ || text_.empty()) {
        return;
    }
    // Remove one whole UTF-8 character: continuation bytes, then its lead byte.
    size_t end = text_.size();
    // For example, with a two-byte character at the end, end steps over its one continuation byte,
    // and erase at end - 1 then removes the lead byte with it. A string made only of continuation
    // bytes drives end to 0 and is cleared entirely.
    while (end > 0 && (static_cast<unsigned char>(text_[end - 1]) & 0xC0) == 0x80) {
        --end;
    }
    text_.erase(end > 0 ? end - 1 : 0);
    setNeedsDisplay();
    if (onChange_) {
        onChange_(*this);
    }
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
    // An editable view takes focus on any touch that ends on it and does not pass the touch on.
    if (editable_) {
        becomeFirstResponder();
        return;
    }
    View::touchesEnded(touches, event);
}

void TextView::drawRect(Context& context, const Rect&) {
    if (!font_ || text_.empty()) {
        return;
    }
    context.setFillColor(textColor_);
    context.drawTextInRect(text_, *font_, bounds().insetBy(Inset, Inset), alignment_);
}

} // namespace zindle
