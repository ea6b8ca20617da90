#pragma once
// TextView: a block of wrapped text. An editable text view becomes the first responder when
// tapped and then takes typed text (the return key adds a line break) and deletions.

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

#include <functional>

namespace zindle {

class TextView : public View {
public:
    explicit TextView(const Rect& frame = Rect());

    std::string className() const override { return "TextView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    std::shared_ptr<Font> font() const { return font_; }
    void setFont(std::shared_ptr<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    // Called after typing changed the text.
    void setOnChange(std::function<void(TextView&)> onChange) { onChange_ = std::move(onChange); }

    bool canBecomeFirstResponder() const override { return editable_; }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    void drawRect(Context& context, const Rect& rect) override;

    // Space between the bounds and the text.
    static constexpr float Inset = 8;

private:
    std::string text_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    std::function<void(TextView&)> onChange_;
};

} // namespace zindle
