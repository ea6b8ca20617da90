#pragma once
// BackgroundTask: runs work on a thread of its own and hands the result back to the main
// run loop without waiting. The run loop counts it as an activity until the result has
// been delivered, so virtual time waits for it.
//
//   BackgroundTask::run<Value>([bytes] { return parse(bytes); },
//                              [weakSelf](Value v) { if (auto s = weakSelf.lock()) s->use(v); });

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <thread>

namespace zindle {

class BackgroundTask {
public:
    template <class R> static void run(std::function<R()> work, std::function<void(R)> done) {
        auto activity = RunLoop::main().beginActivity();
        std::thread([work = std::move(work), done = std::move(done), activity]() mutable {
            auto result = std::make_shared<R>(work());
            RunLoop::main().post([done = std::move(done), result, activity]() mutable {
                done(std::move(*result));
                activity.reset();
            });
        }).detach();
    }
};

} // namespace zindle
