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
        // Work the test's closed screens left in flight (a page emptying its view) ends while
        // the loop still serves it; clearing the loop first would leave it held for good.
        RunLoop::main().runUntil([] { return RunLoop::main().activeCount() == 0; }, 5);
        RunLoop::main().reset();
        Clock::useReal();
    }

    bool statusBarHidden_ = true;
    std::shared_ptr<Application> app;
    std::shared_ptr<Window> window;
};

} // namespace zindle::test
