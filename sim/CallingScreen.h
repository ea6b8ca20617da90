#pragma once
// CallingScreen: the simulator's stand-in for the phone application, shown when the app
// opens a "tel:" link. From system version 3 on the phone itself asks first: an alert titled
// with the number offers "Cancel" and "Call" (cancelling logs "call cancelled <number>" and
// dials nothing). Older systems dial at once, since the app has asked already. Dialling logs
// "calling <number>" and shows a full-screen window ("Calling", the number) with an
// "End Call" button; ending the call logs "call ended <number>" and gives the screen back.
//
//   CallingScreen::show("tel:555-1234");

#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/Control.h"

#include <memory>
#include <string>

namespace zindle {

class Window;

class AlertView;

class CallingScreen : public std::enable_shared_from_this<CallingScreen>, public AlertViewDelegate {
public:
    // The number a tel: link dials (percent escapes decoded; "" when there is none).
    static std::string numberOf(const std::string& url);
    // Asks to call the link's number (system version 3 and later) or dials it at once; a call
    // already shown or asked for is replaced.
    static void show(const std::string& url);
    // The screen shown or asking, if any.
    static std::shared_ptr<CallingScreen> current();
    // Takes a shown screen away without ending its call.
    static void reset();

    explicit CallingScreen(std::string number);
    const std::string& number() const { return number_; }
    // The calling window; none while the phone still asks.
    std::shared_ptr<Window> window() const { return window_; }
    // The phone's question, while it is on screen.
    std::shared_ptr<AlertView> question() const { return question_.lock(); }
    // The question's buttons: 0 cancels, 1 dials.
    void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;
    // The end button: the window goes and the screen is the app's again.
    void endCall(Control& sender);

private:
    void ask();
    void dial();
    void hide();

    std::string number_;
    std::shared_ptr<Window> window_;
    std::weak_ptr<AlertView> question_;
};

} // namespace zindle
