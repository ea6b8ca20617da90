#pragma once
// OpenURLNotice: what the simulator does with a URL the app hands to the system. A phone
// leaves the app for the browser, the mail or the store; the simulator instead shows a short
// notice at the top of the screen ("Opening <url>", gone after a few seconds, never in the
// way of touches) and logs one line "open URL <url>". A "tel:" link shows the calling screen,
// which the user ends.
//
//   Application::shared()->setOpenURLHandler(OpenURLNotice::handler());

#include "platform/ui/Application.h"

#include <memory>
#include <string>

namespace zindle {

class Label;
class Timer;
class Window;

class OpenURLNotice {
public:
    static constexpr double kShowSeconds = 3;
    static constexpr float kHeight = 28;

    // The handler to give Application::setOpenURLHandler.
    static Application::OpenURLHandler handler();
    // Shows (or replaces) the notice for the URL and logs its line.
    static void show(const std::string& url);
    // The notice's window while it shows.
    static std::shared_ptr<Window> window();
    // Takes the notice and a calling screen away (before the program ends).
    static void reset();

private:
    static void hide();
};

} // namespace zindle
