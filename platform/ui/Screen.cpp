/*
 * Keeps one process-wide Screen, created lazily under a mutex. Its application frame is the bounds
 * shifted down and shortened by the status bar's height; for example 480 x 320 with a 20-point bar
 * gives y 20 and height 300.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

#include <mutex>

namespace zindle {

std::shared_ptr<Screen> Screen::mainScreen() {
    static std::mutex mutex;
    static std::shared_ptr<Screen> instance;
    std::lock_guard lock(mutex);
    if (!instance) {
        instance = std::shared_ptr<Screen>(new Screen());
    }
    return instance;
}

Rect Screen::applicationFrame() const {
    Rect frame = bounds();
    const Rect bar = Application::shared()->statusBarFrame();
    frame.origin.y += bar.height();
    frame.size.height -= bar.height();
    return frame;
}

} // namespace zindle
