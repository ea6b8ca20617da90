#pragma once
// ScreenTest: the fixture of tests that put views on screen. Virtual time starting at T0, a
// fresh application and run loop, and one key window covering the 480 x 320 landscape screen.

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace zindle {

class ScreenTest : public ::testing::Test {
protected:
    static constexpr double T0 = 1000;

    void SetUp() override {
        Clock::useVirtual(T0);
        RunLoop::main().reset();
        app = Application::shared();
        app->reset();
        app->setStatusBarHidden(statusBarHidden_);
        Screen::mainScreen()->setSize({480, 320});
        window = std::make_shared<Window>(Rect(0, 0, 480, 320));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        app->reset();
        RunLoop::main().reset();
        Clock::useReal();
    }

    bool statusBarHidden_ = true;
    std::shared_ptr<Application> app;
    std::shared_ptr<Window> window;
};

} // namespace zindle
