#pragma once
// Window: the root of a view tree on screen. Its frame is in screen coordinates. A new
// window is hidden; it shows once it is unhidden (makeKeyAndVisible, setHidden(false) or
// setVisible(true)), and while it shows the application keeps it. Visible windows are drawn
// back to front by level, then by the order in which they became visible. One window at a
// time is the key window.
//
//   auto window = std::make_shared<Window>(Screen::mainScreen()->bounds());
//   window->addSubview(controller->view());
//   window->makeKeyAndVisible();

#include "platform/ui/View.h"

namespace zindle {

class Window : public View {
public:
    static constexpr float LevelNormal = 0;
    static constexpr float LevelStatusBar = 1000;
    static constexpr float LevelAlert = 2000;

    explicit Window(const Rect& frame = Rect());

    std::string className() const override { return "Window"; }

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Shows or hides the window on screen (a hidden window leaves the application's list).
    void setVisible(bool visible) { setHidden(!visible); }
    bool isVisible() const { return !isHidden(); }
    void setHidden(bool hidden) override;

    float windowLevel() const { return level_; }
    void setWindowLevel(float level) { level_ = level; }

    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // The window ends the chain of views; the application comes next.
    std::shared_ptr<Responder> nextResponder() const override;

private:
    float level_ = LevelNormal;
};

} // namespace zindle
