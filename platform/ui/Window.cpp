#include "platform/ui/Window.h"

#include "platform/ui/Application.h"

namespace zindle {

Window::Window(const Rect& frame) : View(frame) {}

void Window::makeKeyAndVisible() {
    setHidden(false);
    setVisible(true);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    Application::shared()->setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const {
    return Application::shared()->keyWindow().get() == this;
}

void Window::setVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    if (visible) {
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
