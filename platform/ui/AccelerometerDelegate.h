#pragma once
// AccelerometerDelegate: receives the accelerometer's samples.

#include "platform/ui/Acceleration.h"

namespace zindle {

class Accelerometer;

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometer(Accelerometer& accelerometer, const Acceleration& acceleration) = 0;
};

} // namespace zindle
