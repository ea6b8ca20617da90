#pragma once
// A fresh data folder, virtual time and forgotten single instances for each service test.

#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocationManager.h"
#include "platform/device/LocationManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace zindle::test {

class ServicesFixture : public ::testing::Test {
protected:
    // 2009-06-17, a round instant on the virtual clock.
    static constexpr double kStart = 1245196800;
    static constexpr double kDay = 86400;

    void SetUp() override {
        char pattern[] = "/tmp/zindle-services-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        FileManager::setDataDirectory(FileManager::appendingPath(root, "data"));
        documents = FileManager::documentsDirectory();
        RunLoop::main().reset();
        Clock::useVirtual(kStart);
        forgetServices();
    }
    void TearDown() override {
        // Work the test's closed screens left in flight (a page emptying its view) ends while
        // the loop still serves it; clearing the loop first would leave it held for good.
        RunLoop::main().runUntil([] { return RunLoop::main().activeCount() == 0; }, 5);
        forgetServices();
        RunLoop::main().reset();
        Clock::useReal();
        UserDefaults::resetStandard();
        FileManager::setDataDirectory("");
        FileManager::removeItem(root);
    }
    virtual void forgetServices() {
        AdNetImageCache::resetForTesting();
        AdNetLocationManager::resetForTesting();
        LocationManager::resetDeviceSettingsForTesting();
        AdNetConfiguration::resetToDefaults();
        UserDefaults::resetStandard();
    }
    std::string inDocuments(const std::string& relative) const {
        return FileManager::appendingPath(documents, relative);
    }
    // Every path below root, for checking that nothing was written where it should not be.
    std::vector<std::string> allFiles() const {
        std::vector<std::string> found;
        std::function<void(const std::string&, const std::string&)> walk =
            [&](const std::string& dir, const std::string& prefix) {
                for (const auto& name :
                     FileManager::contentsOfDirectory(dir).value_or(std::vector<std::string>{})) {
                    const std::string path = FileManager::appendingPath(dir, name);
                    if (FileManager::isDirectory(path)) {
                        walk(path, prefix + name + "/");
                    } else {
                        found.push_back(prefix + name);
                    }
                }
            };
        walk(root, "");
        return found;
    }

    std::string root;
    std::string documents;
};

} // namespace zindle::test
