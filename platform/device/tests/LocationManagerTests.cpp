/*
 * Tests LocationManager: parsing of fixed positions, queued delivery through the main run loop,
 * dropping events after stop, denied or disabled access, and the default provider. The fixture
 * resets the main run loop, starts a virtual clock and clears the device-wide settings. It then
 * wires a ManualLocationProvider, whose fixes and errors the tests inject by hand, and a delegate
 * that records every callback.
 */
#include "platform/device/FixedLocationProvider.h"
#include "platform/device/LocationManager.h"
#include "platform/device/ManualLocationProvider.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zindle;

namespace {

// Records each delivered fix with the previous fix that came with it, and each error. With
// stopOnFirstFix set, it stops the manager from inside its own callback.
struct RecordingDelegate : LocationManagerDelegate {
    std::vector<std::pair<Location, std::optional<Location>>> fixes;
    std::vector<Error> errors;
    bool stopOnFirstFix = false;

    void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                             const std::optional<Location>& oldLocation) override {
        fixes.emplace_back(newLocation, oldLocation);
        if (stopOnFirstFix) {
            manager.stopUpdatingLocation();
        }
    }
    void didFailWithError(LocationManager&, const Error& error) override {
        errors.push_back(error);
    }
};

class LocationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Events queued on the main loop by an earlier test are dropped before anything starts.
        RunLoop::main().reset();
        // Virtual time starts at 1,000,000 seconds since 1970; the fixed-provider test reads that
        // value back as a fix's timestamp.
        Clock::useVirtual(1'000'000);
        // Clears the static settings: access denied, services disabled and the default provider,
        // which other tests change.
        LocationManager::resetDeviceSettingsForTesting();
        provider = std::make_shared<ManualLocationProvider>();
        delegate = std::make_shared<RecordingDelegate>();
        manager = LocationManager::create();
        manager->setDelegate(delegate);
    }
    void TearDown() override {
        // The manager goes first, while the run loop and settings it uses still exist.
        manager.reset();
        LocationManager::resetDeviceSettingsForTesting();
        RunLoop::main().reset();
        Clock::useReal();
    }
    // Runs a single turn of the main loop without waiting, delivering what is queued.
    void turn() { RunLoop::main().runOnce(0); }

    std::shared_ptr<ManualLocationProvider> provider;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<LocationManager> manager;
};

} // namespace

// Format is "lat,lon[,accuracy]" with an optional sign and spaces after commas. Latitude must lie
// within ±90, longitude within ±180, and accuracy must not be negative. Empty, extra or trailing
// fields, junk characters, nan, inf and overflowing numbers are refused. With two fields the
// accuracy is kDefaultFixedAccuracy.
TEST(LocationManagerParse, FixedPositionTable) {
    struct Case {
        const char* text;
        bool ok;
        double lat, lon, accuracy;
    };
    const Case cases[] = {
        {"52.52,13.405", true, 52.52, 13.405, LocationManager::kDefaultFixedAccuracy},
        {"-33.9, 151.2, 250", true, -33.9, 151.2, 250},
        {"+90,-180,0", true, 90, -180, 0},
        {"0.0005,-0.0008", true, 0.0005, -0.0008, LocationManager::kDefaultFixedAccuracy},
        {"", false, 0, 0, 0},
        {"52.5", false, 0, 0, 0},
        {"52.5,", false, 0, 0, 0},
        {"52.5,13.4,10,4", false, 0, 0, 0},
        {"52.5x,13.4", false, 0, 0, 0},
        {"90.1,0", false, 0, 0, 0},
        {"0,180.5", false, 0, 0, 0},
        {"1,2,-5", false, 0, 0, 0},
        {"nan,2", false, 0, 0, 0},
        {"1,inf", false, 0, 0, 0},
        {"1e400,2", false, 0, 0, 0},
        {"--1,2", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto fix = LocationManager::parseFixedPosition(c.text);
        // ASSERT rather than EXPECT, so a missing fix is never dereferenced below.
        ASSERT_EQ(fix.has_value(), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(fix->latitude, c.lat);
            EXPECT_DOUBLE_EQ(fix->longitude, c.lon);
            EXPECT_DOUBLE_EQ(fix->horizontalAccuracy, c.accuracy);
        }
    }
}

TEST_F(LocationManagerTest, FixesArriveThroughTheRunLoopWithThePreviousFix) {
    manager->setProvider(provider);
    manager->startUpdatingLocation();
    ASSERT_TRUE(provider->isRunning());
    const Location first{48.1, 11.6, 500, Date(999'990)};
    const Location second{48.2, 11.7, 50, Date(999'995)};
    provider->report(first);
    // report only queues the fix, so nothing reaches the delegate until the loop turns.
    EXPECT_TRUE(delegate->fixes.empty()) << "delivered from inside the provider's call";
    turn();
    provider->report(second);
    turn();
    ASSERT_EQ(delegate->fixes.size(), 2u);
    EXPECT_EQ(delegate->fixes[0].first, first);
    // The first fix of a run comes with no previous fix; the second one carries the first.
    EXPECT_FALSE(delegate->fixes[0].second.has_value());
    EXPECT_EQ(delegate->fixes[1].first, second);
    EXPECT_EQ(delegate->fixes[1].second, first);
    EXPECT_EQ(manager->location(), second);
}

TEST_F(LocationManagerTest, NothingIsDeliveredAfterStopEvenWhenAlreadyQueued) {
    manager->setProvider(provider);
    manager->startUpdatingLocation();
    provider->report(Location{1, 2, 5, Date::now()});
    // The fix and the error are both queued before the stop, and both must be dropped.
    provider->fail(Error(LocationManager::kErrorDomain, LocationManager::kErrorLocationUnknown));
    manager->stopUpdatingLocation();
    EXPECT_FALSE(provider->isRunning());
    turn();
    EXPECT_TRUE(delegate->fixes.empty());
    EXPECT_TRUE(delegate->errors.empty());

    // A queued fix of an earlier run does not leak into a new run either.
    manager->startUpdatingLocation();
    provider->report(Location{3, 4, 5, Date::now()});
    // Stop and restart happen before the loop turns, so the fix queued in the earlier run must not
    // reach the new run.
    manager->stopUpdatingLocation();
    manager->startUpdatingLocation();
    turn();
    EXPECT_TRUE(delegate->fixes.empty());
    // Three starts: the one at the top and the two restarts of the second part.
    EXPECT_EQ(provider->startCount(), 3);
}

TEST_F(LocationManagerTest, DelegateMayStopInsideItsCallbackAndDeadManagersStaySilent) {
    delegate->stopOnFirstFix = true;
    manager->setProvider(provider);
    manager->startUpdatingLocation();
    provider->report(Location{1, 2, 5, Date::now()});
    // Two fixes are queued, but the delegate stops after the first, so the second is dropped.
    provider->report(Location{3, 4, 5, Date::now()});
    turn();
    EXPECT_EQ(delegate->fixes.size(), 1u);
    EXPECT_FALSE(manager->isUpdating());

    manager->startUpdatingLocation();
    provider->report(Location{5, 6, 5, Date::now()});
    manager.reset(); // destroyed with an event queued: it is dropped, the provider stopped
    EXPECT_FALSE(provider->isRunning());
    turn();
    EXPECT_EQ(delegate->fixes.size(), 1u);
}

TEST_F(LocationManagerTest, DeniedOrDisabledStartReportsCodeOneInTheLocationDomain) {
    // No setProvider call here, so the manager falls back to the default provider.
    // resetDeviceSettingsForTesting clears that default, which is why it is set again on each
    // pass.
    LocationManager::setDefaultProvider(provider);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        LocationManager::resetDeviceSettingsForTesting();
        LocationManager::setDefaultProvider(provider);
        if (variant == 0) {
            LocationManager::setAccessDenied(true);
        } else {
            LocationManager::setLocationServicesEnabled(false);
        }
        delegate->errors.clear();
        manager->startUpdatingLocation();
        turn();
        ASSERT_EQ(delegate->errors.size(), 1u);
        // Both variants give the same error: domain "kCLErrorDomain" with code 1.
        EXPECT_EQ(delegate->errors[0].domain(), "kCLErrorDomain");
        EXPECT_EQ(delegate->errors[0].code(), 1);
        EXPECT_EQ(provider->startCount(), 0) << "the provider never runs without access";
        manager->stopUpdatingLocation();
    }
}

TEST_F(LocationManagerTest, DefaultFixedProviderReportsItsPositionStampedNow) {
    auto parsed = LocationManager::parseFixedPosition("40.7128,-74.006,65");
    ASSERT_TRUE(parsed);
    LocationManager::setDefaultProvider(std::make_shared<FixedLocationProvider>(
        parsed->latitude, parsed->longitude, parsed->horizontalAccuracy));
    manager->startUpdatingLocation();
    turn();
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate->fixes[0].first.latitude, 40.7128);
    EXPECT_DOUBLE_EQ(delegate->fixes[0].first.longitude, -74.006);
    EXPECT_DOUBLE_EQ(delegate->fixes[0].first.horizontalAccuracy, 65);
    // The fixed provider stamps its fix with the current virtual time, which is still the starting
    // 1,000,000 seconds.
    EXPECT_EQ(delegate->fixes[0].first.timestamp.timeIntervalSince1970(), 1'000'000);
}

TEST_F(LocationManagerTest, WithoutAnyProviderNothingHappens) {
    manager->startUpdatingLocation();
    EXPECT_TRUE(manager->isUpdating());
    // An hour of virtual time with no provider at all brings no fix and no error, yet the manager
    // still counts as updating.
    RunLoop::main().advanceBy(3600);
    EXPECT_TRUE(delegate->fixes.empty());
    EXPECT_TRUE(delegate->errors.empty());
}
