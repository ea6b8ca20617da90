/*
 * Checks AdNetAppData, the process-wide holder of three main-bundle keys. The keys are read once,
 * when the instance is made. alloc yields the instance only while none exists, and sharedAppData
 * always answers the one instance. resetForTesting drops it before and after each test, so every
 * test reads the bundle afresh.
 */
#include "adclient/core/AdNetAppData.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zindle;

namespace {

class AdNetAppDataTest : public ::testing::Test {
protected:
    void SetUp() override { AdNetAppData::resetForTesting(); }
    void TearDown() override {
        AdNetAppData::resetForTesting();
        // Restores the main bundle info that the tests replaced.
        Bundle::resetMain();
    }
};

} // namespace

TEST_F(AdNetAppDataTest, ReadsTheThreeKeysOfTheMainBundle) {
    Bundle::setMainInfoDictionary(Value::dictionary({
        {"CFBundleIdentifier", Value::string("com.example.ball")},
        {"CFBundleName", Value::string("Ball")},
        {"CFBundleDisplayName", Value::string("Magic Ball")},
    }));
    auto app = AdNetAppData::sharedAppData();
    EXPECT_EQ(app->bundleIdentifier(), "com.example.ball");
    EXPECT_EQ(app->bundleName(), "Ball");
    EXPECT_EQ(app->bundleDisplayName(), "Magic Ball");

    // Read once: a later change of the bundle does not reach the instance.
    Bundle::setMainInfoDictionary(Value::dictionary({}));
    EXPECT_EQ(AdNetAppData::sharedAppData()->bundleName(), "Ball");
}

TEST_F(AdNetAppDataTest, MissingOrNonTextKeysAreNone) {
    // An integer value reads as none, while an empty string stays present.
    Bundle::setMainInfoDictionary(Value::dictionary({
        {"CFBundleName", Value::integer(3)},
        {"CFBundleDisplayName", Value::string("")},
    }));
    auto app = AdNetAppData::sharedAppData();
    EXPECT_FALSE(app->bundleIdentifier());
    EXPECT_FALSE(app->bundleName());
    EXPECT_EQ(app->bundleDisplayName(), ""); // present, though empty
}

TEST_F(AdNetAppDataTest, OneInstanceEvenWhenFirstCallsRace) {
    std::vector<std::shared_ptr<AdNetAppData>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            // Odd threads call the shared accessor and even threads allocate.
            seen[i] = (i % 2) ? AdNetAppData::sharedAppData() : AdNetAppData::alloc();
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    auto instance = AdNetAppData::sharedAppData();
    int allocated = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (i % 2) {
            EXPECT_EQ(seen[i], instance);
        } else if (seen[i]) {
            EXPECT_EQ(seen[i], instance);
            ++allocated;
        }
    }
    // At most one allocation may succeed, and none does if a shared accessor came first.
    EXPECT_LE(allocated, 1);
    EXPECT_EQ(AdNetAppData::alloc(), nullptr);
}
