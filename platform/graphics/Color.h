/*
 * A plain value type whose members default to 0, so a default Color is transparent black; white(w,
 * a) builds a grey of level w, and == compares all four floats exactly.
 */
#pragma once
// Color: red, green, blue, alpha between 0 and 1.

namespace zindle {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    static Color rgba(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
    static Color white(float w, float a = 1) { return {w, w, w, a}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    bool operator==(const Color&) const = default;
};

} // namespace zindle
