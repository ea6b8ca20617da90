#pragma once
// BarStyle: the look of a navigation bar or toolbar and of the buttons on it. Default is the
// blue-grey gradient; Black the dark one. A bar's tint colour, when set, replaces the style's
// colour.

namespace zindle {

enum class BarStyle { Default = 0, Black = 1 };

} // namespace zindle
