#include "platform/foundation/BackgroundTask.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zindle {

namespace {

// The queue and its one worker. Made once and never destroyed: the worker may still be
// waiting on it while the process exits.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;

    Worker() {
        std::thread([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [this] { return !jobs.empty(); });
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                job();
            }
        }).detach();
    }
};

Worker& worker() {
    static Worker* const shared = new Worker;
    return *shared;
}

} // namespace

void BackgroundTask::submit(std::function<void()> job) {
    Worker& w = worker();
    {
        const std::lock_guard lock(w.mutex);
        w.jobs.push_back(std::move(job));
    }
    w.wake.notify_one();
}

} // namespace zindle
