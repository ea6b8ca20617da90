/*
 * Turns the elapsed time and phase into the step for one tick. End is checked first, so a tick at
 * 3 s ends the reveal whatever the phase.
 */
#include "app/Classes/RevealClock.h"

namespace zindle {

RevealClock::Step RevealClock::step() {
    if (time_ >= 3.0f) {
        time_ = 0;
        return Step::End;
    }
    if (static_cast<double>(time_) >= 1.6 && phase_ == 1) {
        phase_ = 2;
        return Step::Settle;
    }
    if (time_ >= 1.0f && phase_ == 0) {
        phase_ = 1;
        return Step::Show;
    }
    return Step::None;
}

} // namespace zindle
