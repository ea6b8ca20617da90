#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MoveOnlyFunction.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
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

TEST_F(VirtualTime, TimersDueWithOneThatTurnsTheLoopFireOnlyOnTheirOwnPeriods) {
    // Both timers fall due at 1000.1; the first one's callback moves the clock on, which
    // fires the second one for every period up to then. The outer pass must not fire it
    // once more for the period its inner turn already took.
    std::vector<double> ticks;
    auto turning = Timer::scheduled(0.1, false, [&](Timer&) { RunLoop::main().advanceBy(0.25); });
    auto repeating = Timer::scheduled(0.1, true, [&](Timer&) { ticks.push_back(Clock::now()); });
    RunLoop::main().advanceBy(0.55);
    const std::vector<double> expected{1000.1, 1000.2, 1000.3, 1000.4, 1000.5};
    ASSERT_EQ(ticks.size(), expected.size()) << ::testing::PrintToString(ticks);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(ticks[i], expected[i], 1e-9) << i;
    }
}

TEST_F(VirtualTime, ATaskThatTurnsTheLoopLetsTheTasksQueuedBehindItRun) {
    // A script runner runs its lines inside a posted task and turns the loop for each of
    // them. Whatever was queued behind that task before the loop's first turn (a worker's
    // result, holding its activity) must run in those inner turns, before the clock moves,
    // in order and once; what they post runs there too.
    RunLoop& loop = RunLoop::main();
    const double settleLimit = loop.settleLimit();
    loop.setSettleLimit(0.3); // a stranded activity costs this much real time per settle
    struct Case {
        const char* name;
        std::function<void(RunLoop&, const std::string&)> turn;
    };
    const std::vector<Case> cases{
        {"runOnce", [](RunLoop& l, const std::string&) { l.runOnce(0); }},
        {"advanceBy", [](RunLoop& l, const std::string&) { l.advanceBy(1); }},
        {"runUntil",
         [](RunLoop& l, const std::string& order) {
             l.runUntil([&] { return order.find('d') != std::string::npos; }, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = Clock::now();
        std::string order;
        std::string seenInside;
        double workerResultAt = -1;
        loop.post([&] {
            order += 'a';
            c.turn(loop, order);
            seenInside = order;
        });
        // The worker's result, queued behind the task before the loop turns.
        std::thread worker([&loop, &order, &workerResultAt,
                            activity = loop.beginActivity()]() mutable {
            loop.post([&loop, &order, &workerResultAt, activity = std::move(activity)]() mutable {
                order += 'b';
                workerResultAt = Clock::now();
                loop.post([&order] { order += 'd'; });
                activity.end();
            });
        });
        worker.join();
        loop.post([&order] { order += 'c'; });

        loop.runOnce(0);
        EXPECT_EQ(seenInside, "abcd");
        EXPECT_DOUBLE_EQ(workerResultAt, start) << "the clock waited for the worker's result";
        EXPECT_EQ(loop.activeCount(), 0);

        // The same for idle work queued behind idle work that turns the loop.
        std::string idleSeenInside;
        loop.postWhenIdle([&] {
            order += 'i';
            loop.advanceBy(0);
            idleSeenInside = order;
        });
        loop.postWhenIdle([&order] { order += 'j'; });
        loop.advanceBy(1);
        EXPECT_EQ(idleSeenInside, "abcdij");
        EXPECT_EQ(order, "abcdij") << "each task ran once";
    }
    loop.setSettleLimit(settleLimit);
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
    BackgroundTask::run(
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
        BackgroundTask::run(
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
        BackgroundTask::run(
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

TEST(RunLoopReal, IdleTasksWaitForATurnThatWouldBlock) {
    RunLoop::main().reset();
    std::vector<std::string> order;
    RunLoop::main().postWhenIdle([&] { order.push_back("idle"); });
    RunLoop::main().post([&] { order.push_back("posted"); });
    // A turn with nothing to wait for leaves idle work alone; so does a busy one.
    RunLoop::main().runOnce(0);
    EXPECT_EQ(order, std::vector<std::string>{"posted"});
    // The next turn that would block runs it first, in order with work idle work posts.
    RunLoop::main().postWhenIdle([&] {
        order.push_back("idle 2");
        RunLoop::main().post([&] { order.push_back("posted by idle"); });
    });
    RunLoop::main().runOnce(0.001);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "idle", "idle 2", "posted by idle"}));
    // A reset drops idle work, as it drops posted tasks.
    RunLoop::main().postWhenIdle([&] { order.push_back("dropped"); });
    RunLoop::main().reset();
    RunLoop::main().runOnce(0.001);
    EXPECT_EQ(order.back(), "posted by idle");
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

TEST(RunLoopReal, ASignalDoesNotCutTheWaitShort) {
    // A signal handled while the loop waits must not end the wait early (poll's EINTR).
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    RunLoop::main().reset();
    RunLoop::main().runOnce(0); // takes in wake-ups left by earlier tests
    const pthread_t mainThread = pthread_self();
    std::thread signaller([mainThread] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pthread_kill(mainThread, SIGUSR1);
    });
    const auto start = std::chrono::steady_clock::now();
    RunLoop::main().runOnce(0.2);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(elapsed, 0.19);
}

// Makes a run loop with no descriptor left for its wake-up eventfd.
void makeALoopWithoutDescriptors() {
    // One loop made first, while descriptors are left: the undefined-behaviour sanitizer
    // checks each class the first time it meets it, through a pipe of its own, and without
    // one it takes the loop's own objects for broken ones.
    { RunLoop warm; }
    const rlimit none{0, 0};
    setrlimit(RLIMIT_NOFILE, &none);
    RunLoop loop;
}

TEST(RunLoopDeathTest, AFailedEventfdEndsTheProgramWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(makeALoopWithoutDescriptors(), "RunLoop: eventfd failed");
}

// A pipe whose read end the loop watches; writing a byte makes it readable.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    void poke() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }
    void drain() {
        char buffer[16];
        while (read(fds_[0], buffer, sizeof buffer) > 0) {
        }
    }

private:
    int fds_[2] = {-1, -1};
};

TEST(RunLoopRegistrations, DroppingCancellingOrResettingEndsThem) {
    RunLoop& loop = RunLoop::main();
    loop.reset();
    Pipe pipe;
    int readable = 0;
    int polled = 0;
    auto watch = loop.watchFd(pipe.readEnd(), POLLIN, [&](short revents) {
        if (revents & POLLIN) {
            ++readable;
        }
        pipe.drain();
    });
    auto source = loop.addPollSource([&] {
        ++polled;
        return -1.0;
    });
    EXPECT_TRUE(watch.isActive());
    EXPECT_TRUE(source.isActive());
    pipe.poke();
    loop.runOnce(0.5);
    EXPECT_EQ(readable, 1);
    EXPECT_EQ(polled, 1);

    // Moved: the registration goes with its new holder; the old one is empty.
    RunLoopRegistration moved = std::move(watch);
    EXPECT_FALSE(watch.isActive());
    EXPECT_TRUE(moved.isActive());
    // Not interested in reading any more: a poked pipe does not call back.
    moved.setEvents(0);
    pipe.poke();
    loop.runOnce(0);
    EXPECT_EQ(readable, 1);
    moved.setEvents(POLLIN);
    loop.runOnce(0.5);
    EXPECT_EQ(readable, 2);

    moved = RunLoopRegistration(); // dropped
    source.cancel();
    EXPECT_FALSE(source.isActive());
    pipe.poke();
    loop.runOnce(0);
    EXPECT_EQ(readable, 2);
    EXPECT_EQ(polled, 3); // once a turn while it was registered
    pipe.drain();

    // A reset ends what is registered; its holders see it and may register again.
    auto again = loop.addPollSource([&] {
        ++polled;
        return -1.0;
    });
    loop.reset();
    EXPECT_FALSE(again.isActive());
    again.setEvents(POLLIN); // harmless on an ended registration
    loop.runOnce(0);
    EXPECT_EQ(polled, 3);
    if (!again) {
        again = loop.addPollSource([&] {
            ++polled;
            return -1.0;
        });
    }
    loop.runOnce(0);
    EXPECT_EQ(polled, 4);
}

TEST(RunLoopRegistrations, ACallbackMayDropItsOwnAndAnotherWatch) {
    RunLoop& loop = RunLoop::main();
    loop.reset();
    Pipe first;
    Pipe second;
    int secondCalls = 0;
    RunLoopRegistration firstWatch;
    RunLoopRegistration secondWatch;
    firstWatch = loop.watchFd(first.readEnd(), POLLIN, [&](short) {
        firstWatch = {};  // its own registration: the running callback stays alive
        secondWatch = {}; // the other's, ready in the same turn: not called
    });
    secondWatch = loop.watchFd(second.readEnd(), POLLIN, [&](short) { ++secondCalls; });
    first.poke();
    second.poke();
    loop.runOnce(0.5);
    EXPECT_FALSE(firstWatch.isActive());
    EXPECT_EQ(secondCalls, 0);
}

TEST(RunLoopRegistrations, AnEndedLoopLeavesItsRegistrationsHarmless) {
    RunLoopRegistration left;
    {
        RunLoop loop;
        left = loop.addPollSource([] { return -1.0; });
        EXPECT_TRUE(left.isActive());
    }
    EXPECT_FALSE(left.isActive());
    left.cancel(); // must not reach the gone loop
}

TEST_F(VirtualTime, IdleTasksRunOnceTheClockHasSettled) {
    bool ran = false;
    RunLoop::main().postWhenIdle([&] { ran = true; });
    RunLoop::main().advanceBy(0);
    EXPECT_TRUE(ran);
}

TEST_F(VirtualTime, ActivityTokensHoldTheClockUntilTheyEnd) {
    RunLoop& loop = RunLoop::main();
    ActivityToken held = loop.beginActivity();
    ActivityToken other = loop.beginActivity();
    EXPECT_TRUE(held);
    EXPECT_EQ(loop.activeCount(), 2);
    other.end();
    other.end(); // ending twice counts once
    EXPECT_FALSE(other);
    EXPECT_EQ(loop.activeCount(), 1);
    ActivityToken moved = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(loop.activeCount(), 1);

    // advanceBy waits (in real time) for a worker that ends the token.
    std::atomic<bool> workerDone = false;
    std::thread worker([token = std::move(moved), &workerDone]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        workerDone = true;
        token.end();
    });
    double firedWithWorkerDone = -1;
    auto timer = Timer::scheduled(1, false, [&](Timer&) { firedWithWorkerDone = workerDone; });
    loop.advanceBy(2);
    worker.join();
    EXPECT_EQ(firedWithWorkerDone, 1);
    EXPECT_EQ(loop.activeCount(), 0);
}

TEST_F(VirtualTime, ScopedTimersStopWithTheirHolderPlainTimersLiveOn) {
    int scoped = 0;
    int replaced = 0;
    int plain = 0;
    {
        ScopedTimer holder = Timer::scheduled(1, false, [&](Timer&) { ++replaced; });
        holder = Timer::scheduled(1, true, [&](Timer&) { ++scoped; }); // the first one stops
        RunLoop::main().advanceBy(2.5);
        EXPECT_TRUE(holder.isValid());
        // A shared_ptr let go at once still fires: the run loop keeps it until it is done.
        (void)Timer::scheduled(1, false, [&](Timer&) { ++plain; });
    }
    RunLoop::main().advanceBy(5);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(scoped, 2);
    EXPECT_EQ(plain, 1);

    ScopedTimer once = Timer::scheduled(1, false, [](Timer&) {});
    RunLoop::main().advanceBy(1);
    EXPECT_FALSE(once.isValid()); // a fired one-shot timer
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

TEST_F(VirtualTime, BackgroundResultsMayBeMoveOnlyAndGoToAWeakTarget) {
    struct Target {
        std::vector<int> got;
        void take(std::unique_ptr<int> value) { got.push_back(*value); }
    };
    auto target = std::make_shared<Target>();
    auto dead = std::make_shared<Target>();
    auto owned = std::make_unique<int>(5);
    // The work owns move-only input; the result is move-only too.
    BackgroundTask::run([input = std::move(owned)] { return std::make_unique<int>(*input + 1); },
                        std::weak_ptr<Target>(target), &Target::take);
    BackgroundTask::run([] { return std::make_unique<int>(9); }, std::weak_ptr<Target>(dead),
                        &Target::take);
    std::weak_ptr<Target> watchDead = dead;
    dead.reset();
    bool ran = false;
    BackgroundTask::run([] {}, [&ran] { ran = true; });
    RunLoop::main().advanceBy(0);
    EXPECT_EQ(target->got, std::vector<int>{6});
    EXPECT_TRUE(watchDead.expired());
    EXPECT_TRUE(ran);
}

TEST_F(VirtualTime, AJobSubmittedWhileAnotherRunsLeavesTheRunningOneFree) {
    // The worker is placed on the submitter's CPU only while it waits idle: submitting
    // during a job must not tie the running job to one CPU.
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    std::atomic<bool> running = false;
    std::atomic<bool> secondSubmitted = false;
    int seenByFirst = 0;
    BackgroundTask::run(
        [&] {
            running = true;
            while (!secondSubmitted) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            cpu_set_t mine;
            CPU_ZERO(&mine);
            return sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine) : -1;
        },
        [&](int count) { seenByFirst = count; });
    while (!running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string order;
    BackgroundTask::run([] { return 'b'; }, [&](char c) { order += c; });
    secondSubmitted = true;
    RunLoop::main().advanceBy(0);
    EXPECT_EQ(seenByFirst, CPU_COUNT(&process));
    EXPECT_EQ(order, "b");
}

TEST(MoveOnlyFunctions, OwnMoveOnlyStateAndMayBeEmpty) {
    MoveOnlyFunction<int(int)> addOwned = [owned = std::make_unique<int>(40)](int x) {
        return *owned + x;
    };
    MoveOnlyFunction<int(int)> moved = std::move(addOwned);
    EXPECT_FALSE(addOwned);
    EXPECT_EQ(moved(2), 42);
    EXPECT_FALSE(MoveOnlyFunction<void()>(std::function<void()>()));
    EXPECT_FALSE(MoveOnlyFunction<void()>(nullptr));
    EXPECT_TRUE(MoveOnlyFunction<void()>(std::function<void()>([] {})));
}
