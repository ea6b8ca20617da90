#pragma once
// TestScreen: the app's screen for tests that put views on it: a fresh application (status
// bar hidden unless asked), the 480 x 320 landscape screen, and one key window covering it.
// Header only: a test that uses it links platform/ui itself.
//
//   window = TestScreen::keyWindow();

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <memory>

namespace zindle::test {

class TestScreen {
public:
    static std::shared_ptr<Window> keyWindow(bool statusBarHidden = true) {
        auto app = Application::shared();
        app->reset();
        app->setStatusBarHidden(statusBarHidden);
        Screen::mainScreen()->setSize({480, 320});
        auto window = std::make_shared<Window>(Rect(0, 0, 480, 320));
        window->makeKeyAndVisible();
        return window;
    }

private:
    TestScreen() = delete;
};

} // namespace zindle::test
