#pragma once
// ScrollIndicator: the thin dark bar a scroll view shows along an edge while its content
// moves, its length and place telling which part of the content is in view. The scroll view
// places it and keeps it on top; it takes no touches.

#include "platform/ui/View.h"

namespace zindle {

class ScrollIndicator : public View {
public:
    static constexpr float Thickness = 3;
    static constexpr float Inset = 2;
    static constexpr float MinimumLength = 8;

    ScrollIndicator();

    std::string className() const override { return "ScrollIndicator"; }
    void drawRect(Context& context, const Rect& rect) override;

    // Where the bar lies along an axis of the given visible length: the content's length and
    // the offset give its length and place, both kept inside the visible part.
    static void place(float visible, float content, float offset, float& start, float& length);
};

} // namespace zindle
