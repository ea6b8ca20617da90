#pragma once
// The device and app that ad tests run as: fixed device facts (with a device identifier) and
// the info dictionary of the ball app. install() in a test's set-up, forget() in its tear-down.

#include "adclient/core/AdNetAppData.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

namespace zindle::test {

class TestAppIdentity {
public:
    static constexpr const char* kDeviceIdentifier = "0123456789abcdef0123456789abcdef01234567";

    static void install() {
        AdNetURLDownload::setDeviceFactsProvider([] {
            AdNetURLDownload::DeviceFacts facts;
            facts.model = "Zindle Simulator";
            facts.machine = "x86_64";
            facts.systemName = "Linux";
            facts.systemVersion = "6.1";
            facts.uniqueIdentifier = kDeviceIdentifier;
            return facts;
        });
        AdNetURLDownload::resetDeviceFactsForTesting();
        Bundle::setMainInfoDictionary(Value::dictionary({
            {"CFBundleDisplayName", Value::string("Ball")},
            {"CFBundleName", Value::string("Zindle")},
            {"CFBundleIdentifier", Value::string("org.zindle.ball")},
        }));
        AdNetAppData::resetForTesting();
    }
    static void forget() {
        Bundle::resetMain();
        AdNetAppData::resetForTesting();
        AdNetURLDownload::setDeviceFactsProvider(nullptr);
        AdNetURLDownload::resetDeviceFactsForTesting();
    }
};

} // namespace zindle::test
