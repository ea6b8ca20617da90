#pragma once
// RunLoop: the main thread's event loop. It waits in one poll() on watched file descriptors
// (HTTP sockets), an eventfd woken by tasks posted from other threads, and the next timer.
//
// Virtual time: when Clock is virtual, timers fall due only when advanceBy() moves the clock.
// Before the clock moves, the loop lets real time pass until no activity is in flight (an
// HTTP transfer, a background parse, a posted task), bounded by settleLimit(), so a run
// against a real server behaves the same every time.

#include "platform/foundation/Timer.h"

#include <atomic>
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

    // Thread-safe: runs task on this loop's thread at the next turn.
    void post(std::function<void()> task);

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

    // Watched file descriptors (poll events); callbacks get the returned events.
    using FdCallback = std::function<void(short revents)>;
    int watchFd(int fd, short events, FdCallback callback);
    void updateFd(int id, short events);
    void unwatchFd(int id);

    // A source polled every turn; it answers the longest real time (seconds) the loop may
    // wait before asking again (negative: no limit). Used by drivers that keep their own
    // timers (libcurl) and by the frame clock of the window.
    using PollSource = std::function<double()>;
    int addPollSource(PollSource source);
    void removePollSource(int id);

    // While the returned token lives, advanceBy() waits (in real time) before moving the
    // clock. Thread-safe: a worker may drop its token.
    std::shared_ptr<void> beginActivity();
    int activeCount() const { return activities_->load(); }

    // Timers (used by Timer::scheduled).
    std::shared_ptr<Timer> addTimer(double interval, bool repeats, Timer::Callback callback);
    void removeTimer(const Timer* timer);
    size_t timerCount() const { return timers_.size(); }
    // Instant of the earliest valid timer, or a negative number when there is none.
    double nextFireDate() const;

    // Drops every timer, watched descriptor, source and pending task (tests).
    void reset();

private:
    bool hasPendingTasks();
    void runPostedTasks();
    // True when at least one timer fired.
    bool fireDueTimers(double now);
    void settle();
    void wait(double seconds);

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
    std::vector<std::function<void()>> tasks_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<Watch> watches_;
    std::vector<Source> sources_;
    int nextId_ = 1;
    uint64_t nextSequence_ = 1;
    bool quit_ = false;
    double settleLimit_ = 30;
    std::shared_ptr<std::atomic<int>> activities_;
};

} // namespace zindle
