/*
 * Keeps the clock's state in process-wide atomics: a virtual flag and instant, and a count of live
 * Holds with the instant the outermost one took. now() looks first at virtual time, then at a held
 * instant, then at the real system clock, so virtual time wins even while a Hold lives.
 */
#include "platform/foundation/Clock.h"

#include <chrono>

namespace zindle {

namespace {
std::atomic<bool> gVirtual{false};
std::atomic<double> gVirtualNow{0};
std::atomic<int> gHolds{0};
std::atomic<double> gHeldNow{0};

double realNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
} // namespace

double Clock::monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Clock::now() {
    if (gVirtual.load()) {
        return gVirtualNow.load();
    }
    return gHolds.load() > 0 ? gHeldNow.load() : realNow();
}

Clock::Hold::Hold() {
    // fetch_add returns the count from before, so only the outermost Hold samples real time and
    // nested Holds keep that instant.
    if (gHolds.fetch_add(1) == 0) {
        gHeldNow.store(realNow());
    }
}

Clock::Hold::~Hold() {
    gHolds.fetch_sub(1);
}

bool Clock::isVirtual() {
    return gVirtual.load();
}

void Clock::useVirtual(double start) {
    // The start is stored before the flag, so a reader that sees the flag set already sees the new
    // start.
    gVirtualNow.store(start);
    gVirtual.store(true);
}

void Clock::useVirtual() {
    useVirtual(realNow());
}

void Clock::useReal() {
    gVirtual.store(false);
}

void Clock::setNow(double secondsSince1970) {
    if (gVirtual.load()) {
        gVirtualNow.store(secondsSince1970);
    }
}

void Clock::advance(double seconds) {
    if (gVirtual.load()) {
        gVirtualNow.store(gVirtualNow.load() + seconds);
    }
}

} // namespace zindle
