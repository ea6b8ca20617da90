#pragma once
// ActivityToken: real work in flight (a transfer, a background job, a page load). While a
// token is held, RunLoop::advanceBy lets real time pass before it moves the virtual clock.
// Made only by RunLoop::beginActivity(); move-only; the activity ends when the token is
// dropped or end() is called, from any thread (a worker may end its own).
//
//   activity_ = RunLoop::main().beginActivity();
//   ...
//   activity_.end();           // or let it go with its holder
//   if (activity_) { ... }     // still held

#include "platform/foundation/Badge.h"

#include <atomic>
#include <memory>

namespace zindle {

class RunLoop;

class ActivityToken {
public:
    ActivityToken() = default;
    ActivityToken(Badge<RunLoop>, std::shared_ptr<std::atomic<int>> counter);
    ~ActivityToken();
    ActivityToken(ActivityToken&& other) noexcept = default;
    ActivityToken& operator=(ActivityToken&& other) noexcept;
    ActivityToken(const ActivityToken&) = delete;
    ActivityToken& operator=(const ActivityToken&) = delete;

    // Ends the activity now; nothing happens when it has ended already.
    void end();
    bool isHeld() const { return counter_ != nullptr; }
    explicit operator bool() const { return isHeld(); }

private:
    std::shared_ptr<std::atomic<int>> counter_;
};

} // namespace zindle
