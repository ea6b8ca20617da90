/*
 * Plays the phone side of a tel: link: show() takes the number from the link, hides any screen
 * already up, and either asks through an alert or dials at once. The one current screen lives in a
 * function-local static that current(), reset(), the alert's answer and endCall() all read and
 * clear. The alert and the end button refer to the screen only weakly, so that static is what
 * keeps a screen alive. Dialling builds a status-bar-level window; ending the call hides it and
 * hands key status to another window.
 */
#include "sim/CallingScreen.h"

#include "platform/device/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/graphics/Font.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace zindle {

namespace {

// The single slot for the screen that is shown or asking; each static entry point goes through it.
std::shared_ptr<CallingScreen>& shown() {
    static std::shared_ptr<CallingScreen> screen;
    return screen;
}

} // namespace

std::string CallingScreen::numberOf(const std::string& url) {
    const auto colon = url.find(':');
    std::string rest = colon == std::string::npos ? url : url.substr(colon + 1);
    // "tel://123" and "tel:123" both dial 123; a query or fragment is no part of the number.
    while (rest.size() >= 1 && rest[0] == '/') {
        rest.erase(0, 1);
    }
    if (const auto end = rest.find_first_of("?#;"); end != std::string::npos) {
        rest.resize(end);
    }
    return URLEscaping::replacingPercentEscapes(rest, StringEncoding::UTF8).value_or(rest);
}

std::shared_ptr<CallingScreen> CallingScreen::current() {
    return shown();
}

void CallingScreen::reset() {
    if (auto screen = shown()) {
        screen->hide();
        shown().reset();
    }
}

void CallingScreen::show(const std::string& url) {
    if (auto previous = shown()) {
        previous->hide();
    }
    auto screen = std::make_shared<CallingScreen>(numberOf(url));
    // Stored before asking or dialling, so current() already returns this screen while its alert
    // is up.
    shown() = screen;
    // Older systems leave the asking to the app; newer ones never dial without the user's word.
    if (Device::currentDevice()->systemMajorVersion() >= 3) {
        screen->ask();
    } else {
        screen->dial();
    }
}

CallingScreen::CallingScreen(std::string number) : number_(std::move(number)) {}

void CallingScreen::hide() {
    // The delegate is detached before the alert is dismissed, so nothing the alert reports
    // afterwards reaches this screen.
    if (auto question = question_.lock()) {
        question->setDelegate({});
        question->dismissWithClickedButtonIndex(question->cancelButtonIndex(), false);
    }
    question_.reset();
    if (window_) {
        window_->setHidden(true);
    }
}

void CallingScreen::ask() {
    // The delegate is handed over as a weak pointer and question_ is weak too, so neither the
    // alert nor this screen keeps the other alive.
    auto question = std::make_shared<AlertView>(number_, "", weak_from_this(), "Cancel",
                                                std::vector<std::string>{"Call"});
    question_ = question;
    question->show();
}

void CallingScreen::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
    // Keeps this screen alive to the end of the method, since clearing the slot below may drop its
    // last owner.
    auto self = shared_from_this();
    question_.reset();
    if (buttonIndex != alertView.cancelButtonIndex()) {
        dial();
        return;
    }
    Log::line("call cancelled " + number_);
    // The slot is cleared only if no later show() has replaced this screen.
    if (shown() == self) {
        shown().reset();
    }
}

void CallingScreen::dial() {
    Log::line("calling " + number_);
    const Rect bounds = Screen::mainScreen()->bounds();
    window_ = std::make_shared<Window>(bounds);
    window_->setWindowLevel(Window::LevelStatusBar);
    window_->setBackgroundColor(Color::white(0.12f));

    auto title =
        std::make_shared<Label>(Rect(20, bounds.height() * 0.25f, bounds.width() - 40, 30));
    title->setText("Calling");
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(Color::white(0.8f));
    title->setFont(Font::systemFontOfSize(18));
    title->setBackgroundColor(Color::clear());
    window_->addSubview(title);

    auto number =
        std::make_shared<Label>(Rect(20, bounds.height() * 0.25f + 34, bounds.width() - 40, 40));
    number->setText(number_);
    number->setTextAlignment(TextAlignment::Center);
    number->setTextColor(Color::whiteColor());
    number->setFont(Font::boldSystemFontOfSize(28));
    number->setAdjustsFontSizeToFitWidth(true);
    number->setBackgroundColor(Color::clear());
    window_->addSubview(number);

    auto end =
        std::make_shared<Button>(ButtonType::RoundedRect, Rect((bounds.width() - 160) * 0.5f,
                                                               bounds.height() - 90, 160, 50));
    end->setTitle("End Call");
    end->setBackgroundColor(Color::rgba(0.8f, 0.1f, 0.1f));
    end->setTitleColor(Color::whiteColor());
    // The button refers to the screen weakly, so a screen taken out of the slot is not kept alive
    // by its own window.
    end->addTarget(std::weak_ptr<CallingScreen>(shared_from_this()), &CallingScreen::endCall,
                   ControlEventTouchUpInside);
    window_->addSubview(end);
    window_->makeKeyAndVisible();
}

void CallingScreen::endCall(Control&) {
    auto self = shared_from_this();
    Log::line("call ended " + number_);
    // Whether the calling window is key is read before it is hidden; key status is handed on only
    // in that case.
    const bool wasKey = Application::shared()->keyWindow() == window_;
    window_->setHidden(true);
    // The screen goes back to the window that was in front before the call.
    if (wasKey) {
        const auto windows = Application::shared()->windows();
        // Going from the last window in the list back, the first whose level is below alert level
        // becomes key; if none is, no window is made key.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if ((*it)->windowLevel() < Window::LevelAlert) {
                (*it)->makeKeyWindow();
                break;
            }
        }
    }
    if (shown() == self) {
        shown().reset();
    }
}

} // namespace zindle
