/*
 * A non-interactive view drawn as a translucent black bar with round ends, plus the per-axis
 * arithmetic a scroll view uses to size and place it.
 */
#include "platform/ui/ScrollIndicator.h"

#include "platform/ui/ControlDrawing.h"

#include <algorithm>
#include <cmath>

namespace zindle {

ScrollIndicator::ScrollIndicator() : View(Rect(0, 0, Thickness, Thickness)) {
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void ScrollIndicator::drawRect(Context& context, const Rect&) {
    const Rect b = bounds();
    // The radius is half the shorter side, so the ends are fully round.
    ControlDrawing::fillRoundedRect(context, b, std::min(b.width(), b.height()) / 2,
                                    Color::rgba(0, 0, 0, 0.5f));
}

void ScrollIndicator::place(float visible, float content, float offset, float& start,
                            float& length) {
    const float track = std::max(0.f, visible - 2 * Inset);
    // With no content or no visible length, the bar fills the whole track.
    if (!(content > 0) || !(visible > 0)) {
        start = Inset;
        length = track;
        return;
    }
    // The length is proportional to the visible fraction but at least MinimumLength unless the
    // track is shorter: visible 320 and content 960 give track 316 and length about 105.3.
    length = std::clamp(track * visible / content, std::min(MinimumLength, track), track);
    const float range = content - visible;
    // Beyond the ends the bar shrinks by the overshoot, as the content bounces.
    float overshoot = 0;
    if (offset < 0) {
        overshoot = -offset;
    } else if (range > 0 && offset > range) {
        overshoot = offset - range;
    }
    length = std::max(std::min(MinimumLength, track), length - overshoot);
    // Continuing that example, offset 320 over range 640 gives fraction 0.5 and start 2 + (316 -
    // 105.3) / 2, about 107.3.
    const float fraction = range > 0 ? std::clamp(offset / range, 0.f, 1.f) : 0.f;
    start = Inset + (track - length) * fraction;
}

} // namespace zindle
