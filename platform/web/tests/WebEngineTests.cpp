#include "platform/web/WebEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zindle {
namespace {

TEST(WebEngineTest, TheModuleIsLookedForBesideTheProgramThenInItsLibFolder) {
    const auto candidates = WebEngine::moduleCandidates("/opt/zindle/bin");
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], "/opt/zindle/bin/zindle-webkit.so");
    EXPECT_EQ(candidates[1], "/opt/zindle/lib/zindle/zindle-webkit.so");
    // Without a program folder only the places beside the library holding the code are left.
    for (const auto& path : WebEngine::moduleCandidates("")) {
        EXPECT_NE(std::find(candidates.begin() + 2, candidates.end(), path), candidates.end());
    }
}

} // namespace
} // namespace zindle
