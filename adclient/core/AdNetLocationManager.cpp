/*
 * Implements the shared location manager. A once-per-run set-up, under its own mutex, fixes the
 * cache file's path, makes the device location manager and clears the denial flag; a separate lock
 * guards the single instance. updateIfAppropriate checks the age of the cached fix and, when it is
 * stale, makes the shared instance the device manager's delegate and starts updates. Reports come
 * back through locationManager, which filters fixes, saves text and date with
 * writeLocationStringToCache, and stops updates on a good enough fix or a denial. locationString
 * and lastUpdated read the file on demand and then serve from members.
 */
#include "adclient/core/AdNetLocationManager.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace zindle {

namespace {

// The cache file holds one short line; anything longer is not ours.
constexpr size_t kMaximumCacheFileSize = 256;

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<AdNetLocationManager>& sharedLocationManagerSlot() {
    static std::shared_ptr<AdNetLocationManager> instance;
    return instance;
}

struct ClassSetUp {
    std::mutex mutex;
    bool done = false;
    std::string locationCachePath;
    std::shared_ptr<LocationManager> systemLocationManager;
    bool canceledByUser = false;
};

ClassSetUp& classSetUp() {
    static ClassSetUp state;
    std::lock_guard lock(state.mutex);
    if (!state.done) {
        const std::string folder =
            FileManager::appendingPath(FileManager::documentsDirectory(), "adnet/location_cache");
        FileManager::createDirectory(folder); // a failure shows later as no cached location
        FileManager::removeTemporaryFiles(folder);
        state.locationCachePath =
            FileManager::appendingPath(folder, AdNetLocationManager::kCacheFileName);
        state.systemLocationManager = LocationManager::create();
        state.canceledByUser = false;
        state.done = true;
    }
    return state;
}

// Accepts only bytes 0x20 to 0x7e, so a file containing a newline or binary data is never used as
// the location.
bool isPrintableAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<AdNetLocationManager> AdNetLocationManager::sharedManager() {
    classSetUp(); // before the first use
    std::lock_guard lock(classLock());
    auto& slot = sharedLocationManagerSlot();
    if (!slot) {
        slot = std::make_shared<AdNetLocationManager>(Token{});
    }
    return slot;
}

std::shared_ptr<AdNetLocationManager> AdNetLocationManager::alloc() {
    classSetUp();
    std::lock_guard lock(classLock());
    auto& slot = sharedLocationManagerSlot();
    if (slot) {
        return nullptr;
    }
    slot = std::make_shared<AdNetLocationManager>(Token{});
    return slot;
}

// Moves the device manager out under the set-up mutex and stops its updates only after both locks
// are released.
void AdNetLocationManager::resetForTesting() {
    std::shared_ptr<LocationManager> system;
    {
        std::lock_guard lock(classLock());
        sharedLocationManagerSlot().reset();
    }
    {
        auto& state = classSetUp();
        std::lock_guard lock(state.mutex);
        system = std::move(state.systemLocationManager);
        state.done = false;
    }
    if (system) {
        system->stopUpdatingLocation();
    }
}

std::string AdNetLocationManager::stringForLocation(const Location& location) {
    char text[128];
    // %f gives six decimals: latitude 52.52 and longitude 13.405 become "52.520000,13.405000".
    std::snprintf(text, sizeof text, "%f,%f", location.latitude, location.longitude);
    return text;
}

std::string AdNetLocationManager::locationCachePath() {
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    return state.locationCachePath;
}

std::shared_ptr<LocationManager> AdNetLocationManager::systemLocationManager() {
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    return state.systemLocationManager;
}

bool AdNetLocationManager::canceledByUser() {
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    return state.canceledByUser;
}

bool AdNetLocationManager::locationServicesEnabled() const {
    return LocationManager::locationServicesEnabled() && !canceledByUser();
}

void AdNetLocationManager::updateIfAppropriate() {
    const auto updated = lastUpdated();
    // A missing date counts as stale. A fix 90000 seconds old exceeds kStaleInterval (86400) and
    // starts updates; one exactly 86400 seconds old does not.
    const bool stale = !updated || -updated->timeIntervalSinceNow() > kStaleInterval;
    if (!locationServicesEnabled() || !stale) {
        return;
    }
    auto system = systemLocationManager();
    // The process instance, not necessarily this object, receives the reports.
    system->setDelegate(sharedManager());
    system->startUpdatingLocation();
}

std::optional<std::string> AdNetLocationManager::locationString() {
    if (!locationString_) {
        // Only a readable file of at most kMaximumCacheFileSize bytes that is printable ASCII is
        // held; otherwise the member stays none and the next call reads the file again.
        auto text = FileManager::readFile(locationCachePath(), kMaximumCacheFileSize);
        if (text && isPrintableAscii(*text)) {
            locationString_ = std::move(*text);
        }
    }
    return locationString_;
}

std::optional<Date> AdNetLocationManager::lastUpdated() {
    if (!lastUpdated_) {
        // When the file has no date this stays none, and the next call asks again.
        lastUpdated_ = FileManager::modificationDate(locationCachePath());
    }
    return lastUpdated_;
}

void AdNetLocationManager::writeLocationStringToCache() {
    if (!locationString_) {
        return;
    }
    const std::string path = locationCachePath();
    // Taken before the write, so the file's date and lastUpdated_ are the same instant.
    const Date now = Date::now();
    if (FileManager::writeFile(path, *locationString_)) {
        // The file's date is the fix's time, on the program's clock (which may be virtual).
        FileManager::setModificationDate(path, now);
    } else {
        // The fix still serves this run from memory; the old file stays.
        Log::line("Could not write the location cache " + path + ": " +
                  FileManager::lastWriteErrorDescription());
    }
    // Set even when the write failed, so updateIfAppropriate sees a fresh fix for the rest of this
    // run.
    lastUpdated_ = now;
}

void AdNetLocationManager::locationManager(LocationManager& manager, const Location& newLocation,
                                           const std::optional<Location>& oldLocation) {
    const double latitude = newLocation.latitude;
    const double longitude = newLocation.longitude;
    // NaN or infinite coordinates are dropped before anything is stored.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        return;
    }
    // For example, (0.0005, -0.0002) lies within 0.001 on both axes and is dropped, while (0.0005,
    // 1.0) is kept.
    if (std::fabs(latitude) <= kNullIslandRadius && std::fabs(longitude) <= kNullIslandRadius) {
        return;
    }
    // A fix whose timestamp is more than a day old is dropped, so an old reading cannot refresh
    // the cache date.
    if (-newLocation.timestamp.timeIntervalSinceNow() > kStaleInterval) {
        return;
    }
    setLocationString(stringForLocation(newLocation));
    writeLocationStringToCache();
    // A fix poorer than 200 m is still stored, and updates continue in search of a better one.
    if (newLocation.horizontalAccuracy <= kGoodEnoughAccuracy) {
        manager.stopUpdatingLocation();
    }
}

void AdNetLocationManager::locationManager(LocationManager& manager, const Error& error) {
    // Only a denial counts; any other error leaves updates running.
    if (error.code() != LocationManager::kErrorDenied) {
        return;
    }
    {
        auto& state = classSetUp();
        std::lock_guard lock(state.mutex);
        // From here on, locationServicesEnabled is false until resetForTesting clears the set-up.
        state.canceledByUser = true;
    }
    manager.stopUpdatingLocation();
}

} // namespace zindle
