/*
 * Tests NotificationCenter delivery: observers match by name (an empty name matches every name)
 * and optionally by sender, and run in the order they were added. An observer with an owner lives
 * only as long as that owner; one without an owner gets an int token and lives until that token is
 * removed.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zindle;

namespace {
struct Owner {
    std::vector<std::string> seen;
};
} // namespace

TEST(NotificationCenter, DeliversByNameAndObjectInOrderWithUserInfo) {
    NotificationCenter center;
    auto a = std::make_shared<Owner>();
    auto b = std::make_shared<Owner>();
    auto sender = std::make_shared<int>(1);
    auto otherSender = std::make_shared<int>(2);
    std::string order;
    center.addObserver(a, "Show", [&](const Notification& n) {
        order += "a";
        a->seen.push_back(n.name + ":" + n.userInfo["h"].description());
    });
    center.addObserver(
        b, "Show", [&](const Notification&) { order += "b"; }, sender);
    // The empty name makes this observer receive Show and Hide alike.
    center.addObserver(b, "", [&](const Notification& n) { b->seen.push_back(n.name); });

    center.post("Show", otherSender, Value::dictionary({{"h", Value::integer(216)}}));
    EXPECT_EQ(order, "a") << "b asked only for sender's notifications";
    center.post("Show", sender);
    EXPECT_EQ(order, "aab");
    center.post("Hide");
    // The second post carried no userInfo, so the lookup of h describes as (none).
    EXPECT_EQ(a->seen, (std::vector<std::string>{"Show:216", "Show:(none)"}));
    EXPECT_EQ(b->seen, (std::vector<std::string>{"Show", "Show", "Hide"}));

    // Only b's Show observer goes; the later removal by owner alone takes the rest of b's.
    center.removeObserver(b, "Show");
    center.post("Show", sender);
    EXPECT_EQ(order, "aaba");
    center.removeObserver(a);
    center.removeObserver(b);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, DeadOwnersAreSkippedAndForgotten) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_shared<Owner>();
    center.addObserver(owner, "N", [&](const Notification&) { ++calls; });
    owner.reset();
    center.post("N");
    EXPECT_EQ(calls, 0);
    // The post that found the owner gone also dropped its observer.
    EXPECT_EQ(center.observerCount(), 0u);
    // An observer without an owner lives until its token is removed.
    int token = center.addObserver("N", [&](const Notification&) { ++calls; });
    center.post("N");
    center.removeObserver(token);
    center.post("N");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserversChangedDuringAPostAreSafe) {
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    std::string order;
    int second = 0;
    // The first observer removes itself and the third, adds a fourth, and drops the last
    // reference to the owner of the second, all in the middle of the post.
    auto doomed = std::make_shared<Owner>();
    center.addObserver(owner, "N", [&](const Notification&) {
        order += "1";
        center.removeObserver(owner);
        center.removeObserver(second);
        center.addObserver("N", [&](const Notification&) { order += "4"; });
    });
    center.addObserver(doomed, "N", [&](const Notification&) {
        order += "2";
        doomed.reset(); // the owner stays alive until this callback returns
        order += "!";
    });
    // second is captured by reference, so the first observer reads this token when it runs.
    second = center.addObserver("N", [&](const Notification&) { order += "3"; });
    center.post("N");
    // The removal of the third takes effect within this post, while the fourth, added during it,
    // first runs on the next post.
    EXPECT_EQ(order, "12!");
    center.post("N");
    EXPECT_EQ(order, "12!4");
}

TEST(NotificationCenter, PostsFromManyThreads) {
    auto center = NotificationCenter::defaultCenter();
    EXPECT_EQ(center, NotificationCenter::defaultCenter());
    std::atomic<int> calls{0};
    auto owner = std::make_shared<Owner>();
    center->addObserver(owner, "Tick", [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // 4 threads times 100 posts give 400 calls; every tenth iteration adds an observer whose
        // owner dies at the end of the if block, so the adds and the pruning of dead owners run
        // alongside the posts.
        threads.emplace_back([&center, t] {
            for (int i = 0; i < 100; ++i) {
                center->post("Tick");
                if (i % 10 == 0) {
                    auto temp = std::make_shared<int>(t);
                    center->addObserver(temp, "Other", [](const Notification&) {});
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(calls.load(), 400);
    // The default center outlives the test, so its observer is removed here.
    center->removeObserver(owner);
}
