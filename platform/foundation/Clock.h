#pragma once
// Clock: the one source of time (seconds since 1970 as a double). Real by default; tests and
// headless runs switch it to a virtual clock that only moves when told (RunLoop::advanceBy).

#include <atomic>

namespace zindle {

class Clock {
public:
    static double now();
    // Real seconds from an arbitrary start, never virtual and never set back: for bounds on
    // real waiting (time-outs, settle limits) and for measuring real durations.
    static double monotonic();

    static bool isVirtual();
    // Switches to virtual time starting at the given instant (default: the real now).
    static void useVirtual(double start);
    static void useVirtual();
    static void useReal();
    // Virtual clock only: set or move the current instant. Ignored in real mode.
    static void setNow(double secondsSince1970);
    static void advance(double seconds);

    // Real clock only: while a Hold lives, now() answers the instant it was made at, so that
    // one input or one frame and everything it does read a single instant (a recorded session
    // notes it, and its replay sets a virtual clock to it). Main thread; holds nest.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
};

} // namespace zindle
