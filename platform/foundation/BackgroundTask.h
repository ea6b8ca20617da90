#pragma once
// BackgroundTask: runs work off the main thread and hands the result back to the main run
// loop without waiting. The run loop counts it as an activity until the result has been
// delivered, so virtual time waits for it. Tasks run in order on one long-lived worker
// thread: waking a waiting thread is quicker than starting one per task, which on a busy
// machine can wait milliseconds for its first time slice.
//
//   BackgroundTask::run<Value>([bytes] { return parse(bytes); },
//                              [weakSelf](Value v) { if (auto s = weakSelf.lock()) s->use(v); });

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>

namespace zindle {

class BackgroundTask {
public:
    template <class R> static void run(std::function<R()> work, std::function<void(R)> done) {
        auto activity = RunLoop::main().beginActivity();
        submit([work = std::move(work), done = std::move(done), activity]() mutable {
            auto result = std::make_shared<R>(work());
            RunLoop::main().post([done = std::move(done), result, activity]() mutable {
                done(std::move(*result));
                activity.reset();
            });
        });
    }

private:
    // Queues a job for the worker thread (started on first use, kept for the process).
    static void submit(std::function<void()> job);
};

} // namespace zindle
