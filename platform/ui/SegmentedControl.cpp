/*
 * Draws and runs a row of equal-width segments over a list of titles, with at most one selected
 * index. Segment widths come from the current bounds at hit-test and draw time, so resizing needs
 * no bookkeeping. Touches arrive through beginTracking, which selects and sends ValueChanged. The
 * insert and remove methods shift selected_ so it keeps naming the same title.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/ControlDrawing.h"

#include <cmath>

namespace zindle {

SegmentedControl::SegmentedControl(std::vector<std::string> items)
    : Control(Rect(0, 0, 60.f * std::max<size_t>(items.size(), 1), 44)), titles_(std::move(items)),
      font_(Font::boldSystemFontOfSize(13)) {
    // Not opaque: the rounded corners leave the frame's corners unpainted.
    setOpaque(false);
}

void SegmentedControl::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    Control::describe(properties);
    std::vector<Value> segments;
    for (const auto& t : titles_) {
        segments.push_back(Value::string(t));
    }
    properties.emplace_back("segments", Value::array(segments));
    properties.emplace_back("selectedSegment", Value::integer(selected_));
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
    return index >= 0 && index < numberOfSegments() ? titles_[index] : std::string();
}

void SegmentedControl::setTitle(std::string title, int index) {
    if (index >= 0 && index < numberOfSegments()) {
        titles_[index] = std::move(title);
        setNeedsDisplay();
    }
}

void SegmentedControl::insertSegmentWithTitle(std::string title, int index) {
    // Out-of-range indexes are clamped, so -3 inserts at the front and a large index appends.
    index = std::clamp(index, 0, numberOfSegments());
    titles_.insert(titles_.begin() + index, std::move(title));
    // Example: with segment 1 selected, an insert at 1 moves the selection to 2. NoSegment (-1) is
    // below every clamped index and never shifts.
    if (selected_ >= index) {
        ++selected_;
    }
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(int index) {
    if (index < 0 || index >= numberOfSegments()) {
        return;
    }
    titles_.erase(titles_.begin() + index);
    // Removing the selected segment clears the selection; later selections move down by one.
    if (selected_ == index) {
        selected_ = NoSegment;
    } else if (selected_ > index) {
        --selected_;
    }
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    titles_.clear();
    selected_ = NoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    selected_ = index >= 0 && index < numberOfSegments() ? index : NoSegment;
    setNeedsDisplay();
}

int SegmentedControl::segmentAtPoint(Point point) const {
    const Rect b = bounds();
    if (titles_.empty() || !b.contains(point)) {
        return NoSegment;
    }
    const float width = b.width() / numberOfSegments();
    // Example: 180 points and 3 segments give 60 each; x = 125 gives 2.08, truncated to 2. The
    // clamp keeps a point on the right edge from yielding index n.
    const int index = static_cast<int>((point.x - b.x()) / width);
    return std::clamp(index, 0, numberOfSegments() - 1);
}

void SegmentedControl::beginTracking(Point point) {
    const int index = segmentAtPoint(point);
    if (index == NoSegment) {
        return;
    }
    // A momentary control reports every touch on a segment but never changes selected_.
    if (momentary_) {
        sendActionsForControlEvents(ControlEventValueChanged);
        return;
    }
    // Touching the already selected segment sends nothing.
    if (index != selected_) {
        selected_ = index;
        setNeedsDisplay();
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

void SegmentedControl::drawRect(Context& context, const Rect&) {
    const Rect b = bounds().insetBy(0.5f, 0.5f);
    const int n = numberOfSegments();
    ControlDrawing::fillRoundedRect(context, b, 6, Color::whiteColor());
    if (n == 0) {
        ControlDrawing::strokeRoundedRect(context, bounds(), 6, ControlDrawing::tint());
        return;
    }
    const float width = b.width() / n;
    for (int i = 0; i < n; ++i) {
        const Rect segment(b.x() + width * i, b.y(), width, b.height());
        const bool on = i == selected_;
        if (on) {
            context.saveGState();
            context.beginPath();
            // The fill is clipped to the rounded outline so the end segments keep round corners.
            ControlDrawing::addRoundedRect(context, b, 6);
            context.clip();
            context.setFillColor(ControlDrawing::tint());
            context.fillRect(segment);
            context.restoreGState();
        }
        if (i > 0) {
            context.setFillColor(ControlDrawing::tint());
            // A 1-point divider centred on each boundary, skipped before the first segment.
            context.fillRect(Rect(segment.x() - 0.5f, b.y(), 1, b.height()));
        }
        if (font_ && !titles_[i].empty()) {
            const float lineHeight = std::ceil(font_->lineHeight());
            context.setFillColor(on ? Color::whiteColor() : ControlDrawing::tint());
            context.drawTextInRect(titles_[i], *font_,
                                   Rect(segment.x() + 4,
                                        segment.y() + std::floor((b.height() - lineHeight) / 2),
                                        segment.width() - 8, lineHeight),
                                   TextAlignment::Center);
        }
    }
    // The outline is drawn last so it lies over the segment fills.
    ControlDrawing::strokeRoundedRect(context, bounds(), 6, ControlDrawing::tint());
}

} // namespace zindle
