#pragma once
// RunLoopRegistration: what RunLoop::watchFd and RunLoop::addPollSource hand back. It owns
// the registration: dropping it (or cancel()) takes the descriptor or source off the loop.
// RunLoop::reset() (tests) ends every registration early; isActive() then answers false, so
// a holder registers again only when it has to. Main thread only, like the loop.
//
//   watch_ = RunLoop::main().watchFd(fd, POLLIN, [this](short revents) { readable(); });
//   watch_.setEvents(POLLIN | POLLOUT);
//   if (!source_) source_ = RunLoop::main().addPollSource([this] { return step(); });

#include "platform/foundation/Badge.h"

#include <memory>

namespace zindle {

class RunLoop;

class RunLoopRegistration {
public:
    RunLoopRegistration() = default;
    RunLoopRegistration(Badge<RunLoop>, RunLoop& loop, int id, std::weak_ptr<void> loopAlive);
    ~RunLoopRegistration();
    RunLoopRegistration(RunLoopRegistration&& other) noexcept;
    RunLoopRegistration& operator=(RunLoopRegistration&& other) noexcept;
    RunLoopRegistration(const RunLoopRegistration&) = delete;
    RunLoopRegistration& operator=(const RunLoopRegistration&) = delete;

    // Still registered: not cancelled, not ended by RunLoop::reset(), its loop alive.
    bool isActive() const;
    explicit operator bool() const { return isActive(); }
    // A watched descriptor: the poll events to wait for from now on (ignored for a source).
    void setEvents(short events);
    // Unregisters now; nothing happens when it has ended already.
    void cancel();

private:
    RunLoop* loop() const;

    RunLoop* loop_ = nullptr;
    int id_ = 0;
    std::weak_ptr<void> loopAlive_; // expires with the loop, which may go first
};

} // namespace zindle
