/*
 * Ties one registration id to its loop through a raw pointer guarded by a weak pointer that
 * expires with the loop, so each call first checks that the loop still lives before touching it. A
 * move hands over the pointer, id and weak pointer and leaves the source empty, so only one holder
 * ever unregisters. cancel() unregisters and then clears all three, which makes a second cancel(),
 * or the destructor after it, do nothing.
 */
#include "platform/foundation/RunLoopRegistration.h"

#include "platform/foundation/RunLoop.h"

namespace zindle {

RunLoopRegistration::RunLoopRegistration(Badge<RunLoop>, RunLoop& loop, int id,
                                         std::weak_ptr<void> loopAlive)
    : loop_(&loop), id_(id), loopAlive_(std::move(loopAlive)) {}

RunLoopRegistration::~RunLoopRegistration() {
    cancel();
}

RunLoopRegistration::RunLoopRegistration(RunLoopRegistration&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), id_(std::exchange(other.id_, 0)),
      loopAlive_(std::move(other.loopAlive_)) {}

RunLoopRegistration& RunLoopRegistration::operator=(RunLoopRegistration&& other) noexcept {
    if (this != &other) {
        cancel();
        loop_ = std::exchange(other.loop_, nullptr);
        id_ = std::exchange(other.id_, 0);
        loopAlive_ = std::move(other.loopAlive_);
    }
    return *this;
}

RunLoop* RunLoopRegistration::loop() const {
    // The weak pointer is checked as well as the raw pointer: the loop may already be destroyed,
    // and then the raw pointer dangles.
    return loop_ && !loopAlive_.expired() ? loop_ : nullptr;
}

bool RunLoopRegistration::isActive() const {
    RunLoop* const running = loop();
    return running && running->isRegistered({}, id_);
}

void RunLoopRegistration::setEvents(short events) {
    if (RunLoop* const running = loop()) {
        running->setWatchEvents({}, id_, events);
    }
}

void RunLoopRegistration::cancel() {
    if (RunLoop* const running = loop()) {
        running->unregister({}, id_);
    }
    loop_ = nullptr;
    id_ = 0;
    loopAlive_.reset();
}

} // namespace zindle
