#pragma once
// InputPath: the one way input enters the app from the simulator: the window, the script
// runner and a replayed session all call it. Each input goes to Application (hit testing,
// accelerometer, first responder, alerts) or the inspector, and is told to the session being
// recorded, if any, as an event at its time on the app's clock.
//
//   InputPath::touches(TouchPhase::Began, {{240, 296}});
//   InputPath::accelerometer(1, 1, 0.1); // a shake

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

#include <string>
#include <vector>

namespace zindle {

class InputPath {
public:
    static void touches(TouchPhase phase, const std::vector<Point>& points);
    static void accelerometer(double x, double y, double z);
    // False when no alert with that button is on screen.
    static bool alertButton(int index);
    static void typeText(const std::string& text);
    static void returnKey();
    static void deleteKey();
    // "show", "hide" or "toggle": the ad inspector over the app.
    static void inspector(const std::string& action);

    // Replays a recorded input event (as recorded by the calls above). False when the event
    // is not one, or it cannot be carried out (no such alert button).
    static bool replay(const Value& event);
};

} // namespace zindle
