/*
 * Handles URLs the app asks the system to open. The handler passes each URL to show, which logs
 * it, hands "tel:" links to the calling screen, and otherwise builds a fresh window at the top of
 * the screen with one label. One shared state holds the notice's window and its timer, so at most
 * one notice exists at a time. A new show first hides the old notice, and the timer hides the
 * current one after kShowSeconds.
 */
#include "sim/OpenURLNotice.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sim/CallingScreen.h"

#include <algorithm>
#include <cctype>

namespace zindle {

namespace {

struct NoticeState {
    std::shared_ptr<Window> window;
    ScopedTimer timer;
};

NoticeState& state() {
    static NoticeState notice;
    return notice;
}

// The first four characters are compared without regard to case, so "TEL:5" counts as a telephone
// link; a URL shorter than four characters never does.
bool isTelLink(const std::string& url) {
    if (url.size() < 4) {
        return false;
    }
    std::string scheme = url.substr(0, 4);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "tel:";
}

} // namespace

Application::OpenURLHandler OpenURLNotice::handler() {
    return [](const std::string& url) {
        show(url);
        // The URL is always reported as handled, whatever its scheme.
        return true;
    };
}

std::shared_ptr<Window> OpenURLNotice::window() {
    return state().window;
}

void OpenURLNotice::show(const std::string& url) {
    Log::line("open URL " + url);
    if (isTelLink(url)) {
        CallingScreen::show(url);
        return;
    }
    hide();
    const Rect screen = Screen::mainScreen()->bounds();
    auto window = std::make_shared<Window>(Rect(0, 0, screen.width(), kHeight));
    window->setWindowLevel(Window::LevelAlert + 1);
    window->setBackgroundColor(Color::rgba(0.1f, 0.1f, 0.1f, 0.85f));
    // A notice only: touches go to what lies beneath.
    window->setUserInteractionEnabled(false);
    auto label = std::make_shared<Label>(Rect(8, 0, screen.width() - 16, kHeight));
    label->setText("Opening " + url);
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::systemFontOfSize(12));
    label->setBackgroundColor(Color::clear());
    window->addSubview(label);
    window->setHidden(false);
    state().window = window;
    state().timer = Timer::scheduled(kShowSeconds, false, [](Timer&) { hide(); });
}

void OpenURLNotice::reset() {
    hide();
    CallingScreen::reset();
}

void OpenURLNotice::hide() {
    NoticeState& notice = state();
    // Both the timer and the window are dropped here, so window() answers null until the next
    // show.
    notice.timer.reset();
    if (notice.window) {
        notice.window->setHidden(true);
        notice.window.reset();
    }
}

} // namespace zindle
