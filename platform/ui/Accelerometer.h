#pragma once
// Accelerometer: the single device accelerometer. Samples come from outside (the simulator
// or a test calls accelerate()) and go straight to the delegate; updateInterval is the
// rate the delegate asked for, which a sample source may read.

#include "platform/ui/AccelerometerDelegate.h"

#include <memory>

namespace zindle {

class Accelerometer {
public:
    static std::shared_ptr<Accelerometer> shared();

    double updateInterval() const { return updateInterval_; }
    void setUpdateInterval(double seconds) { updateInterval_ = seconds; }
    std::shared_ptr<AccelerometerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AccelerometerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // One sample, delivered to the delegate at once (dropped when there is none).
    void accelerate(double x, double y, double z);

private:
    Accelerometer() = default;
    double updateInterval_ = 0.1;
    std::weak_ptr<AccelerometerDelegate> delegate_;
};

} // namespace zindle
