/*
 * Cubic Bezier easing. The named curves are function-local statics, built once and then shared by
 * every caller. evaluate finds the curve parameter whose x equals the elapsed fraction and returns
 * the y value there.
 */
#include "platform/ui/TimingFunction.h"

#include <cmath>

namespace zindle {

std::shared_ptr<const TimingFunction> TimingFunction::linear() {
    static const auto f = std::make_shared<const TimingFunction>(0.f, 0.f, 1.f, 1.f);
    return f;
}

std::shared_ptr<const TimingFunction> TimingFunction::easeIn() {
    static const auto f = std::make_shared<const TimingFunction>(0.42f, 0.f, 1.f, 1.f);
    return f;
}

std::shared_ptr<const TimingFunction> TimingFunction::easeOut() {
    static const auto f = std::make_shared<const TimingFunction>(0.f, 0.f, 0.58f, 1.f);
    return f;
}

std::shared_ptr<const TimingFunction> TimingFunction::easeInEaseOut() {
    static const auto f = std::make_shared<const TimingFunction>(0.42f, 0.f, 0.58f, 1.f);
    return f;
}

std::shared_ptr<const TimingFunction> TimingFunction::defaultFunction() {
    static const auto f = std::make_shared<const TimingFunction>(0.25f, 0.1f, 0.25f, 1.f);
    return f;
}

std::shared_ptr<const TimingFunction> TimingFunction::named(std::string_view name) {
    if (name == "linear") {
        return linear();
    }
    if (name == "easeIn") {
        return easeIn();
    }
    if (name == "easeOut") {
        return easeOut();
    }
    if (name == "easeInEaseOut") {
        return easeInEaseOut();
    }
    if (name == "default") {
        return defaultFunction();
    }
    return nullptr;
}

namespace {

// One coordinate of a cubic Bezier whose end values are 0 and 1.
double bezier(double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

// The derivative of bezier with respect to s, used by the Newton steps.
double bezierSlope(double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

} // namespace

double TimingFunction::evaluate(double t) const {
    // Written as !(t > 0), so that NaN and negative fractions both give 0.
    if (!(t > 0)) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    // Control points on the diagonal make x(s) equal y(s), so progress equals t; this covers
    // linear.
    if (x1_ == y1_ && x2_ == y2_) {
        return t;
    }
    // Solve x(s) = t for the curve parameter s: Newton steps, bisection as the fallback.
    double s = t;
    // For example, easeInEaseOut at t = 0.5 gives x(0.5) = 0.1575 + 0.2175 + 0.125 = 0.5 on the
    // first step, so it returns y(0.5) = 0.5.
    for (int i = 0; i < 8; ++i) {
        double err = bezier(x1_, x2_, s) - t;
        if (std::fabs(err) < 1e-7) {
            return bezier(y1_, y2_, s);
        }
        double slope = bezierSlope(x1_, x2_, s);
        if (std::fabs(slope) < 1e-6) {
            break;
        }
        s -= err / slope;
    }
    double lo = 0, hi = 1;
    s = t;
    // Reached when eight Newton steps do not converge or the slope goes flat. Sixty halvings of
    // [0, 1] narrow s far below the 1e-7 tolerance.
    for (int i = 0; i < 60; ++i) {
        double x = bezier(x1_, x2_, s);
        if (std::fabs(x - t) < 1e-7) {
            break;
        }
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(y1_, y2_, s);
}

} // namespace zindle
