#include "app/Classes/RevealClock.h"

#include <gtest/gtest.h>

#include <map>

namespace zindle {
namespace {

// Ticks a reveal to its end; answers the tick number of every step other than None.
std::map<int, RevealClock::Step> runReveal(RevealClock& clock, std::vector<float>* times) {
    std::map<int, RevealClock::Step> steps;
    clock.start();
    for (int tick = 1; tick <= 100; ++tick) {
        clock.advance();
        if (times) {
            times->push_back(clock.time());
        }
        const auto step = clock.step();
        if (step != RevealClock::Step::None) {
            steps[tick] = step;
        }
        if (step == RevealClock::Step::End) {
            break;
        }
    }
    return steps;
}

TEST(RevealClockTest, ShowsOnTick10SettlesOn16EndsOn31) {
    RevealClock clock;
    std::vector<float> times;
    const std::map<int, RevealClock::Step> expected = {{10, RevealClock::Step::Show},
                                                       {16, RevealClock::Step::Settle},
                                                       {31, RevealClock::Step::End}};
    EXPECT_EQ(runReveal(clock, &times), expected);
    // The float sums the ticks land on: just below the thresholds one tick early.
    ASSERT_EQ(times.size(), 31u);
    EXPECT_LT(times[8], 1.0f);
    EXPECT_GT(times[9], 1.0f);
    EXPECT_LT(double(times[14]), 1.6);
    EXPECT_LT(times[29], 3.0f);
    EXPECT_GT(times[30], 3.0f);
    // Over: idle time is exactly 0 and the phase keeps its last value.
    EXPECT_EQ(clock.time(), 0.0f);
    EXPECT_EQ(clock.phase(), 2);

    // The next reveal runs the same way from a fresh phase.
    EXPECT_EQ(runReveal(clock, nullptr), expected);
}

} // namespace
} // namespace zindle
