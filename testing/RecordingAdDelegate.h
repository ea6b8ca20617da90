#pragma once
// RecordingAdDelegate: a stand-in for the ad's controller that counts what the ad reports
// (loads, failures, click answers and failures) and keeps the last click answer. A 320 x 48
// banner. Header only: a test that uses it links adclient/core itself.

#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetAdDelegate.h"
#include "platform/foundation/Value.h"

#include <memory>

namespace zindle::test {

class RecordingAdDelegate : public AdNetAdDelegate {
public:
    Size adSize() override { return {320, 48}; }
    void adDidLoad(const std::shared_ptr<AdNetAd>&) override { ++loads; }
    void adDidFailToLoad(const std::shared_ptr<AdNetAd>&) override { ++failures; }
    void clickDidSucceed(const std::shared_ptr<AdNetAd>&, const Value& response) override {
        ++clickAnswers;
        lastClickResponse = response;
    }
    void clickDidFail(const std::shared_ptr<AdNetAd>&) override { ++clickFailures; }

    int loads = 0;
    int failures = 0;
    int clickAnswers = 0;
    int clickFailures = 0;
    Value lastClickResponse;
};

} // namespace zindle::test
