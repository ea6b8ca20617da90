#pragma once
// RevealClock: the timing of one answer reveal, ticked every 0.1 s. It keeps the elapsed
// time as a 32-bit float (each tick adds the double 0.1 and rounds back to float, so the
// answer shows on tick 10, settles on tick 16 and ends on tick 31) and the reveal phase:
// 0 before the answer shows, 1 while it shows at full size, 2 once it has settled.
//
//   clock.start();
//   clock.advance();
//   switch (clock.step()) { case RevealClock::Step::Show: ... }

#include <cstdint>

namespace zindle {

class RevealClock {
public:
    enum class Step { None, Show, Settle, End };

    // A new reveal: phase 0; the elapsed time stays as it is (0 when idle).
    void start() { phase_ = 0; }
    // Adds one tick of 0.1 s to the elapsed time.
    void advance() { time_ = static_cast<float>(static_cast<double>(time_) + 0.1); }
    // What this tick does, moving the phase along; End also sets the elapsed time back to 0.
    Step step();

    float time() const { return time_; }
    int32_t phase() const { return phase_; }

private:
    float time_ = 0;
    int32_t phase_ = 0;
};

} // namespace zindle
