/*
 * Tests for AdNetLocationManager, a process-wide single instance that reads a cached position
 * string and its file date from the documents folder, decides whether to start location updates,
 * filters incoming fixes and remembers a denial. The fixture installs a ManualLocationProvider as
 * the default provider, so tests feed fixes and failures by hand and turn the main run loop once
 * to deliver them. Tests that need a fresh manager call resetForTesting, remove or write the cache
 * file, and then take sharedManager again, so the new instance reads the file anew.
 */
#include "adclient/core/AdNetLocationManager.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "platform/device/ManualLocationProvider.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

using namespace zindle;

namespace {

class AdNetLocationManagerTest : public zindle::test::ServicesFixture {
protected:
    // The provider becomes the default before the shared manager is fetched, so the manager the
    // tests hold is created with this provider in place.
    void SetUp() override {
        ServicesFixture::SetUp();
        provider = std::make_shared<ManualLocationProvider>();
        LocationManager::setDefaultProvider(provider);
        manager = AdNetLocationManager::sharedManager();
    }
    void TearDown() override {
        // Drops the fixture's reference before the services fixture tears down.
        manager.reset();
        ServicesFixture::TearDown();
    }
    std::string cacheFile() const { return inDocuments("adnet/location_cache/location.txt"); }
    // A cache file as an earlier run left it, written `age` seconds ago.
    void writeCache(const std::string& text, double age) {
        // The file's modification date, not its text, carries the age: lastUpdated comes from it,
        // so an age of 3600 gives kStart - 3600 while the clock has not moved.
        ASSERT_TRUE(FileManager::createDirectory(inDocuments("adnet/location_cache")));
        ASSERT_TRUE(FileManager::writeFile(cacheFile(), text));
        ASSERT_TRUE(FileManager::setModificationDate(cacheFile(), Date(Clock::now() - age)));
    }
    void report(double lat, double lon, double accuracy, double age = 0) {
        // The fix is dated `age` seconds before now; runOnce(0) turns the loop once without
        // waiting, so the manager has handled the fix before the caller checks.
        provider->report(Location{lat, lon, accuracy, Date(Clock::now() - age)});
        RunLoop::main().runOnce(0);
    }

    std::shared_ptr<ManualLocationProvider> provider;
    std::shared_ptr<AdNetLocationManager> manager;
};

} // namespace

TEST_F(AdNetLocationManagerTest, OneInstanceAndASecondAllocationYieldsNothing) {
    // While the shared instance exists, alloc returns nullptr and sharedManager keeps returning
    // the instance the fixture took.
    EXPECT_EQ(AdNetLocationManager::alloc(), nullptr);
    EXPECT_EQ(AdNetLocationManager::sharedManager(), manager);
}

TEST_F(AdNetLocationManagerTest, StringForLocationHasSixDecimals) {
    // Six decimals with rounding: -13.4049999 becomes -13.405000.
    EXPECT_EQ(AdNetLocationManager::stringForLocation(Location{52.52, -13.4049999, 5, {}}),
              "52.520000,-13.405000");
    EXPECT_EQ(AdNetLocationManager::stringForLocation(Location{0, 0, 5, {}}), "0.000000,0.000000");
}

TEST_F(AdNetLocationManagerTest, CachedValuesComeFromTheFileAndItsDate) {
    // No cache file yet: both values are empty until the manager is reset and sees a written file.
    EXPECT_FALSE(manager->locationString());
    EXPECT_FALSE(manager->lastUpdated());
    AdNetLocationManager::resetForTesting();

    writeCache("48.137154,11.576124", 3600);
    manager = AdNetLocationManager::sharedManager();
    EXPECT_EQ(manager->locationString(), "48.137154,11.576124");
    ASSERT_TRUE(manager->lastUpdated());
    EXPECT_EQ(manager->lastUpdated()->timeIntervalSince1970(), kStart - 3600);
}

TEST_F(AdNetLocationManagerTest, HostileCacheFileGivesNoLocationString) {
    // Four bad contents: 4096 digits, a second coordinate of bytes outside ASCII, an embedded NUL,
    // and a newline followed by query-like text; none of them yields a location string.
    const std::string contents[] = {std::string(4096, '1'), "48.1,\xc3\xa9",
                                    std::string("1\0,2", 4), "1,2\n&x=y"};
    for (const auto& text : contents) {
        AdNetLocationManager::resetForTesting();
        writeCache(text, 60);
        EXPECT_FALSE(AdNetLocationManager::sharedManager()->locationString());
    }
}

TEST_F(AdNetLocationManagerTest, UpdatesOnlyWhenTheCacheIsOlderThanADay) {
    struct Case {
        double ageHours; // negative: no cache file
        bool servicesOn;
        bool starts;
    };
    // The cache must be strictly older than 24 hours: 23 and 24 hours do not start updates, 25
    // does; with services off nothing starts, cache or not.
    const Case cases[] = {
        {-1, true, true}, {23, true, false},  {24, true, false},
        {25, true, true}, {25, false, false}, {-1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ageHours << "h services " << c.servicesOn);
        AdNetLocationManager::resetForTesting();
        FileManager::removeItem(cacheFile());
        // Set before the manager is created; the check below shows the new manager reports the
        // same setting.
        LocationManager::setLocationServicesEnabled(c.servicesOn);
        if (c.ageHours >= 0) {
            writeCache("48.137154,11.576124", c.ageHours * 3600);
        }
        // The provider lives through every case, so starts are counted as a difference per case.
        const int startsBefore = provider->startCount();
        auto fresh = AdNetLocationManager::sharedManager();
        EXPECT_EQ(fresh->locationServicesEnabled(), c.servicesOn);
        fresh->updateIfAppropriate();
        EXPECT_EQ(provider->startCount() - startsBefore, c.starts ? 1 : 0);
        EXPECT_EQ(AdNetLocationManager::systemLocationManager()->isUpdating(), c.starts);
    }
}

TEST_F(AdNetLocationManagerTest, FixRules) {
    struct Case {
        double lat, lon, accuracy, ageSeconds;
        bool stored, keepsUpdating;
    };
    // Stored only when |lat| or |lon| is above 0.001 (0.001 itself is rejected, 0.0011 accepted)
    // and the fix is at most kDay old; accuracy above 200 m still stores the fix but keeps updates
    // running.
    const Case cases[] = {
        {0.0005, -0.0008, 10, 0, false, true}, // next to 0,0: no position
        {0.001, -0.001, 10, 0, false, true},   // exactly at the limit: still none
        {0.0005, 12.5, 10, 0, true, false},    // one coordinate counts
        {-0.0011, 0, 10, 0, true, false},
        {40.7, -74.0, 200.0, 0, true, false},     // 200 m is good enough
        {40.7, -74.0, 200.1, 0, true, true},      // coarser: stored, updating goes on
        {40.7, -74.0, 10, 2 * kDay, false, true}, // two days old: ignored
        {40.7, -74.0, 10, kDay, true, false},     // exactly a day old still counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon << " ±" << c.accuracy);
        AdNetLocationManager::resetForTesting();
        FileManager::removeItem(cacheFile());
        auto fresh = AdNetLocationManager::sharedManager();
        fresh->updateIfAppropriate();
        ASSERT_TRUE(provider->isRunning());
        // Moving the clock first shows that the stored date is the time the fix arrived, not the
        // fix's own date: the kDay-old case still gets Clock::now().
        Clock::advance(10);
        report(c.lat, c.lon, c.accuracy, c.ageSeconds);
        EXPECT_EQ(FileManager::fileExists(cacheFile()), c.stored);
        EXPECT_EQ(provider->isRunning(), c.keepsUpdating);
        if (c.stored) {
            const std::string expected =
                AdNetLocationManager::stringForLocation(Location{c.lat, c.lon, 0, {}});
            EXPECT_EQ(fresh->locationString(), expected);
            EXPECT_EQ(FileManager::readFile(cacheFile(), 100), expected);
            EXPECT_EQ(fresh->lastUpdated()->timeIntervalSince1970(), Clock::now());
            EXPECT_EQ(FileManager::modificationDate(cacheFile())->timeIntervalSince1970(),
                      Clock::now());
        } else {
            EXPECT_FALSE(fresh->locationString());
            EXPECT_FALSE(fresh->lastUpdated());
        }
    }
}

TEST_F(AdNetLocationManagerTest, CoarseFixIsReplacedByABetterOneThatEndsUpdating) {
    manager->updateIfAppropriate();
    // A 1500 m fix is stored but does not stop updates; the 65 m fix 30 s later replaces it and
    // stops them.
    report(51.5, -0.12, 1500);
    EXPECT_TRUE(provider->isRunning());
    Clock::advance(30);
    report(51.501, -0.121, 65);
    EXPECT_FALSE(provider->isRunning());
    EXPECT_EQ(manager->locationString(), "51.501000,-0.121000");
    EXPECT_EQ(manager->lastUpdated()->timeIntervalSince1970(), kStart + 30);

    // The next day's request sees a fresh cache until a day has passed.
    Clock::advance(kDay);
    manager->updateIfAppropriate();
    EXPECT_FALSE(provider->isRunning());
    Clock::advance(1);
    manager->updateIfAppropriate();
    EXPECT_TRUE(provider->isRunning());
}

TEST_F(AdNetLocationManagerTest, DenialTurnsServicesOffForTheRestOfTheRun) {
    manager->updateIfAppropriate();
    // A location-unknown error leaves the manager enabled and updating; only kErrorDenied switches
    // it off.
    provider->fail(Error(LocationManager::kErrorDomain, LocationManager::kErrorLocationUnknown));
    RunLoop::main().runOnce(0);
    EXPECT_TRUE(manager->locationServicesEnabled()) << "only a denial counts";
    EXPECT_TRUE(provider->isRunning());

    provider->fail(Error(LocationManager::kErrorDomain, LocationManager::kErrorDenied));
    RunLoop::main().runOnce(0);
    EXPECT_TRUE(AdNetLocationManager::canceledByUser());
    // The denial is kept by AdNetLocationManager only: the system-wide setting still reads
    // enabled.
    EXPECT_TRUE(LocationManager::locationServicesEnabled());
    EXPECT_FALSE(manager->locationServicesEnabled());
    EXPECT_FALSE(provider->isRunning());

    const int starts = provider->startCount();
    manager->updateIfAppropriate();
    EXPECT_EQ(provider->startCount(), starts);
}

TEST_F(AdNetLocationManagerTest, DeviceDenialAtStartIsRememberedToo) {
    // Access is already denied at the device; the manager reports enabled until an update attempt
    // and one loop turn reveal the denial.
    LocationManager::setAccessDenied(true);
    EXPECT_TRUE(manager->locationServicesEnabled());
    manager->updateIfAppropriate();
    RunLoop::main().runOnce(0);
    EXPECT_FALSE(manager->locationServicesEnabled());
    EXPECT_FALSE(AdNetLocationManager::systemLocationManager()->isUpdating());
}
