#pragma once
// AdMonitorTextView: the inspector panel's content: styled lines of text, each wrapped to
// the view's width below its indentation. It is as tall as its lines (sizeToFitLines) and sits
// in a scroll view; it draws only the lines inside the rectangle asked for.
//
//   auto text = std::make_shared<AdMonitorTextView>(Rect(0, 0, 460, 0));
//   text->setLines(AdMonitorText::lines(report));   // also resizes the view

#include "platform/ui/View.h"
#include "sim/AdMonitorText.h"

#include <memory>
#include <vector>

namespace zindle {

class Font;

class AdMonitorTextView : public View {
public:
    static constexpr float kFontSize = 9;
    static constexpr float kIndentWidth = 12;
    static constexpr float kMargin = 6;

    explicit AdMonitorTextView(const Rect& frame);

    std::string className() const override { return "AdMonitorTextView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    // Lays the lines out at the view's width and makes the view as tall as they are.
    void setLines(std::vector<AdMonitorText::Line> lines);
    const std::vector<AdMonitorText::Line>& lines() const { return lines_; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    const Font& fontFor(const AdMonitorText::Line& line) const;

    std::vector<AdMonitorText::Line> lines_;
    std::vector<Rect> boxes_; // where each line is drawn
    std::shared_ptr<Font> font_;
    std::shared_ptr<Font> boldFont_;
};

} // namespace zindle
