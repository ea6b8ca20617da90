/*
 * Keeps the sink between start() and stop(), counts both calls, and hands fixes or errors fed by
 * hand to the sink only while running.
 */
#include "platform/device/ManualLocationProvider.h"

namespace zindle {

void ManualLocationProvider::start(Sink sink) {
    sink_ = std::move(sink);
    running_ = true;
    ++startCount_;
}

void ManualLocationProvider::stop() {
    sink_ = {};
    running_ = false;
    ++stopCount_;
}

void ManualLocationProvider::report(const Location& location) {
    if (running_ && sink_.location) {
        // Calling a copy keeps the function alive even if the callback stops the provider, which
        // clears sink_.
        auto deliver = sink_.location;
        deliver(location);
    }
}

void ManualLocationProvider::fail(const Error& error) {
    if (running_ && sink_.failure) {
        auto deliver = sink_.failure;
        deliver(error);
    }
}

} // namespace zindle
