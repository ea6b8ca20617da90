/*
 * Implements a transparent dot control whose page count and current page are clamped on every set.
 * Dot positions are computed in double, and only visible dots are drawn. endTracking turns a tap
 * inside the control into a page step and sends ValueChanged.
 */
#include "platform/ui/PageControl.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zindle {

PageControl::PageControl(const Rect& frame) : Control(frame) {
    // Not opaque, so the content behind shows between the dots.
    setOpaque(false);
}

void PageControl::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    Control::describe(properties);
    properties.emplace_back("numberOfPages", Value::integer(numberOfPages_));
    properties.emplace_back("currentPage", Value::integer(currentPage_));
    properties.emplace_back("hidesForSinglePage", Value::boolean(hidesForSinglePage_));
    properties.emplace_back("showsDots", Value::boolean(showsDots()));
}

void PageControl::setNumberOfPages(int count) {
    numberOfPages_ = std::max(0, count);
    // The current page is pulled back into range. With zero pages it becomes 0.
    currentPage_ = std::clamp(currentPage_, 0, std::max(0, numberOfPages_ - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    currentPage_ = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

bool PageControl::showsDots() const {
    return numberOfPages_ > 1 || (numberOfPages_ == 1 && !hidesForSinglePage_);
}

Size PageControl::sizeForNumberOfPages(int count) const {
    // For 3 pages this is 48 wide: three 16-point steps, including the 10-point gap after the last
    // dot.
    return {DotStep * static_cast<float>(std::max(0, count)), PreferredHeight};
}

double PageControl::dotX(int page) const {
    // The row is centred; in double, so the dots near the bounds stay exact however many
    // pages there are.
    const double total = double(numberOfPages_) * DotStep - (DotStep - DotDiameter);
    return bounds().midX() - total / 2 + double(page) * DotStep;
}

Rect PageControl::rectForDot(int page) const {
    const Rect b = bounds();
    return Rect(static_cast<float>(dotX(page)), std::round(b.midY() - DotDiameter / 2), DotDiameter,
                DotDiameter);
}

std::shared_ptr<View> PageControl::hitTest(Point point, const Event* event) {
    // While the dots are hidden, touches pass through to the views below.
    if (!showsDots()) {
        return nullptr;
    }
    return Control::hitTest(point, event);
}

void PageControl::drawRect(Context& context, const Rect&) {
    if (!showsDots()) {
        return;
    }
    const Rect b = bounds();
    // Only the dots that fall inside the bounds are drawn, however many pages there are.
    const double firstX = dotX(0);
    // The first index is computed directly, so dots left of the bounds are never visited. floor
    // keeps a partly visible dot.
    const int first = static_cast<int>(
        std::clamp(std::floor((b.minX() - firstX) / DotStep), 0.0, double(numberOfPages_)));
    for (int page = first; page < numberOfPages_; ++page) {
        const Rect dot = rectForDot(page);
        // Dots only move right as the index grows, so the first one past the right edge ends the
        // loop.
        if (dot.minX() > b.maxX()) {
            break;
        }
        const Color white = Color::whiteColor();
        context.setFillColor(page == currentPage_ ? white : white.withAlpha(OtherDotAlpha));
        context.beginPath();
        context.addArc(dot.midX(), dot.midY(), DotDiameter / 2, 0,
                       static_cast<float>(2 * std::numbers::pi), 0);
        context.closePath();
        context.fillPath();
    }
}

void PageControl::endTracking(Point point, bool inside) {
    if (!inside || !showsDots()) {
        return;
    }
    // The half that was tapped picks the direction. At the first or last page a tap outward does
    // nothing and sends no action.
    const int next = point.x < bounds().midX() ? currentPage_ - 1 : currentPage_ + 1;
    if (next < 0 || next >= numberOfPages_) {
        return;
    }
    currentPage_ = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

} // namespace zindle
