/*
 * Tests Date formatting in whatever zone TZ names, and Date intervals measured against Clock,
 * whose virtual mode and Hold decide what now() answers. TZ and the clock mode are process-wide,
 * so each test puts them back, through ScopedTimeZone or Clock::useReal.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace zindle;

namespace {
class ScopedTimeZone {
public:
    // Keeps any TZ already set and calls tzset so the C library rereads it; the destructor
    // restores or unsets TZ and calls tzset again.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            hadOld_ = true;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        hadOld_ ? ::setenv("TZ", old_.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};
} // namespace

TEST(Date, FormatsInTheLocalTimeZone) {
    // 2009-06-17 00:30:05 UTC.
    const Date instant(1245198605);
    struct Case {
        const char* tz;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {"UTC0", "yyyyMMdd", "20090617"},
        {"PST8PDT,M3.2.0,M11.1.0", "yyyyMMdd", "20090616"}, // 17:30 the day before
        {"JST-9", "yyyyMMdd", "20090617"},
        {"UTC0", "yyyy-MM-dd HH:mm:ss", "2009-06-17 00:30:05"},
        {"JST-9", "yy/M/d H:m:s", "09/6/17 9:30:5"},
        {"UTC0", "'at' HH", "'at' 00"}, // letters without a meaning are copied
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(instant.format(c.pattern), c.expected) << c.tz << " " << c.pattern;
    }
    ScopedTimeZone zone("UTC0");
    // 1245196799.9 is 1805.1 seconds before the instant above, 23:59:59.9 of the day before, so
    // dropping the fraction keeps that day.
    EXPECT_EQ(Date(1245196799.9).format("yyyyMMdd"), "20090616") << "fractions round down";
    EXPECT_EQ(Date(-1).format("yyyyMMdd"), "19691231");
}

TEST(Date, IntervalsFollowTheVirtualClock) {
    Clock::useVirtual(1000);
    Date later = Date::now().addingTimeInterval(60);
    EXPECT_EQ(later.timeIntervalSince1970(), 1060);
    EXPECT_EQ(later.timeIntervalSinceNow(), 60);
    Clock::advance(90);
    // The virtual clock starts at 1000, so later is 1060; advancing 90 puts now at 1090 and the
    // interval at -30.
    EXPECT_EQ(later.timeIntervalSinceNow(), -30);
    EXPECT_TRUE(later < Date::now());
    Clock::useReal();
}

TEST(Clock, HoldKeepsOneRealInstantWhileItLives) {
    Clock::useReal();
    double held = 0;
    {
        Clock::Hold outer;
        held = Clock::now();
        {
            Clock::Hold inner; // nested: still the outer instant
            struct timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
            EXPECT_EQ(Clock::now(), held);
        }
        EXPECT_EQ(Clock::now(), held);
    }
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
    EXPECT_GT(Clock::now(), held);
    // A virtual clock answers its own instant, held or not.
    Clock::useVirtual(1000);
    {
        Clock::Hold hold;
        EXPECT_EQ(Clock::now(), 1000);
        Clock::advance(5);
        EXPECT_EQ(Clock::now(), 1005);
    }
    Clock::useReal();
}
