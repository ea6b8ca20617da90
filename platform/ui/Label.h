#pragma once
// Label: a piece of read-only text in a font and colour, aligned left, centred or right,
// centred vertically. numberOfLines 1 (the default) keeps one line; 0 wraps without limit;
// n wraps into at most n lines. A one-line label that adjusts its font size to fit the width
// shrinks the font down to minimumFontSize at the least.

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace zindle {

class Label : public View {
public:
    explicit Label(const Rect& frame = Rect());

    std::string className() const override { return "Label"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    std::shared_ptr<Font> font() const { return font_; }
    // A null font keeps the current one.
    void setFont(std::shared_ptr<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    float minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(float size);

    // The font actually used for the current text and width (shrunk when adjusting).
    std::shared_ptr<Font> fittedFont() const;
    // The size the text needs: one line, or wrapped to the width asked.
    Size sizeThatFits(Size size) const override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    std::string text_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
    bool adjustsFontSize_ = false;
    float minimumFontSize_ = 0;
};

} // namespace zindle
