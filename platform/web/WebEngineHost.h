#pragma once
// WebEngineHost: what the program lends the web engine module, so that the module needs
// nothing of the program but this table: the main run loop (a polled source, watched
// descriptors that only wake it, activity tokens, nested turns) and an X display. The
// module is handed one at start and keeps it for the life of the process.
//
// Header only on purpose: the module is linked against no library of ours, only against the
// engine, and reaches back into the program through these virtual calls.

#include <functional>
#include <memory>
#include <string>

namespace zindle {

class WebEngineHost {
public:
    // A registration with the main loop: dropping it unregisters. A reset of the loop
    // (tests) ends it early, which isActive() then tells.
    class Registration {
    public:
        virtual ~Registration() = default;
        virtual bool isActive() const = 0;
    };

    virtual ~WebEngineHost() = default;

    // A source asked every turn of the main loop; it answers the longest real time in
    // seconds the loop may wait before asking again (negative: no limit).
    virtual std::unique_ptr<Registration> addPollSource(std::function<double()> source) = 0;
    // A descriptor whose readiness (poll events) wakes the main loop; the next turn of the
    // polled source does the work.
    virtual std::unique_ptr<Registration> watchFd(int fd, short events) = 0;
    // While the token lives, the virtual clock waits for the engine's real work. Never
    // empty: a holder may test the pointer.
    virtual std::shared_ptr<void> beginActivity() = 0;
    // Turns the main loop until done() holds or the real-time limit passes.
    virtual bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds) = 0;
    // Makes sure DISPLAY names an X server (a private one when none is set); answers false
    // with the reason when none can be had.
    virtual bool ensureDisplay(std::string& reason) = 0;
};

} // namespace zindle
