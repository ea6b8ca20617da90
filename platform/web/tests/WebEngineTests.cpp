#include "platform/web/WebEngine.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

TEST(WebEngineTest, TheModuleIsLookedForBesideTheProgramThenInItsLibFolder) {
    const auto candidates = WebEngine::moduleCandidates("/opt/zindle/bin");
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], "/opt/zindle/bin/zindle-webkit.so");
    EXPECT_EQ(candidates[1], "/opt/zindle/lib/zindle/zindle-webkit.so");
    // Last, where the build put it: a program run from anywhere in the build finds it.
    EXPECT_NE(candidates.back().find("zindle-webkit.so"), std::string::npos);
    EXPECT_EQ(WebEngine::moduleCandidates("").size(), candidates.size() - 2);
}

} // namespace
} // namespace zindle
