#include "platform/foundation/BackgroundTask.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace zindle {

namespace {

// The queue and its one worker. Made once and never destroyed: the worker may still be
// waiting on it while the process exits.
//
// Placement: a job is handed over by a thread that has just received its input and is about
// to wait for the result, so the worker is first allowed only on that thread's CPU. It wakes
// there without a cross-CPU wake-up (on a virtual machine the costliest part of the hand-off,
// and a busy other CPU can delay it further), runs as soon as the submitter waits, and reads
// the input from a warm cache. Once running, the worker is free to move to any CPU again, so
// a long job does not hold up the submitter's CPU; and it is placed only while it waits with
// nothing queued, so a job submitted while another runs never ties the running one down.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MoveOnlyFunction<void()>> jobs;
    pthread_t thread{};
    cpu_set_t allowed{};
    bool placeable = false;
    bool idle = false; // waiting, with no job queued

    Worker() {
        CPU_ZERO(&allowed);
        placeable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
        std::thread running([this] {
            for (;;) {
                MoveOnlyFunction<void()> job;
                {
                    std::unique_lock lock(mutex);
                    idle = jobs.empty();
                    wake.wait(lock, [this] { return !jobs.empty(); });
                    idle = false;
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                if (placeable) {
                    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
                }
                job();
            }
        });
        thread = running.native_handle();
        running.detach();
    }

    // Lets the worker wake only on the calling thread's CPU (see above); a failure leaves it
    // where it was, which is merely slower.
    void placeNearCaller() {
        if (!placeable) {
            return;
        }
        const int cpu = sched_getcpu();
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
            return;
        }
        cpu_set_t here;
        CPU_ZERO(&here);
        CPU_SET(cpu, &here);
        pthread_setaffinity_np(thread, sizeof here, &here);
    }
};

Worker& worker() {
    static Worker* const shared = new Worker;
    return *shared;
}

} // namespace

void BackgroundTask::submit(MoveOnlyFunction<void()> job) {
    Worker& w = worker();
    {
        const std::lock_guard lock(w.mutex);
        // Under the lock: the worker cannot take a job (and start running it) meanwhile.
        if (w.idle) {
            w.placeNearCaller();
        }
        w.jobs.push_back(std::move(job));
    }
    w.wake.notify_one();
}

} // namespace zindle
