#pragma once
// LocationManagerDelegate: receives a LocationManager's fixes and failures, on the main
// thread through the run loop. Both operations do nothing unless overridden.

#include "platform/device/Location.h"
#include "platform/foundation/Error.h"

#include <optional>

namespace zindle {

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // A new fix; oldLocation is the fix delivered before it, if any.
    virtual void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                     const std::optional<Location>& oldLocation) {}
    virtual void didFailWithError(LocationManager& manager, const Error& error) {}
};

} // namespace zindle
