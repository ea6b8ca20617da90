/*
 * Keeps the application singleton's visible windows, key window, status bar state and active
 * touches, and turns screen-level input into responder calls. dispatchTouches hit tests new
 * fingers against the windows front to back and updates active touches by landing order. deliver
 * then calls the matching touches method once per view. A tap that ends feeds the tap count of the
 * next touch that begins nearby soon after. Hiding the key window passes the key role on.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/AlertPanel.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zindle {

namespace {

// A new touch repeats the last tap when it begins within 0.35 s and 20 points of where that tap
// ended.
constexpr double MultiTapInterval = 0.35;
constexpr float MultiTapDistance = 20;

// The frontmost view of the tree that is an alert panel, or nullptr.
std::shared_ptr<View> findPanel(const std::shared_ptr<View>& view) {
    if (dynamic_cast<AlertPanel*>(view.get())) {
        return view;
    }
    // Works on a copy of the subview list, last to first, so frontmost subviews are searched
    // before earlier ones, depth first.
    auto subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto panel = findPanel(*it)) {
            return panel;
        }
    }
    return nullptr;
}

} // namespace

std::shared_ptr<Application> Application::shared() {
    static std::mutex mutex;
    static std::shared_ptr<Application> instance;
    // The lock makes only one caller create the instance when several ask at once; the private
    // constructor rules out make_shared.
    std::lock_guard lock(mutex);
    if (!instance) {
        instance = std::shared_ptr<Application>(new Application());
    }
    return instance;
}

void Application::launch(std::shared_ptr<ApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
    auto self = shared_from_this();
    if (auto d = delegate_) {
        d->applicationDidFinishLaunching(*this);
    }
}

int Application::main(int argc, char** argv, std::shared_ptr<ApplicationDelegate> delegate) {
    launch(std::move(delegate));
    RunLoop::main().run();
    if (auto d = delegate_) {
        d->applicationWillTerminate(*this);
    }
    return 0;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    auto ordered = windows_;
    // stable_sort keeps windows of equal level in the order they became visible, so later ones
    // stay in front.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() < b->windowLevel();
    });
    return ordered;
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    auto old = keyWindow_.lock();
    // Setting the current key window again does nothing, so neither window hears resign or become
    // twice.
    if (old == window) {
        return;
    }
    if (old) {
        old->resignKeyWindow();
    }
    keyWindow_ = window;
    if (window) {
        window->becomeKeyWindow();
    }
}

void Application::windowDidBecomeVisible(const std::shared_ptr<Window>& window) {
    // A window shown again is not added twice and keeps its place.
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
        windows_.push_back(window);
    }
    View::noteDisplayChange();
}

void Application::windowDidBecomeHidden(const std::shared_ptr<Window>& window) {
    std::erase(windows_, window);
    if (keyWindow_.lock() == window) {
        // The key role passes to the frontmost normal window left.
        std::shared_ptr<Window> next;
        // windows() runs back to front, so the last normal-or-lower window seen is the frontmost;
        // if there is none, the key window becomes nullptr.
        for (const auto& w : windows()) {
            if (w->windowLevel() <= Window::LevelNormal) {
                next = w;
            }
        }
        setKeyWindow(next);
    }
    View::noteDisplayChange();
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool) {
    orientation_ = orientation;
    View::noteDisplayChange();
}

void Application::setStatusBarHidden(bool hidden, bool) {
    statusBarHidden_ = hidden;
    View::noteDisplayChange();
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) {
        return Rect();
    }
    // E.g. a 320-wide screen gives (0, 0, 320, 20).
    return Rect(0, 0, Screen::mainScreen()->bounds().width(), StatusBarHeight);
}

bool Application::openURL(const std::string& url) {
    if (!openURLHandler_) {
        return false;
    }
    // Calls a copy, so a handler that replaces itself while running stays alive until it returns.
    auto handler = openURLHandler_;
    return handler(url);
}

// ---- input ----

std::shared_ptr<View> Application::hitTest(Point screenPoint) const {
    auto ordered = windows();
    // Tries windows front to back, in each window's own coordinates; the first window that hits a
    // view wins.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        const auto& window = *it;
        Point local = window->convertPointFromScreen(screenPoint);
        if (auto hit = window->hitTest(local, nullptr)) {
            return hit;
        }
    }
    return nullptr;
}

TouchSet Application::dispatchTouches(TouchPhase phase, const std::vector<Point>& points) {
    auto self = shared_from_this();
    const double now = Clock::now();
    TouchSet changed;
    switch (phase) {
    case TouchPhase::Began:
        // Fingers already down become stationary, since only the new points change in this event.
        for (const auto& other : touches_) {
            other->setPhase(TouchPhase::Stationary);
        }
        for (Point p : points) {
            int tapCount = 1;
            const float dx = p.x - lastTapPoint_.x, dy = p.y - lastTapPoint_.y;
            // A lastTapTime_ of -1 means no tap has ended yet. E.g. a tap ended at (100,100), then
            // a touch at (110,105) 0.2 s later is about 11 points away, so it gets the last count
            // plus one.
            if (lastTapTime_ >= 0 && now - lastTapTime_ <= MultiTapInterval &&
                std::sqrt(dx * dx + dy * dy) <= MultiTapDistance) {
                tapCount = lastTapCount_ + 1;
            }
            auto touch = std::make_shared<Touch>(p, now, tapCount);
            auto view = hitTest(p);
            // A point that hits no view is dropped. It joins neither the active touches nor the
            // answer.
            if (!view) {
                continue;
            }
            touch->setView(view, view->window());
            touches_.push_back(touch);
            changed.push_back(touch);
        }
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        // Points map to active touches by index, which is landing order. Touches beyond the given
        // points stay stationary and are not reported as changed.
        for (size_t i = 0; i < touches_.size(); ++i) {
            if (i < points.size()) {
                touches_[i]->moveTo(points[i], now);
                touches_[i]->setPhase(TouchPhase::Moved);
                changed.push_back(touches_[i]);
            } else {
                touches_[i]->setPhase(TouchPhase::Stationary);
            }
        }
        break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
        // Every active touch ends, with or without a point; a touch without one keeps its last
        // place.
        for (size_t i = 0; i < touches_.size(); ++i) {
            if (i < points.size()) {
                touches_[i]->moveTo(points[i], now);
            }
            touches_[i]->setPhase(phase);
            changed.push_back(touches_[i]);
        }
        break;
    }
    if (!changed.empty()) {
        deliver(phase, changed);
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // Only an ended event records a tap, taking the last changed touch's place, time and
        // count. Both ended and cancelled events clear the active touches after delivery.
        if (phase == TouchPhase::Ended && !changed.empty()) {
            lastTapPoint_ = changed.back()->screenLocation();
            lastTapTime_ = now;
            lastTapCount_ = changed.back()->tapCount();
        }
        touches_.clear();
    }
    return changed;
}

void Application::deliver(TouchPhase phase, const TouchSet& changed) {
    // Every view gets the same event, which holds all active touches and not only its changed
    // ones.
    const Event event(touches_, Clock::now());
    // Group the changed touches by the view each began on, in order of first appearance.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    for (const auto& touch : changed) {
        auto view = touch->view();
        if (!view) {
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == view; });
        if (it == groups.end()) {
            groups.push_back({view, {touch}});
        } else {
            it->second.push_back(touch);
        }
    }
    for (const auto& [view, touches] : groups) {
        switch (phase) {
        case TouchPhase::Began:
            view->touchesBegan(touches, event);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            view->touchesMoved(touches, event);
            break;
        case TouchPhase::Ended:
            view->touchesEnded(touches, event);
            break;
        case TouchPhase::Cancelled:
            view->touchesCancelled(touches, event);
            break;
        }
    }
}

void Application::tap(Point screenPoint) {
    // Goes through the full Began/Ended path, so repeated taps count as multi-taps like real
    // touches.
    dispatchTouches(TouchPhase::Began, {screenPoint});
    dispatchTouches(TouchPhase::Ended, {screenPoint});
}

void Application::sendAccelerometer(double x, double y, double z) {
    Accelerometer::shared()->accelerate(x, y, z);
}

void Application::typeText(std::string_view text) {
    if (auto responder = firstResponder()) {
        responder->insertText(text);
    }
}

void Application::sendDeleteKey() {
    if (auto responder = firstResponder()) {
        responder->deleteBackward();
    }
}

std::shared_ptr<View> Application::topmostAlertPanel() const {
    auto ordered = windows();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        if (auto panel = findPanel(*it)) {
            return panel;
        }
    }
    return nullptr;
}

bool Application::pressAlertButton(int index) {
    auto panel = topmostAlertPanel();
    // findPanel answers only views that are AlertPanels, so the reference cast succeeds.
    return panel && dynamic_cast<AlertPanel&>(*panel).pressButton(index);
}

void Application::sendMemoryWarning() {
    if (auto d = delegate_) {
        d->applicationDidReceiveMemoryWarning(*this);
    }
}

void Application::reset() {
    // Windows are hidden from a copy, so changes to windows_ during setVisible cannot disturb the
    // loop. The key window is cleared first, so a hide never hands the key role on.
    auto windows = windows_;
    windows_.clear();
    keyWindow_.reset();
    firstResponder_.reset();
    delegate_.reset();
    openURLHandler_ = nullptr;
    touches_.clear();
    lastTapTime_ = -1;
    lastTapCount_ = 0;
    orientation_ = InterfaceOrientation::Portrait;
    statusBarHidden_ = false;
    for (const auto& w : windows) {
        w->setVisible(false);
    }
    windows_.clear();
}

} // namespace zindle
