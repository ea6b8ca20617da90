/*
 * Keeps the process-wide location settings behind one mutex, parses fixed positions, and runs each
 * manager's updates. Start picks a provider and wraps its callbacks so they post to the main run
 * loop, tagged with a run number. Delivery drops anything from a stopped or earlier run, then
 * records the fix and tells the delegate. updating_, run_ and running_ are read and written
 * without a lock, while the shared settings are locked.
 */
#include "platform/device/LocationManager.h"

#include "platform/foundation/RunLoop.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace zindle {

namespace {

// Shared by every manager: a provider set here serves any manager without its own, and the two
// flags gate every start.
struct DeviceSettings {
    std::mutex mutex;
    std::shared_ptr<LocationProvider> provider;
    bool servicesEnabled = true;
    bool denied = false;
};

DeviceSettings& settings() {
    static DeviceSettings instance;
    return instance;
}

// Accepts only a whole finite decimal: " +52.5 " gives 52.5, while "52.5x", "" and "inf" give
// none.
std::optional<double> parseNumber(std::string_view text) {
    // Leading and trailing blanks around a field are tolerated ("52.5, 13.4").
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::shared_ptr<LocationManager> LocationManager::create() {
    return std::make_shared<LocationManager>(Token{});
}

LocationManager::~LocationManager() {
    // A destroyed manager leaves no provider running on its behalf.
    if (running_) {
        running_->stop();
    }
}

void LocationManager::setDefaultProvider(std::shared_ptr<LocationProvider> provider) {
    std::lock_guard lock(settings().mutex);
    settings().provider = std::move(provider);
}

std::shared_ptr<LocationProvider> LocationManager::defaultProvider() {
    std::lock_guard lock(settings().mutex);
    return settings().provider;
}

void LocationManager::setLocationServicesEnabled(bool enabled) {
    std::lock_guard lock(settings().mutex);
    settings().servicesEnabled = enabled;
}

bool LocationManager::locationServicesEnabled() {
    std::lock_guard lock(settings().mutex);
    return settings().servicesEnabled;
}

void LocationManager::setAccessDenied(bool denied) {
    std::lock_guard lock(settings().mutex);
    settings().denied = denied;
}

bool LocationManager::accessDenied() {
    std::lock_guard lock(settings().mutex);
    return settings().denied;
}

void LocationManager::resetDeviceSettingsForTesting() {
    std::lock_guard lock(settings().mutex);
    settings().provider.reset();
    settings().servicesEnabled = true;
    settings().denied = false;
}

std::optional<Location> LocationManager::parseFixedPosition(std::string_view text) {
    // "52.5, 13.4" splits into "52.5" and " 13.4"; a trailing comma adds an empty field, which
    // then fails to parse.
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        fields.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // A single number, or four or more, cannot be a position.
    if (fields.size() < 2 || fields.size() > 3) {
        return std::nullopt;
    }
    auto latitude = parseNumber(fields[0]);
    auto longitude = parseNumber(fields[1]);
    // Without a third field, the accuracy is kDefaultFixedAccuracy.
    std::optional<double> accuracy = kDefaultFixedAccuracy;
    if (fields.size() == 3) {
        accuracy = parseNumber(fields[2]);
    }
    if (!latitude || !longitude || !accuracy || std::fabs(*latitude) > 90 ||
        std::fabs(*longitude) > 180 || *accuracy < 0) {
        return std::nullopt;
    }
    // The timestamp is left at zero; FixedLocationProvider stamps each reported fix with the
    // current time.
    return Location{*latitude, *longitude, *accuracy, Date(0)};
}

void LocationManager::startUpdatingLocation() {
    // A second start while updating keeps the current run and provider.
    if (updating_) {
        return;
    }
    updating_ = true;
    // Each start and stop bumps run_, so callbacks queued for an earlier run are dropped in
    // deliverLocation and deliverFailure.
    const uint64_t run = ++run_;
    std::weak_ptr<LocationManager> weakSelf = weak_from_this();

    // Denied access or disabled services fail through the run loop, as a provider failure would;
    // updating_ stays set until stopUpdatingLocation.
    if (accessDenied() || !locationServicesEnabled()) {
        Error denied(kErrorDomain, kErrorDenied);
        RunLoop::main().post([weakSelf, run, denied] {
            if (auto self = weakSelf.lock()) {
                self->deliverFailure(run, denied);
            }
        });
        return;
    }

    // The manager's own provider wins over the shared default. With neither, the manager stays in
    // the updating state and nothing is reported.
    running_ = provider_ ? provider_ : defaultProvider();
    if (!running_) {
        return;
    }
    // Fixes reach the delegate from the run loop, never from inside the provider's call, so
    // a provider may report synchronously from start() and a delegate may stop the manager.
    LocationProvider::Sink sink;
    sink.location = [weakSelf, run](const Location& fix) {
        RunLoop::main().post([weakSelf, run, fix] {
            if (auto self = weakSelf.lock()) {
                self->deliverLocation(run, fix);
            }
        });
    };
    sink.failure = [weakSelf, run](const Error& error) {
        RunLoop::main().post([weakSelf, run, error] {
            if (auto self = weakSelf.lock()) {
                self->deliverFailure(run, error);
            }
        });
    };
    // The local reference keeps the provider alive through start() even if running_ is cleared
    // meanwhile.
    auto provider = running_;
    provider->start(std::move(sink));
}

void LocationManager::stopUpdatingLocation() {
    updating_ = false;
    ++run_;
    // running_ is emptied before stop() is called, so a provider that calls back into the manager
    // finds no running provider.
    if (auto provider = std::move(running_)) {
        running_.reset();
        provider->stop();
    }
}

void LocationManager::deliverLocation(uint64_t run, const Location& fix) {
    // Drops fixes posted before a stop or by an earlier run.
    if (!updating_ || run != run_) {
        return;
    }
    // Keeps the manager alive in case the delegate drops the last reference to it during the
    // callback.
    auto keepAlive = shared_from_this();
    // The delegate gets the previous fix, none on the first; location_ keeps the last fix across
    // stop and start.
    std::optional<Location> old = location_;
    location_ = fix;
    if (auto delegate = delegate_.lock()) {
        delegate->didUpdateToLocation(*this, fix, old);
    }
}

void LocationManager::deliverFailure(uint64_t run, const Error& error) {
    if (!updating_ || run != run_) {
        return;
    }
    auto keepAlive = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->didFailWithError(*this, error);
    }
}

} // namespace zindle
