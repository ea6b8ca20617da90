#pragma once
// AdNetLocationManager: a coarse, cached location of the device for ad requests. The last
// position is kept as the text "%f,%f" (latitude, longitude) in the documents folder's
// "adnet/location_cache/location.txt"; the file's modification date is the time of that fix.
// updateIfAppropriate() starts the device's location service when that cache is more than a
// day old and location services are on; fixes then refresh the cache, and a fix of 200 m or
// better (or a denial by the user) ends the updating. One instance per process:
//
//   auto locations = AdNetLocationManager::sharedManager();
//   if (locations->locationServicesEnabled()) {
//       locations->updateIfAppropriate();
//       auto coordinate = locations->locationString();   // "52.520000,13.405000" or none
//   }

#include "platform/device/LocationManager.h"
#include "platform/foundation/Date.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetLocationManager : public LocationManagerDelegate,
                             public std::enable_shared_from_this<AdNetLocationManager> {
    struct Token {};

public:
    static constexpr double kStaleInterval = 86400;
    static constexpr double kGoodEnoughAccuracy = 200.0;
    // A fix this close to 0,0 in both coordinates counts as no position.
    static constexpr double kNullIslandRadius = 0.001;
    static constexpr const char* kCacheFileName = "location.txt";

    static std::shared_ptr<AdNetLocationManager> sharedManager();
    // The first allocation makes the instance; every later one yields nullptr.
    static std::shared_ptr<AdNetLocationManager> alloc();
    explicit AdNetLocationManager(Token) {}

    // "%f,%f" of the location's latitude and longitude.
    static std::string stringForLocation(const Location& location);

    // Process-wide state, made when the class is first used.
    static std::string locationCachePath();
    static std::shared_ptr<LocationManager> systemLocationManager();
    static bool canceledByUser();

    // The device reports services on and the user has not denied access during this run.
    bool locationServicesEnabled() const;
    // Starts an update when services are enabled and the cached fix is missing or more
    // than a day old; otherwise does nothing.
    void updateIfAppropriate();

    // The cached text; read from the cache file when none is held yet.
    std::optional<std::string> locationString();
    // The time of the cached fix; the cache file's modification date when none is held yet.
    std::optional<Date> lastUpdated();
    void setLocationString(std::optional<std::string> text) { locationString_ = std::move(text); }
    void setLastUpdated(std::optional<Date> date) { lastUpdated_ = date; }
    // Writes locationString to the cache file (atomically), then sets lastUpdated to now.
    void writeLocationStringToCache();

    // The device location service's reports.
    void locationManager(LocationManager& manager, const Location& newLocation,
                         const std::optional<Location>& oldLocation);
    void locationManager(LocationManager& manager, const Error& error);
    void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                             const std::optional<Location>& oldLocation) override {
        locationManager(manager, newLocation, oldLocation);
    }
    void didFailWithError(LocationManager& manager, const Error& error) override {
        locationManager(manager, error);
    }

    // Forgets the instance and the class set-up (cache path, device location manager,
    // denial), so the next use starts afresh in the current documents folder (tests only).
    static void resetForTesting();

private:
    std::optional<Date> lastUpdated_;
    std::optional<std::string> locationString_;
};

} // namespace zindle
