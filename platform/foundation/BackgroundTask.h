#pragma once
// BackgroundTask: runs work off the main thread and hands the result back to the main run
// loop without waiting. The run loop counts it as an activity until the result has been
// delivered, so virtual time waits for it. Tasks run on one long-lived worker thread: waking
// a waiting thread is quicker than starting one per task, which on a busy machine can wait
// milliseconds for its first time slice.
//
// Order: jobs run one at a time, in the order they were submitted, and their results reach
// the main loop in that same order (between other tasks posted to it meanwhile).
//
// Callbacks are moved, never copied, so they may own move-only data. The result type is that
// of the work; work that answers nothing gets done() without arguments. The work and what it
// captures are destroyed on the worker; done() and its captures on the main thread.
//
//   BackgroundTask::run([bytes = std::move(bytes)] { return parse(bytes); },
//                       weakSelf, &AdView::didParse);   // skipped once the view is gone
//   BackgroundTask::run([] { return 7; }, [](int seven) { use(seven); });

#include "platform/foundation/MoveOnlyFunction.h"
#include "platform/foundation/RunLoop.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace zindle {

class BackgroundTask {
public:
    template <class Work, class Done> static void run(Work&& work, Done&& done) {
        using Result = std::invoke_result_t<std::decay_t<Work>&>;
        submit([work = std::forward<Work>(work), done = std::forward<Done>(done),
                activity = RunLoop::main().beginActivity()]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
                RunLoop::main().post(
                    [done = std::move(done), activity = std::move(activity)]() mutable {
                        done();
                        activity.end();
                    });
            } else {
                RunLoop::main().post([done = std::move(done), result = work(),
                                      activity = std::move(activity)]() mutable {
                    done(std::move(result));
                    activity.end();
                });
            }
        });
    }

    // done is a method of a weakly held target: skipped when the target is gone by then.
    template <class Work, class T, class... Arg>
    static void run(Work&& work, std::weak_ptr<T> target, void (T::*method)(Arg...)) {
        static_assert(sizeof...(Arg) <= 1, "done takes the result, or nothing");
        run(std::forward<Work>(work), [target = std::move(target), method](auto&&... result) {
            if (auto strong = target.lock()) {
                ((*strong).*method)(std::forward<decltype(result)>(result)...);
            }
        });
    }

private:
    // Queues a job for the worker thread (started on first use, kept for the process).
    static void submit(MoveOnlyFunction<void()> job);
};

} // namespace zindle
