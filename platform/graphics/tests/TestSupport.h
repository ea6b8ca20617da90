#pragma once
// Helpers shared by the graphics tests: colour comparison and the output folder for pictures.

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zindle::testing {

inline ::testing::AssertionResult near(const Color& actual, const Color& expected,
                                       float tolerance = 0.02f) {
    const bool ok = std::fabs(actual.r - expected.r) <= tolerance &&
                    std::fabs(actual.g - expected.g) <= tolerance &&
                    std::fabs(actual.b - expected.b) <= tolerance &&
                    std::fabs(actual.a - expected.a) <= tolerance;
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
           << ") is not (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.a << ")";
}

// The folder the test harness keeps pictures in ($ZINDLE_TEST_OUTPUT), created on demand.
inline std::filesystem::path outputFolder() {
    const char* env = std::getenv("ZINDLE_TEST_OUTPUT");
    std::filesystem::path folder =
        env && *env ? std::filesystem::path(env)
                    : std::filesystem::temp_directory_path() / "zindle-test-output";
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace zindle::testing
