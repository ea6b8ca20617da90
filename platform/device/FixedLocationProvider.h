#pragma once
// FixedLocationProvider: a device that stands still. Each start reports one fix at the given
// position and accuracy, stamped with the current time. The simulator makes one from
// `--location LAT,LON[,ACCURACY]` (see LocationManager::parseFixedPosition).

#include "platform/device/LocationProvider.h"

namespace zindle {

class FixedLocationProvider : public LocationProvider {
public:
    FixedLocationProvider(double latitude, double longitude, double horizontalAccuracy)
        : latitude_(latitude), longitude_(longitude), accuracy_(horizontalAccuracy) {}

    void start(Sink sink) override;
    void stop() override {}

private:
    double latitude_;
    double longitude_;
    double accuracy_;
};

} // namespace zindle
