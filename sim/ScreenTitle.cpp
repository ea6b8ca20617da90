/*
 * Builds the window title: the alert's title when the topmost alert panel is an AlertView, else
 * the ball view's screen description when the app has one, else just "Zindle".
 */
#include "sim/ScreenTitle.h"

#include "app/Classes/BallView.h"
#include "app/Classes/ZindleAppDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace zindle {

std::string ScreenTitle::describe(const std::shared_ptr<ZindleAppDelegate>& app) {
    if (auto alert =
            std::dynamic_pointer_cast<AlertView>(Application::shared()->topmostAlertPanel())) {
        return "Zindle - " + alert->title();
    }
    if (app && app->ballView()) {
        return "Zindle - " + app->ballView()->screenDescription();
    }
    return "Zindle";
}

} // namespace zindle
