#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zindle {

namespace {

// For a system call that cannot fail in a sound program: a loop that carried on without it
// would hang or spin without a word, so the program ends with the reason.
[[noreturn]] void fail(const char* what, int error) {
    Log::line(std::string("RunLoop: ") + what + " failed: " + std::strerror(error) +
              "; the program cannot go on");
    std::abort();
}
} // namespace

RunLoop& RunLoop::main() {
    // Never destroyed: objects that live until exit (the application, its views and their
    // timers) may still reach the loop from their own destructors.
    static RunLoop* const loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop() : activities_(std::make_shared<std::atomic<int>>(0)) {
    // Without it, tasks posted from other threads would never wake the loop.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        fail("eventfd", errno);
    }
}

RunLoop::~RunLoop() {
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(taskMutex_);
        tasks_.tasks.push_back(std::move(task));
        ++tasks_.posted;
    }
    uint64_t one = 1;
    ssize_t written = write(wakeFd_, &one, sizeof one);
    (void)written;
}

void RunLoop::postWhenIdle(Task task) {
    std::lock_guard lock(taskMutex_);
    idleTasks_.tasks.push_back(std::move(task));
    ++idleTasks_.posted;
}

void RunLoop::runQueued(TaskQueue& queue) {
    uint64_t end;
    {
        std::lock_guard lock(taskMutex_);
        end = queue.posted;
    }
    for (;;) {
        Task task;
        {
            std::lock_guard lock(taskMutex_);
            // Tasks are taken in the order they were queued: while fewer than `end` have been
            // taken, the first one left was queued before this pass began.
            if (queue.taken >= end || queue.tasks.empty()) {
                return;
            }
            task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
            ++queue.taken;
        }
        task();
    }
}

bool RunLoop::hasPendingTasks() {
    std::lock_guard lock(taskMutex_);
    return !tasks_.tasks.empty();
}

std::shared_ptr<Timer> RunLoop::addTimer(Badge<Timer>, double interval, bool repeats,
                                         Timer::Callback callback) {
    if (!(interval >= 0)) {
        interval = 0;
    }
    auto timer = std::make_shared<Timer>(Badge<RunLoop>{}, interval, repeats, std::move(callback),
                                         Clock::now() + interval, nextSequence_++);
    timers_.push_back(timer);
    return timer;
}

void RunLoop::removeTimer(Badge<Timer>, const Timer* timer) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [timer](const auto& t) { return t.get() == timer; });
    if (it != timers_.end()) {
        timers_.erase(it);
    }
}

double RunLoop::nextFireDate() const {
    double best = -1;
    for (const auto& t : timers_) {
        if (t->isValid() && !t->isFiring({}) && (best < 0 || t->fireDate() < best)) {
            best = t->fireDate();
        }
    }
    return best;
}

bool RunLoop::fireDueTimers(double now) {
    // Snapshot the due timers in order; each fires at most once per pass so a zero-period
    // repeating timer cannot starve the loop. Timers created meanwhile wait for the next pass.
    std::vector<std::shared_ptr<Timer>> due;
    for (const auto& t : timers_) {
        if (t->isValid() && !t->isFiring({}) && t->fireDate() <= now) {
            due.push_back(t);
        }
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        if (a->fireDate() != b->fireDate()) {
            return a->fireDate() < b->fireDate();
        }
        return a->sequence({}) < b->sequence({});
    });
    bool fired = false;
    for (auto& timer : due) {
        // A callback before it may have turned the loop, and that inner turn fired this one
        // and set its next period: it is not due again in this pass.
        if (!timer->isValid() || timer->isFiring({}) || timer->fireDate() > now) {
            continue;
        }
        double scheduledAt = timer->fireDate();
        if (timer->repeats()) {
            // Keep the period: the next fire is one interval after this one was due; a real
            // clock that fell far behind skips the missed periods.
            double interval = std::max(timer->timeInterval(), 1e-4);
            double next = scheduledAt + interval;
            if (!Clock::isVirtual() && next <= now) {
                next = scheduledAt + interval * (std::floor((now - scheduledAt) / interval) + 1);
            }
            timer->setFireDate({}, next);
        }
        timer->fire();
        fired = true;
    }
    return fired;
}

void RunLoop::wait(double seconds) {
    std::vector<pollfd> fds;
    std::vector<Watch> watched = watches_;
    fds.reserve(watched.size() + 1);
    fds.push_back({wakeFd_, POLLIN, 0});
    for (const auto& w : watched) {
        fds.push_back({w.fd, w.events, 0});
    }
    int timeoutMs =
        seconds <= 0 ? 0 : static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000));
    // A signal cuts the wait short: wait again for what is left of it.
    const double until = Clock::monotonic() + timeoutMs / 1000.0;
    int n;
    while ((n = poll(fds.data(), fds.size(), timeoutMs)) < 0 && errno == EINTR) {
        timeoutMs = std::max(0, static_cast<int>(std::ceil((until - Clock::monotonic()) * 1000)));
    }
    if (n < 0) {
        // Only a broken descriptor set gets here (EFAULT, EINVAL, ENOMEM): say so instead of
        // passing it off as a time-out, and leave the loop to its next turn.
        Log::line(std::string("RunLoop: poll failed: ") + std::strerror(errno));
        return;
    }
    if (n == 0) {
        return;
    }
    if (fds[0].revents & POLLIN) {
        uint64_t count;
        ssize_t got = read(wakeFd_, &count, sizeof count);
        (void)got;
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        const Watch& w = watched[i - 1];
        // Skip descriptors unwatched by an earlier callback of this turn.
        bool stillWatched = std::any_of(watches_.begin(), watches_.end(),
                                        [&](const Watch& x) { return x.id == w.id; });
        if (stillWatched && w.callback) {
            auto callback = w.callback;
            (*callback)(fds[i].revents);
        }
    }
}

void RunLoop::runOnce(double maxWaitSeconds) {
    runPostedTasks();
    // A turn that fired timers ends without blocking: whoever runs the loop checks its
    // condition between turns, and a timer may just have met it.
    const bool fired = fireDueTimers(Clock::now());

    double waitFor = fired ? 0.0 : std::max(0.0, maxWaitSeconds);
    if (!Clock::isVirtual()) {
        double next = nextFireDate();
        if (next >= 0) {
            waitFor = std::min(waitFor, std::max(0.0, next - Clock::now()));
        }
    }
    std::vector<Source> sources = sources_;
    for (const auto& s : sources) {
        double limit = (*s.source)();
        if (limit >= 0) {
            waitFor = std::min(waitFor, limit);
        }
    }
    if (waitFor > 0) {
        runIdleTasks();
    }
    if (quit_ || hasPendingTasks()) {
        waitFor = 0;
    }
    wait(waitFor);
    runPostedTasks();
}

void RunLoop::run() {
    quit_ = false;
    while (!quit_) {
        runOnce(Clock::isVirtual() ? 0.05 : 1.0);
    }
}

void RunLoop::quit() {
    quit_ = true;
}

void RunLoop::runFor(double seconds) {
    if (Clock::isVirtual()) {
        advanceBy(seconds);
        return;
    }
    double end = Clock::monotonic() + seconds;
    quit_ = false;
    while (!quit_) {
        double left = end - Clock::monotonic();
        if (left <= 0) {
            break;
        }
        runOnce(left);
    }
    runPostedTasks();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeoutSeconds) {
    double end = Clock::monotonic() + realTimeoutSeconds;
    while (!done()) {
        double left = end - Clock::monotonic();
        if (left <= 0) {
            return done();
        }
        runOnce(std::min(left, 0.01));
    }
    return true;
}

void RunLoop::settle() {
    double end = Clock::monotonic() + settleLimit_;
    runOnce(0);
    while ((activities_->load() > 0 || hasPendingTasks()) && Clock::monotonic() < end) {
        runOnce(0.005);
    }
    runIdleTasks();
}

void RunLoop::advanceBy(double seconds) {
    if (!Clock::isVirtual()) {
        runFor(seconds);
        return;
    }
    double target = Clock::now() + std::max(0.0, seconds);
    settle();
    for (;;) {
        double next = nextFireDate();
        if (next < 0 || next > target) {
            break;
        }
        if (next > Clock::now()) {
            Clock::setNow(next);
        }
        fireDueTimers(Clock::now());
        settle();
    }
    Clock::setNow(target);
    settle();
}

RunLoopRegistration RunLoop::registration(int id) {
    return RunLoopRegistration({}, *this, id, alive_);
}

RunLoopRegistration RunLoop::watchFd(int fd, short events, FdCallback callback) {
    int id = nextId_++;
    watches_.push_back({id, fd, events, std::make_shared<FdCallback>(std::move(callback))});
    return registration(id);
}

RunLoopRegistration RunLoop::addPollSource(PollSource source) {
    int id = nextId_++;
    sources_.push_back({id, std::make_shared<PollSource>(std::move(source))});
    return registration(id);
}

bool RunLoop::isRegistered(Badge<RunLoopRegistration>, int id) const {
    return std::any_of(watches_.begin(), watches_.end(),
                       [id](const Watch& w) { return w.id == id; }) ||
           std::any_of(sources_.begin(), sources_.end(),
                       [id](const Source& s) { return s.id == id; });
}

void RunLoop::setWatchEvents(Badge<RunLoopRegistration>, int id, short events) {
    for (auto& w : watches_) {
        if (w.id == id) {
            w.events = events;
        }
    }
}

void RunLoop::unregister(Badge<RunLoopRegistration>, int id) {
    std::erase_if(watches_, [id](const Watch& w) { return w.id == id; });
    std::erase_if(sources_, [id](const Source& s) { return s.id == id; });
}

ActivityToken RunLoop::beginActivity() {
    return ActivityToken({}, activities_);
}

void RunLoop::reset() {
    for (auto& t : std::vector<std::shared_ptr<Timer>>(timers_)) {
        t->invalidate();
    }
    timers_.clear();
    watches_.clear();
    sources_.clear();
    quit_ = false;
    std::deque<Task> dropped;
    std::deque<Task> droppedIdle;
    {
        std::lock_guard lock(taskMutex_);
        dropped.swap(tasks_.tasks);
        droppedIdle.swap(idleTasks_.tasks);
        tasks_.taken = tasks_.posted;
        idleTasks_.taken = idleTasks_.posted;
    }
    // Dropped outside the lock: what a task holds may post as it goes.
}

} // namespace zindle
