#pragma once
// TimingFunction: maps the elapsed fraction of an animation to its progress, as a cubic
// Bezier curve from (0,0) to (1,1) with two control points. The named curves are linear,
// ease in, ease out, ease in-out and the default.

#include <memory>
#include <string_view>

namespace zindle {

class TimingFunction {
public:
    TimingFunction(float x1, float y1, float x2, float y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    static std::shared_ptr<const TimingFunction> linear();
    static std::shared_ptr<const TimingFunction> easeIn();
    static std::shared_ptr<const TimingFunction> easeOut();
    static std::shared_ptr<const TimingFunction> easeInEaseOut();
    static std::shared_ptr<const TimingFunction> defaultFunction();
    // "linear", "easeIn", "easeOut", "easeInEaseOut", "default"; nullptr for another name.
    static std::shared_ptr<const TimingFunction> named(std::string_view name);

    // Progress for an elapsed fraction t in [0, 1] (clamped).
    double evaluate(double t) const;

private:
    float x1_, y1_, x2_, y2_;
};

} // namespace zindle
