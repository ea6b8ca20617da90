#pragma once
// Screen: the display, in points. Its size is configurable: the app runs on 480 x 320
// (landscape); 320 x 480 is the upright phone. The application frame is the screen less the
// status bar when the bar shows.

#include "platform/graphics/Geometry.h"

#include <memory>

namespace zindle {

class Screen {
public:
    static std::shared_ptr<Screen> mainScreen();

    Rect bounds() const { return Rect(0, 0, size_.width, size_.height); }
    Rect applicationFrame() const;
    void setSize(Size size) { size_ = size; }
    float scale() const { return 1; }

private:
    Screen() = default;
    Size size_{480, 320};
};

} // namespace zindle
