#pragma once
// LocationManager: the device's position service. A manager, once started, reports fixes from
// a LocationProvider to its delegate through the main run loop until it is stopped; nothing
// is reported after stopUpdatingLocation(). Which provider feeds it, whether location services
// are on and whether the user denied access are device settings, set once for the process
// (by the simulator's command line or by tests):
//
//   LocationManager::setDefaultProvider(std::make_shared<FixedLocationProvider>(52.5, 13.4, 10));
//   auto manager = LocationManager::create();
//   manager->setDelegate(self);
//   manager->startUpdatingLocation();
//
// With access denied (or services off) a start reports the error kErrorDenied in
// kErrorDomain instead of fixes. Without any provider nothing is ever reported.

#include "platform/device/Location.h"
#include "platform/device/LocationManagerDelegate.h"
#include "platform/device/LocationProvider.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace zindle {

class LocationManager : public std::enable_shared_from_this<LocationManager> {
    struct Token {};

public:
    static constexpr const char* kErrorDomain = "kCLErrorDomain";
    static constexpr long kErrorLocationUnknown = 0;
    static constexpr long kErrorDenied = 1;
    // Desired accuracy values (metres); "best" is the platform's default.
    static constexpr double kAccuracyBest = -1;
    static constexpr double kAccuracyHundredMeters = 100;
    static constexpr double kAccuracyKilometer = 1000;
    // Accuracy of a `--location` fix that names none.
    static constexpr double kDefaultFixedAccuracy = 10;

    static std::shared_ptr<LocationManager> create();
    explicit LocationManager(Token) {}
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Device settings, process-wide and thread-safe.
    static void setDefaultProvider(std::shared_ptr<LocationProvider> provider);
    static std::shared_ptr<LocationProvider> defaultProvider();
    static void setLocationServicesEnabled(bool enabled);
    static bool locationServicesEnabled();
    static void setAccessDenied(bool denied);
    static bool accessDenied();
    // Back to the start-up settings: no provider, services on, access not denied (tests).
    static void resetDeviceSettingsForTesting();

    // "LAT,LON" or "LAT,LON,ACCURACY" in degrees and metres, as given to `--location`.
    // None for anything else: missing or extra fields, trailing text, non-finite numbers,
    // a latitude outside [-90, 90], a longitude outside [-180, 180], a negative accuracy.
    // The timestamp of the answer is left at 0; a provider stamps its fixes.
    static std::optional<Location> parseFixedPosition(std::string_view text);

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }

    // A provider of this manager's own, replacing the default one (none: use the default).
    void setProvider(std::shared_ptr<LocationProvider> provider) {
        provider_ = std::move(provider);
    }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }
    // The most recent fix delivered to the delegate.
    const std::optional<Location>& location() const { return location_; }

private:
    void deliverLocation(uint64_t run, const Location& fix);
    void deliverFailure(uint64_t run, const Error& error);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    std::shared_ptr<LocationProvider> provider_;
    std::shared_ptr<LocationProvider> running_;
    double desiredAccuracy_ = kAccuracyBest;
    bool updating_ = false;
    uint64_t run_ = 0;
    std::optional<Location> location_;
};

} // namespace zindle
