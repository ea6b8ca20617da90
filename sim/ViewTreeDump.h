#pragma once
// ViewTreeDump: the view tree of every visible window as JSON, for scripts and tests.
// Each view lists `class`, `frame` [x, y, w, h] (in its superview), `center`, `alpha`,
// `hidden`, `transform` [a, b, c, d, tx, ty], `tag`, what its class adds (text, font,
// segments, alert buttons, ...) and `subviews`. Values are the model values the code set,
// so an animation in flight shows its end value.
//
//   std::string json = ViewTreeDump::json();   // {"windows":[{...}, ...]}

#include "platform/foundation/Value.h"

#include <string>

namespace zindle {

class View;

class ViewTreeDump {
public:
    static Value describe(const View& view);
    // Every visible window, back to front.
    static Value describeScreen();
    static std::string json();
    static bool write(const std::string& path);
};

} // namespace zindle
