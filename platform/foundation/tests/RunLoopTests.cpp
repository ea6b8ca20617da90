#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

using namespace zindle;

class VirtualTime : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        Clock::useVirtual(1000);
    }
    void TearDown() override {
        RunLoop::main().reset();
        Clock::useReal();
    }
};

TEST_F(VirtualTime, TenThousandFiringsInOrderInWellUnderASecond) {
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> events;
    int ticks = 0;
    int offPeriod = 0;
    auto repeating = Timer::scheduled(0.1, true, [&](Timer& t) {
        ++ticks;
        // Each tick lands on its own period: the clock reads the due time, no drift.
        if (std::abs(Clock::now() - (1000 + 0.1 * ticks)) > 1e-6) {
            ++offPeriod;
        }
        events.push_back("tick");
        if (ticks == 5) {
            // A one-shot made inside a callback falls due between ticks 6 and 7.
            Timer::scheduled(0.15, false, [&](Timer&) { events.push_back("oneshot"); });
        }
        if (ticks == 10000) {
            t.invalidate();
        }
    });
    RunLoop::main().advanceBy(1000.05);
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(ticks, 10000);
    EXPECT_EQ(offPeriod, 0);
    ASSERT_GT(events.size(), 7u);
    EXPECT_EQ(events[5], "tick");
    EXPECT_EQ(events[6], "oneshot");
    EXPECT_EQ(events[7], "tick");
    // 1000 virtual seconds must not wait in real time; the generous bound keeps sanitizer
    // builds on a loaded machine from failing while still catching any real waiting.
    double seconds = std::chrono::duration<double>(elapsed).count();
    RecordProperty("real_seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 5.0);
    EXPECT_DOUBLE_EQ(Clock::now(), 2000.05);
}

TEST_F(VirtualTime, TiesFireInCreationOrderAndInvalidatedTimersStaySilent) {
    std::string order;
    auto a = Timer::scheduled(1, false, [&](Timer&) { order += "a"; });
    auto b = Timer::scheduled(1, false, [&](Timer&) { order += "b"; });
    auto c = Timer::scheduled(0.5, false, [&](Timer&) { order += "c"; });
    auto d = Timer::scheduled(1, false, [&](Timer&) { order += "d"; });
    d->invalidate();
    RunLoop::main().advanceBy(0.99);
    EXPECT_EQ(order, "c");
    RunLoop::main().advanceBy(0.01);
    EXPECT_EQ(order, "cab");
    EXPECT_FALSE(a->isValid());
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

TEST_F(VirtualTime, NestedLoopTurnsInsideACallbackDoNotFireThatTimerAgain) {
    // A callback that turns the loop itself (a script runner waiting in real time, say) must
    // not see its own timer fire again while it is still running.
    int outer = 0;
    int inner = 0;
    auto once = Timer::scheduled(0.1, false, [&](Timer&) {
        ++outer;
        Timer::scheduled(0.2, false, [&](Timer&) { ++inner; });
        RunLoop::main().runOnce(0);
        RunLoop::main().advanceBy(0.5);
    });
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
    EXPECT_FALSE(once->isValid());
}

TEST_F(VirtualTime, WeakTargetThatDiedIsSkipped) {
    struct Target {
        int fired = 0;
        void onTimer(Timer&) { ++fired; }
    };
    auto target = std::make_shared<Target>();
    auto timer = Timer::scheduled(0.1, std::weak_ptr<Target>(target), &Target::onTimer, true);
    RunLoop::main().advanceBy(0.25);
    EXPECT_EQ(target->fired, 2);
    target.reset();
    RunLoop::main().advanceBy(1); // must not touch the dead target
    EXPECT_TRUE(timer->isValid());
}

TEST_F(VirtualTime, AdvanceWaitsForBackgroundWorkBeforeMovingTheClock) {
    double deliveredAt = 0;
    BackgroundTask::run<int>(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return 7;
        },
        [&](int v) {
            EXPECT_EQ(v, 7);
            deliveredAt = Clock::now();
        });
    RunLoop::main().advanceBy(5);
    EXPECT_DOUBLE_EQ(deliveredAt, 1000);
}

TEST_F(VirtualTime, BackgroundWorkRunsOffTheMainThreadAndResultsComeInOrder) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> delivered;
    for (int i = 0; i < 20; ++i) {
        BackgroundTask::run<int>(
            [i, mainThread] { return std::this_thread::get_id() == mainThread ? -1 : i; },
            [&](int v) {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                delivered.push_back(v);
            });
    }
    RunLoop::main().advanceBy(1);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(delivered, expected);
}

TEST_F(VirtualTime, BackgroundWorkMayRunOnEveryCPUTheProcessMay) {
    // The worker wakes on the submitting thread's CPU, but a job must not stay tied to it:
    // while it runs it may use every CPU the process may.
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        BackgroundTask::run<int>(
            [] {
                cpu_set_t mine;
                CPU_ZERO(&mine);
                return sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine) : -1;
            },
            [&](int count) { seen.push_back(count); });
        RunLoop::main().advanceBy(0.1);
    }
    EXPECT_EQ(seen, std::vector<int>(3, CPU_COUNT(&process)));
}

TEST(RunLoopReal, TasksPostedFromOtherThreadsRunOnTheLoop) {
    RunLoop::main().reset();
    int sum = 0;
    std::vector<std::thread> threads;
    for (int i = 1; i <= 4; ++i) {
        threads.emplace_back([i, &sum] { RunLoop::main().post([i, &sum] { sum += i; }); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return sum == 10; }, 5));
}

TEST(RunLoopReal, RepeatingTimerKeepsItsPeriodUntilQuit) {
    RunLoop::main().reset();
    int fired = 0;
    auto start = std::chrono::steady_clock::now();
    auto t = Timer::scheduled(0.01, true, [&](Timer& timer) {
        if (++fired == 5) {
            timer.invalidate();
            RunLoop::main().quit();
        }
    });
    RunLoop::main().run();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(fired, 5);
    EXPECT_GE(elapsed, 0.045);
}

TEST(RunLoopReal, ATurnThatFiredATimerEndsWithoutWaiting) {
    RunLoop::main().reset();
    bool fired = false;
    auto timer = Timer::scheduled(0, false, [&](Timer&) { fired = true; });

    // A guard wakes the loop after a few seconds, so a turn that wrongly waits cannot hang
    // the test; it shows as the guard's task having run.
    std::mutex mutex;
    std::condition_variable stop;
    bool stopped = false;
    std::atomic<bool> guardWoke = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!stop.wait_for(lock, std::chrono::seconds(5), [&] { return stopped; })) {
            RunLoop::main().post([&] { guardWoke = true; });
        }
    });

    RunLoop::main().runOnce(3600);
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    stop.notify_one();
    guard.join();
    RunLoop::main().runOnce(0);

    EXPECT_TRUE(fired);
    EXPECT_FALSE(guardWoke);
}
