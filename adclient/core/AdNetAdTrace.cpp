/*
 * Out-of-line halves of the trace's inline checks, reached only while an observer is attached.
 * Steps are timed on the monotonic clock.
 */
#include "adclient/core/AdNetAdTrace.h"

#include "platform/foundation/Clock.h"

namespace zindle {

void AdNetAdTrace::beginStep(const AdNetAd& ad, Step step) {
    endStep(ad);
    running_ = true;
    step_ = step;
    startedAt_ = Clock::monotonic();
}

void AdNetAdTrace::endStep(const AdNetAd& ad) {
    // A second end, or one with no step begun, publishes nothing.
    if (!running_) {
        return;
    }
    running_ = false;
    const double seconds = Clock::monotonic() - startedAt_;
    if (auto observer = AdNetAdObserver::attached()) {
        observer->adStepDidEnd(ad, step_, seconds);
    }
}

void AdNetAdTrace::publishFailure(const AdNetAd& ad) {
    endStep(ad);
    if (auto observer = AdNetAdObserver::attached()) {
        // A generic reason is used when none was noted.
        observer->adDidFailToLoad(ad, failure_.empty() ? "the load failed" : failure_);
    }
}

} // namespace zindle
