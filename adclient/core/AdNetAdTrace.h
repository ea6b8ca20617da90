#pragma once
// AdNetAdTrace: what an ad remembers for its observer: the step under way with the moment it
// began, and why the load is about to fail. Every operation first asks whether an observer is
// attached (AdNetAdObserver::isAttached(), one relaxed atomic load) and does nothing else when
// none is: an ad that nobody watches never reads a clock or words a reason.
//
//   trace_.begin(*this, AdNetAdObserver::Step::Request);  // ends the step before, if any
//   trace_.noteFailure([&] { return "status " + std::to_string(code); });
//   trace_.failed(*this);                                  // ends the step, publishes the reason

#include "adclient/core/AdNetAdObserver.h"

#include <string>

namespace zindle {

class AdNetAdTrace {
public:
    using Step = AdNetAdObserver::Step;

    // Ends the step under way (publishing its duration) and starts the given one.
    void begin(const AdNetAd& ad, Step step) {
        if (AdNetAdObserver::isAttached()) {
            beginStep(ad, step);
        }
    }
    // Ends the step under way only when it is the given one.
    void endIf(const AdNetAd& ad, Step step) {
        if (AdNetAdObserver::isAttached() && running_ && step_ == step) {
            endStep(ad);
        }
    }
    // Notes why the load fails; reason() makes the text and is called only when watched. The
    // first reason noted wins: it names the cause, later ones only follow from it.
    template <class Reason> void noteFailure(Reason&& reason) {
        if (AdNetAdObserver::isAttached() && failure_.empty()) {
            failure_ = reason();
        }
    }
    // Ends the step under way and publishes the failed outcome with the noted reason.
    void failed(const AdNetAd& ad) {
        if (AdNetAdObserver::isAttached()) {
            publishFailure(ad);
        }
    }

private:
    void beginStep(const AdNetAd& ad, Step step);
    void endStep(const AdNetAd& ad);
    void publishFailure(const AdNetAd& ad);

    bool running_ = false;
    Step step_ = Step::Icons;
    double startedAt_ = 0;
    std::string failure_;
};

} // namespace zindle
