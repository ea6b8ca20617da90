#include "sim/ScreenTitle.h"

#include "app/Classes/BallView.h"
#include "app/Classes/ZindleAppDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace zindle {

namespace {
std::shared_ptr<AlertView> findAlert(const std::shared_ptr<View>& view) {
    if (auto alert = std::dynamic_pointer_cast<AlertView>(view)) {
        return alert;
    }
    for (const auto& sub : view->subviews()) {
        if (auto alert = findAlert(sub)) {
            return alert;
        }
    }
    return nullptr;
}
} // namespace

std::string ScreenTitle::describe(const std::shared_ptr<ZindleAppDelegate>& app) {
    const auto windows = Application::shared()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto alert = findAlert(*it)) {
            return "Zindle - " + alert->title();
        }
    }
    if (app && app->ballView()) {
        return "Zindle - " + app->ballView()->screenDescription();
    }
    return "Zindle";
}

} // namespace zindle
