/*
 * Checks that XvfbDisplay::ensure() leaves DISPLAY set, keeping a display the environment already
 * named, or else reusing the one it started when called again.
 */
#include "platform/web/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zindle {
namespace {

TEST(XvfbDisplayTest, EnsureLeavesADisplayNamedInTheEnvironment) {
    const char* before = std::getenv("DISPLAY");
    // Copied before ensure() runs, since ensure() may set DISPLAY and the pointer from getenv need
    // not stay valid after that.
    const std::string previous = before ? before : "";
    if (!XvfbDisplay::ensure()) {
        GTEST_SKIP() << XvfbDisplay::failureReason();
    }
    const char* after = std::getenv("DISPLAY");
    ASSERT_NE(after, nullptr);
    if (!previous.empty()) {
        EXPECT_EQ(previous, after) << "a display that was set is used as it is";
        return;
    }
    // Started here: ":N", and asking again keeps the same one.
    const std::string started = XvfbDisplay::startedDisplay();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started, after);
    EXPECT_EQ(started[0], ':');
    // A second call must succeed and start no other display.
    EXPECT_TRUE(XvfbDisplay::ensure());
    EXPECT_EQ(XvfbDisplay::startedDisplay(), started);
}

} // namespace
} // namespace zindle
