/*
 * Ties a window's visibility to the application. The constructor hides the window without notice,
 * and setHidden reports each real change to the application, which keeps the visible windows and
 * the key window. The responder chain ends at the application once the views run out.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"

namespace zindle {

Window::Window(const Rect& frame) : View(frame) {
    // Not yet on screen: nothing to tell the application.
    layer()->mutableModel().hidden = true;
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    Application::shared()->setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const {
    return Application::shared()->keyWindow().get() == this;
}

void Window::setHidden(bool hidden) {
    // Repeating the current value returns early, so the application hears each show or hide once.
    if (hidden == isHidden()) {
        return;
    }
    View::setHidden(hidden);
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    if (!hidden) {
        Application::shared()->windowDidBecomeVisible(self);
    } else {
        Application::shared()->windowDidBecomeHidden(self);
    }
}

std::shared_ptr<Responder> Window::nextResponder() const {
    if (auto parent = View::nextResponder()) {
        return parent;
    }
    return Application::shared();
}

} // namespace zindle
