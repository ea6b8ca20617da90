/*
 * Writes each log line, flattened to one line, to an installed sink or else to stderr, under one
 * process-wide mutex so lines from different threads never interleave. setSink swaps the sink
 * under the same mutex. Capture installs a sink that appends to its own list and puts back the
 * sink it replaced when destroyed.
 */
#include "platform/foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace zindle {

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
Log::Sink& currentSink() {
    static Log::Sink sink;
    return sink;
}
} // namespace

void Log::line(std::string_view text) {
    // Keep it one line: embedded newlines would break line-based consumers.
    std::string flat(text);
    for (char& c : flat) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    // The sink runs with this non-recursive mutex held, so a sink that logs or calls setSink would
    // block on it.
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(flat);
    } else {
        std::fprintf(stderr, "%s\n", flat.c_str());
        std::fflush(stderr);
    }
}

void Log::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // This call only measures, and it uses up the copy. A negative result means a formatting error
    // and logs an empty line.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) {
        // The size plus one leaves room for the terminator that vsnprintf writes.
        std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    }
    va_end(args);
    line(text);
}

Log::Sink Log::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

struct Log::Capture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

Log::Capture::Capture() : state_(std::make_shared<State>()) {
    auto state = state_;
    // The lambda holds the state by shared_ptr, so the state stays valid for as long as the
    // installed sink does.
    previous_ = setSink([state](std::string_view text) {
        std::lock_guard lock(state->mutex);
        state->lines.emplace_back(text);
    });
}

Log::Capture::~Capture() {
    // Restores the sink that was current when this capture began, so nested captures unwind when
    // destroyed innermost first.
    setSink(std::move(previous_));
}

std::vector<std::string> Log::Capture::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool Log::Capture::contains(std::string_view text) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& l : state_->lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace zindle
