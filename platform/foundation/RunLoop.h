#pragma once
// RunLoop: the main thread's event loop. It waits in one poll() on watched file descriptors
// (HTTP sockets), an eventfd woken by tasks posted from other threads, and the next timer.
//
// Virtual time: when Clock is virtual, timers fall due only when advanceBy() moves the clock.
// Before the clock moves, the loop lets real time pass until no activity is in flight (an
// HTTP transfer, a background parse, a posted task), bounded by settleLimit(), so a run
// against a real server behaves the same every time.
//
// Registrations (watched descriptors, poll sources) and activities are handed out as
// objects that end them when dropped: RunLoopRegistration, ActivityToken.

#include "platform/foundation/ActivityToken.h"
#include "platform/foundation/Badge.h"
#include "platform/foundation/MoveOnlyFunction.h"
#include "platform/foundation/RunLoopRegistration.h"
#include "platform/foundation/Timer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zindle {

class RunLoop {
public:
    static RunLoop& main();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Thread-safe: runs task on this loop's thread at the next turn. Tasks run in the order
    // they were posted, each once. A task may turn the loop itself (runOnce, advanceBy,
    // runUntil): the tasks queued behind it run in that inner turn, as they would have run
    // in the next one.
    using Task = MoveOnlyFunction<void()>;
    void post(Task task);
    // Thread-safe: runs task on this loop's thread when the loop next has nothing to do but
    // wait (before it blocks, or when a settle finds nothing in flight), for work that may
    // wait but should not hold up what the user sees (writing a recording, say). It does not
    // wake a waiting loop: whoever needs it run by a deadline must see to that.
    void postWhenIdle(Task task);

    // Runs until quit() is called.
    void run();
    void quit();
    // Real time: turns the loop for that many seconds. Virtual time: advanceBy(seconds).
    void runFor(double seconds);
    // Turns the loop until done() holds or the real-time limit passes; answers done().
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds);
    // One turn: posted tasks, due timers, then at most maxWait seconds of real waiting.
    void runOnce(double maxWaitSeconds);

    // Virtual time: settles real work, then fires everything that falls due within the
    // next `seconds`, in due order (ties in creation order), moving the clock to each due
    // time; timers created by timers are included. Ends with the clock at now + seconds.
    void advanceBy(double seconds);
    // Real time passed at most while waiting for activities before the clock moves.
    void setSettleLimit(double seconds) { settleLimit_ = seconds; }
    double settleLimit() const { return settleLimit_; }

    // A watched file descriptor (poll events); the callback gets the returned events. Watched
    // while the returned registration lives.
    using FdCallback = std::function<void(short revents)>;
    [[nodiscard]] RunLoopRegistration watchFd(int fd, short events, FdCallback callback);

    // A source polled every turn while the returned registration lives; it answers the
    // longest real time (seconds) the loop may wait before asking again (negative: no
    // limit). Used by drivers that keep their own timers (libcurl) and by the frame clock.
    using PollSource = std::function<double()>;
    [[nodiscard]] RunLoopRegistration addPollSource(PollSource source);

    // While the returned token is held, advanceBy() waits (in real time) before moving the
    // clock. Thread-safe: a worker may end its token.
    [[nodiscard]] ActivityToken beginActivity();
    int activeCount() const { return activities_->load(); }

    // Timers: Timer::scheduled adds them, Timer::invalidate removes them.
    std::shared_ptr<Timer> addTimer(Badge<Timer>, double interval, bool repeats,
                                    Timer::Callback callback);
    void removeTimer(Badge<Timer>, const Timer* timer);
    size_t timerCount() const { return timers_.size(); }

    // For RunLoopRegistration.
    bool isRegistered(Badge<RunLoopRegistration>, int id) const;
    void setWatchEvents(Badge<RunLoopRegistration>, int id, short events);
    void unregister(Badge<RunLoopRegistration>, int id);
    // Instant of the earliest valid timer, or a negative number when there is none.
    double nextFireDate() const;

    // Drops every timer, watched descriptor, source and pending task, and forgets a quit()
    // (tests): their registrations end (isActive() answers false).
    void reset();

private:
    // Tasks in the order they were posted. A pass runs, one at a time, those that were
    // queued when it began (what they post waits for the next pass); each is taken off the
    // queue before it runs, so a task that turns the loop leaves the ones behind it to the
    // inner turn instead of holding them (and the activities they end) until it returns.
    struct TaskQueue {
        std::deque<Task> tasks;
        uint64_t posted = 0; // ever queued
        uint64_t taken = 0;  // ever taken off to run, or dropped
    };

    bool hasPendingTasks();
    void runQueued(TaskQueue& queue);
    void runPostedTasks() { runQueued(tasks_); }
    void runIdleTasks() { runQueued(idleTasks_); }
    // True when at least one timer fired.
    bool fireDueTimers(double now);
    void settle();
    void wait(double seconds);
    RunLoopRegistration registration(int id);

    struct Watch {
        int id;
        int fd;
        short events;
        std::shared_ptr<FdCallback> callback;
    };
    struct Source {
        int id;
        std::shared_ptr<PollSource> source;
    };

    int wakeFd_ = -1;
    std::mutex taskMutex_;
    TaskQueue tasks_;     // under taskMutex_
    TaskQueue idleTasks_; // under taskMutex_
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<Watch> watches_;
    std::vector<Source> sources_;
    int nextId_ = 1;
    uint64_t nextSequence_ = 1;
    bool quit_ = false;
    double settleLimit_ = 30;
    std::shared_ptr<std::atomic<int>> activities_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // registrations watch it expire
};

} // namespace zindle
