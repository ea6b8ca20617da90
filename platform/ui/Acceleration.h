#pragma once
// Acceleration: one accelerometer sample, in units of g, with its time.

namespace zindle {

struct Acceleration {
    double x = 0, y = 0, z = 0;
    double timestamp = 0;
};

} // namespace zindle
