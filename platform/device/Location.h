#pragma once
// Location: one position fix as a location provider reports it: latitude and longitude in
// degrees, the horizontal accuracy in metres (smaller is better; negative means invalid), and
// the instant the fix was taken.

#include "platform/foundation/Date.h"

namespace zindle {

struct Location {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;
    Date timestamp;

    bool operator==(const Location& o) const {
        return latitude == o.latitude && longitude == o.longitude &&
               horizontalAccuracy == o.horizontalAccuracy && timestamp == o.timestamp;
    }
};

} // namespace zindle
