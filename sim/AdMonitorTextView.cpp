/*
 * Lays styled lines out once, in setLines, as one box per line, and draws from those boxes. Each
 * line's box is indented, wraps to the view's width, is at least one font line tall, and is
 * stacked under the previous one. The view then resizes to the total height so a scroll view can
 * scroll it. Drawing skips every box outside the part the enclosing view shows.
 */
#include "sim/AdMonitorTextView.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <algorithm>

namespace zindle {

namespace {
// A line longer than this is cut before it is measured: a huge answer body shows its start.
constexpr size_t kMaximumLineBytes = 4096;
} // namespace

AdMonitorTextView::AdMonitorTextView(const Rect& frame)
    : View(frame), font_(Font::systemFontOfSize(kFontSize)),
      boldFont_(Font::boldSystemFontOfSize(kFontSize)) {
    setOpaque(false);
    setBackgroundColor(Color::clear());
}

void AdMonitorTextView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("lineCount", Value::integer(int64_t(lines_.size())));
}

const Font& AdMonitorTextView::fontFor(const AdMonitorText::Line& line) const {
    return line.bold ? *boldFont_ : *font_;
}

void AdMonitorTextView::setLines(std::vector<AdMonitorText::Line> lines) {
    lines_ = std::move(lines);
    boxes_.clear();
    boxes_.reserve(lines_.size());
    const float width = frame().width();
    float y = kMargin;
    for (auto& line : lines_) {
        // Very long lines are cut before measuring, so one huge body does not cost a huge layout.
        if (line.text.size() > kMaximumLineBytes) {
            line.text.resize(kMaximumLineBytes);
            line.text += "...";
        }
        // For example, indent 2 gives x = 6 + 12·2 = 30, and at width 460 the line width is 460 −
        // 30 − 6 = 424. A negative indent counts as 0, and the width never drops below 40.
        const float x = kMargin + kIndentWidth * float(std::max(0, line.indent));
        const float lineWidth = std::max(40.0f, width - x - kMargin);
        const Font& font = fontFor(line);
        // An empty line still takes one line height, which is how blank separators make space.
        Size size = line.text.empty()
                        ? Size{0, font.lineHeight()}
                        : TextLayout::sizeConstrained(line.text, font, {lineWidth, 100000});
        size.height = std::max(size.height, font.lineHeight());
        boxes_.push_back(Rect(x, y, lineWidth, size.height));
        y += size.height;
    }
    Rect f = frame();
    // Keeps the origin and width and changes only the height, to the last line's bottom plus the
    // bottom margin.
    setFrame(Rect(f.x(), f.y(), f.width(), y + kMargin));
    setNeedsDisplay();
}

void AdMonitorTextView::drawRect(Context& context, const Rect& rect) {
    // Only what the scroll view shows is drawn: the content may be thousands of lines tall.
    Rect visible = rect;
    // With a superview, the visible area is the superview's bounds in this view's coordinates, not
    // just the dirty rect.
    if (auto scroller = superview()) {
        visible = convertRectFromView(scroller->bounds(), scroller.get());
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Rect& box = boxes_[i];
        // The boxes are in line order, but every line is still tested; empty lines are never
        // drawn.
        if (box.maxY() < visible.minY() || box.minY() > visible.maxY() || lines_[i].text.empty()) {
            continue;
        }
        context.setFillColor(lines_[i].color);
        context.drawTextInRect(lines_[i].text, fontFor(lines_[i]), box);
    }
}

} // namespace zindle
