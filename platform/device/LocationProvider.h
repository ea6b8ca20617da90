#pragma once
// LocationProvider: where a LocationManager's fixes come from. The manager starts the
// provider with a sink and stops it again; the provider hands fixes (or an error) to the sink
// whenever it has them, on the main thread. The manager delivers them to its delegate through
// the run loop, so a provider may call the sink from inside start().

#include "platform/device/Location.h"
#include "platform/foundation/Error.h"

#include <functional>

namespace zindle {

class LocationProvider {
public:
    struct Sink {
        std::function<void(const Location&)> location;
        std::function<void(const Error&)> failure;
    };

    virtual ~LocationProvider() = default;
    virtual void start(Sink sink) = 0;
    virtual void stop() = 0;
};

} // namespace zindle
