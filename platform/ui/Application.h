#pragma once
// Application: the single running application. It keeps the visible windows and the key
// window, the status bar state, the first responder, and hands URLs it is asked to open to a
// replaceable handler (the simulator shows and logs them; tests record them).
//
// Input enters here, from the window front end and from scripts alike: dispatchTouches()
// with screen points (hit tested against the windows, front to back), sendAccelerometer(),
// typeText() into the first responder, pressAlertButton() on the topmost alert.
//
//   Application::shared()->launch(delegate);   // calls applicationDidFinishLaunching
//   Application::shared()->tap({240, 160});

#include "platform/graphics/Geometry.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/InterfaceOrientation.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

class View;

class Window;

class Application : public Responder {
public:
    static std::shared_ptr<Application> shared();

    // Sets the delegate and tells it the application has launched.
    void launch(std::shared_ptr<ApplicationDelegate> delegate);
    // launch(), then runs the main run loop until it quits; answers the exit status.
    int main(int argc, char** argv, std::shared_ptr<ApplicationDelegate> delegate);
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Visible windows, back to front.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void windowDidBecomeVisible(const std::shared_ptr<Window>& window);
    void windowDidBecomeHidden(const std::shared_ptr<Window>& window);

    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    // The bar's rectangle on screen; empty while hidden.
    Rect statusBarFrame() const;
    static constexpr float StatusBarHeight = 20;

    // Opening a URL goes to the handler; without one nothing opens and the answer is false.
    using OpenURLHandler = std::function<bool(const std::string& url)>;
    void setOpenURLHandler(OpenURLHandler handler) { openURLHandler_ = std::move(handler); }
    bool openURL(const std::string& url);

    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
    void setFirstResponder(const std::shared_ptr<Responder>& responder) {
        firstResponder_ = responder;
    }

    // ---- input ----
    // One touch event. Began: each point is a new finger. Moved: the points are the new
    // places of the fingers down, in the order they landed. Ended and Cancelled: every finger
    // lifts (at the given points, when given). Answers the touches of the event.
    TouchSet dispatchTouches(TouchPhase phase, const std::vector<Point>& screenPoints);
    // A finger down and up at one point.
    void tap(Point screenPoint);
    // The view a touch at a screen point would hit.
    std::shared_ptr<View> hitTest(Point screenPoint) const;
    const TouchSet& activeTouches() const { return touches_; }
    void sendAccelerometer(double x, double y, double z);
    void typeText(std::string_view text);
    void sendReturnKey() { typeText("\n"); }
    void sendDeleteKey();
    // Presses a button of the topmost alert or action sheet shown; false when none is.
    bool pressAlertButton(int index);
    // The topmost alert or action sheet on screen (cast it to AlertView or ActionSheet),
    // or nullptr.
    std::shared_ptr<View> topmostAlertPanel() const;
    void sendMemoryWarning();

    // Closes every window and forgets delegate, handler, touches and status bar state
    // (between tests).
    void reset();

private:
    Application() = default;
    void deliver(TouchPhase phase, const TouchSet& changed);

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::weak_ptr<Responder> firstResponder_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    bool statusBarHidden_ = false;
    OpenURLHandler openURLHandler_;
    TouchSet touches_;
    Point lastTapPoint_;
    double lastTapTime_ = -1;
    int lastTapCount_ = 0;
};

} // namespace zindle
