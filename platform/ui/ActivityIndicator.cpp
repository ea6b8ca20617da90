/*
 * Draws a twelve-spoke spinner whose brightest spoke steps round once per second, counted from
 * startAnimating, with the spokes behind it fading. The view is square: 37 points for WhiteLarge
 * and 20 for the other styles. startAnimating, stopAnimating and setHidesWhenStopped keep the
 * hidden state in step with the animating flag. drawRect reads the clock on every call, so the
 * spinner moves only when it is redrawn.
 */
#include "platform/ui/ActivityIndicator.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"

#include <cmath>
#include <numbers>

namespace zindle {

namespace {

float sideFor(ActivityIndicatorStyle style) {
    return style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
}

constexpr int Spokes = 12;

} // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View(Rect(0, 0, sideFor(style), sideFor(style))), style_(style) {
    // The spinner starts stopped, and hidesWhenStopped defaults to true, so it begins hidden and
    // takes no touches.
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicator::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("style", Value::integer(static_cast<int>(style_)));
    properties.emplace_back("animating", Value::boolean(animating_));
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    style_ = style;
    // The center is saved first so a size change resizes around the same point.
    const Point c = center();
    const float side = sideFor(style);
    setBounds(Rect(0, 0, side, side));
    setCenter(c);
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
    // A repeated start keeps the original start time, so the phase does not jump.
    if (animating_) {
        return;
    }
    animating_ = true;
    startTime_ = Clock::now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) {
        setHidden(true);
    }
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // The spinner is hidden only when hiding is asked for and it is stopped; passing false shows a
    // stopped spinner.
    setHidden(hides && !animating_);
}

int ActivityIndicator::leadingSpokeAt(double time) const {
    if (!animating_) {
        return 0;
    }
    // Negative elapsed time is clamped to 0. Example: 2.3 s after start gives 0.3 of a turn, 3.6
    // spokes, so spoke 3 leads. The modulo keeps the index below 12.
    const double turns = std::fmod(std::max(0.0, time - startTime_), 1.0);
    return static_cast<int>(turns * Spokes) % Spokes;
}

void ActivityIndicator::drawRect(Context& context, const Rect&) {
    const Rect b = bounds();
    const float radius = std::min(b.width(), b.height()) / 2;
    const Color base =
        style_ == ActivityIndicatorStyle::Gray ? Color::white(0.45f) : Color::whiteColor();
    const int lead = leadingSpokeAt(Clock::now());
    context.setLineWidth(radius * 0.22f);
    for (int i = 0; i < Spokes; ++i) {
        // Spokes trail the leading one, fading behind it.
        const int behind = (lead - i + Spokes) % Spokes;
        // The leading spoke gets alpha 1 and the spoke furthest behind gets 0.3. Example: lead 3,
        // i 1 gives 2 behind, so alpha is about 0.87.
        const float alpha = 1.f - 0.7f * behind / (Spokes - 1);
        // Subtracting pi/2 puts spoke 0 at -90 degrees, on the vertical axis toward smaller y.
        const double angle = 2 * std::numbers::pi * i / Spokes - std::numbers::pi / 2;
        const float cs = static_cast<float>(std::cos(angle));
        const float sn = static_cast<float>(std::sin(angle));
        context.beginPath();
        // Each spoke runs from 45% to 90% of the radius, leaving the middle empty.
        context.moveToPoint(b.midX() + cs * radius * 0.45f, b.midY() + sn * radius * 0.45f);
        context.addLineToPoint(b.midX() + cs * radius * 0.9f, b.midY() + sn * radius * 0.9f);
        context.setStrokeColor(base.withAlpha(base.a * alpha));
        context.strokePath();
    }
}

} // namespace zindle
