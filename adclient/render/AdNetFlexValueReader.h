#pragma once
// AdNetFlexValueReader: the readers of single flex ad markup values: rectangles, points,
// sizes, colours, 2-D and 3-D transforms (arrays of numbers), floats, integers and booleans
// (numbers or strings), timing functions and fill modes (short string codes), and animation
// values of a type code. Every reader takes the raw markup value (none when the key is
// missing) and a default, and never fails: whatever it cannot read gives the default, whole.
//
//   Rect frame = AdNetFlexValueReader::rectWithValue(description["f"], Rect());
//   float delay = AdNetFlexValueReader::floatWithValue(description["d"], 0.0f);
//
// Markup comes from outside, so numbers are made safe before they reach geometry, drawing or
// integer conversions: a NaN counts as unreadable, and infinities and magnitudes beyond
// kNumberLimit are saturated to +-kNumberLimit (floats) or to the integer range (integers).

#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/TimingFunction.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace zindle {

class AdNetFlexValueReader {
public:
    AdNetFlexValueReader() = delete;

    // The largest magnitude a float read from markup may have. Far beyond any sensible
    // coordinate, duration or scale, yet small enough that sums and products of a few such
    // numbers stay finite in single precision.
    static constexpr float kNumberLimit = 1.0e9f;

    // Arrays of 4, 2, 2, 4, 6 and 16 numbers (or strings with a numeric beginning); extra
    // elements are ignored; anything short or unreadable gives the default.
    static Rect rectWithValue(const Value& value, Rect defaultValue);
    static Point pointWithValue(const Value& value, Point defaultValue);
    static Size sizeWithValue(const Value& value, Size defaultValue);
    // Red, green, blue, alpha, passed on unchanged. The default may be no colour.
    static std::optional<Color> colorWithValue(const Value& value,
                                               std::optional<Color> defaultValue);
    // a, b, c, d, tx, ty.
    static AffineTransform affineTransformWithValue(const Value& value,
                                                    AffineTransform defaultValue);
    // m11 ... m44, row by row.
    static Transform3D transform3DWithValue(const Value& value, Transform3D defaultValue);

    // A number, or the decimal number at the start of a string as DecimalNumber reads it (0
    // when there is none).
    static float floatWithValue(const Value& value, float defaultValue);
    // A number without its fraction, or the decimal integer at the start of a string (0 when
    // there is none); saturated to the range of the result.
    static int64_t integerWithValue(const Value& value, int64_t defaultValue);
    // A non-zero number; a string whose first character after white space, sign and leading
    // zeros is "Y", "y", "T", "t" or 1 to 9.
    static bool boolWithValue(const Value& value, bool defaultValue);

    // Codes "l" linear, "i" ease in, "o" ease out, "io" ease in and out. Anything else gives
    // the function of the default code (linear when that is no code either); never null.
    static std::shared_ptr<const TimingFunction>
    timingFunctionWithValue(const Value& value, std::string_view defaultValue);
    // Codes "r" removed, "f" forwards, "b" backwards, "fb" both. Anything else gives the fill
    // mode of the default code (removed when that is no code either).
    static FillMode fillModeWithValue(const Value& value, std::string_view defaultValue);

    // Gives the default animation value of a value-type code.
    using DefaultValueProvider = AnimationValue (*)(std::string_view valueType);

    // Reads a value of a value-type code: "F" float, "R" rectangle, "P" point, "S" size, "AT"
    // affine transform, "T3" 3-D transform, with the provider's default of that type. Any
    // other code gives no value (an empty AnimationValue). A provider that is missing or
    // answers with another kind counts as the kind's zero (identity for transforms).
    static AnimationValue valueOfType(std::string_view valueType, const Value& value,
                                      DefaultValueProvider defaultValueProvider);
    // The defaults of animations' "from" and "to" values: "F" 0.0 and 1.0; zero rectangles,
    // points and sizes and identity transforms for both; no value for another code.
    static AnimationValue defaultAnimationFromValueWithValueType(std::string_view valueType);
    static AnimationValue defaultAnimationToValueWithValueType(std::string_view valueType);
};

} // namespace zindle
