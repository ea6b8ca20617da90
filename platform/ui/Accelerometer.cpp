/*
 * Creates the single shared accelerometer lazily under a lock, and stamps each incoming x, y, z
 * sample with the clock before handing it to the delegate, if one is still alive.
 */
#include "platform/ui/Accelerometer.h"

#include "platform/foundation/Clock.h"

#include <mutex>

namespace zindle {

std::shared_ptr<Accelerometer> Accelerometer::shared() {
    static std::mutex mutex;
    static std::shared_ptr<Accelerometer> instance;
    std::lock_guard lock(mutex);
    if (!instance) {
        instance = std::shared_ptr<Accelerometer>(new Accelerometer());
    }
    return instance;
}

void Accelerometer::accelerate(double x, double y, double z) {
    if (auto d = delegate()) {
        d->accelerometer(*this, Acceleration{x, y, z, Clock::now()});
    }
}

} // namespace zindle
