#pragma once
// Log: the system log. One plain line per call, no levels. Lines go to stderr unless a sink
// is installed (the simulator prints them on stdout; tests capture them).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    static void line(std::string_view text);
    // printf-style convenience: Log::format("randomID: %i", n).
    static void format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    // Replaces the sink (nullptr restores stderr). Returns the previous sink.
    static Sink setSink(Sink sink);

    // Captures every line logged while it lives (tests).
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        std::vector<std::string> lines() const;
        bool contains(std::string_view text) const;

    private:
        Sink previous_;
        struct State;
        std::shared_ptr<State> state_;
    };
};

} // namespace zindle
