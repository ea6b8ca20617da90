#pragma once
// Clock: the one source of time (seconds since 1970 as a double). Real by default; tests and
// headless runs switch it to a virtual clock that only moves when told (RunLoop::advanceBy).

#include <atomic>

namespace zindle {

class Clock {
public:
    static double now();

    static bool isVirtual();
    // Switches to virtual time starting at the given instant (default: the real now).
    static void useVirtual(double start);
    static void useVirtual();
    static void useReal();
    // Virtual clock only: set or move the current instant. Ignored in real mode.
    static void setNow(double secondsSince1970);
    static void advance(double seconds);
};

} // namespace zindle
