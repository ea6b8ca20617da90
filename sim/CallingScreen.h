#pragma once
// CallingScreen: the simulator's stand-in for the phone application, shown when the app
// opens a "tel:" link. A full-screen window says whom it calls ("Calling 555-1234") with an
// "End Call" button; ending the call logs "call ended <number>" and gives the screen back.
//
//   CallingScreen::show("tel:555-1234");

#include "platform/ui/Control.h"

#include <memory>
#include <string>

namespace zindle {

class Window;

class CallingScreen : public std::enable_shared_from_this<CallingScreen> {
public:
    // The number a tel: link dials (percent escapes decoded; "" when there is none).
    static std::string numberOf(const std::string& url);
    // Shows the screen for the link; a call already shown is replaced.
    static void show(const std::string& url);
    // The screen shown, if any.
    static std::shared_ptr<CallingScreen> current();
    // Takes a shown screen away without ending its call.
    static void reset();

    explicit CallingScreen(std::string number);
    const std::string& number() const { return number_; }
    std::shared_ptr<Window> window() const { return window_; }
    // The end button: the window goes and the screen is the app's again.
    void endCall(Control& sender);

private:
    void build();

    std::string number_;
    std::shared_ptr<Window> window_;
};

} // namespace zindle
