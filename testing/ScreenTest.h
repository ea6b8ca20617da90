#pragma once
// ScreenTest: the fixture of tests that put views on screen. Virtual time starting at T0, a
// fresh application and run loop, and one key window covering the 480 x 320 landscape screen
// (TestScreen). Header only: a test that uses it links platform/ui itself.

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "testing/TestScreen.h"

#include <gtest/gtest.h>

#include <memory>

namespace zindle::test {

class ScreenTest : public ::testing::Test {
protected:
    static constexpr double T0 = 1000;

    void SetUp() override {
        Clock::useVirtual(T0);
        RunLoop::main().reset();
        app = Application::shared();
        window = TestScreen::keyWindow(statusBarHidden_);
    }
    // Also after a test skipped in a fixture's SetUp before this one ran.
    void TearDown() override {
        if (app) {
            app->reset();
        }
        RunLoop::main().reset();
        Clock::useReal();
    }

    bool statusBarHidden_ = true;
    std::shared_ptr<Application> app;
    std::shared_ptr<Window> window;
};

} // namespace zindle::test
