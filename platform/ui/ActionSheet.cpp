/*
 * Builds an action sheet and shows it as a full-width strip anchored to the bottom of the main
 * screen, inside a dimmed window at alert level. The constructor fixes each button's index once:
 * destructive, then the others, then cancel. showInView creates one button per title. Each button
 * holds only a weak reference back to the sheet, so a press goes through pressButton, which tells
 * the delegate and then dismisses. isVisible depends only on the weak window pointer, so it turns
 * false as soon as that window is gone or the pointer is reset.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/ControlDrawing.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace zindle {

namespace {

constexpr float Margin = 10;
constexpr float ButtonHeight = 40;
constexpr float TitleHeight = 24;

} // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)),
      titleFont_(Font::systemFontOfSize(13)) {
    setOpaque(false);
    // An empty title means there is no destructive button, and its index stays -1.
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttons_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles) {
        buttons_.push_back(std::move(t));
    }
    if (!cancelButtonTitle.empty()) {
        // The cancel button's index is the count so far, so cancel always comes last. Example:
        // destructive "Delete", others {"Copy"}, cancel "Cancel" gives indices 0, 1, 2, with
        // cancel at 2.
        cancelIndex_ = numberOfButtons();
        buttons_.push_back(std::move(cancelButtonTitle));
    }
}

void ActionSheet::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("title", Value::string(title_));
    std::vector<Value> buttons;
    for (const auto& b : buttons_) {
        buttons.push_back(Value::string(b));
    }
    properties.emplace_back("buttons", Value::array(buttons));
    properties.emplace_back("cancelButtonIndex", Value::integer(cancelIndex_));
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : std::string();
}

// The view argument is ignored; the sheet always spans the main screen.
void ActionSheet::showInView(const std::shared_ptr<View>&) {
    // Returning here stops a second call from adding a second set of buttons while the first set
    // is still showing.
    if (isVisible()) {
        return;
    }
    const Rect screen = Screen::mainScreen()->bounds();
    auto window = std::make_shared<Window>(screen);
    window->setWindowLevel(Window::LevelAlert);
    window->setBackgroundColor(Color::white(0, 0.4f));

    // Buttons start below the top margin, plus the title band when there is a title.
    float y = Margin + (title_.empty() ? 0 : TitleHeight);
    // A weak capture is used because the sheet owns its buttons as subviews; a strong capture in
    // each action would keep the sheet alive through its own buttons.
    auto weakSelf = std::weak_ptr<View>(std::static_pointer_cast<View>(shared_from_this()));
    for (int i = 0; i < numberOfButtons(); ++i) {
        // An extra 6-point gap sets the cancel button apart from the rest.
        if (i == cancelIndex_) {
            y += 6;
        }
        auto button = std::make_shared<Button>(
            ButtonType::RoundedRect, Rect(Margin, y, screen.width() - 2 * Margin, ButtonHeight));
        button->setTitle(buttons_[i]);
        if (i == destructiveIndex_) {
            button->setTitleColor(Color::rgba(0.8f, 0.1f, 0.1f));
        }
        button->addAction(
            [weakSelf, i](Control&) {
                if (auto self = std::dynamic_pointer_cast<ActionSheet>(weakSelf.lock())) {
                    self->pressButton(i);
                }
            },
            ControlEventTouchUpInside);
        addSubview(button);
        y += ButtonHeight + 6;
    }
    // This swaps the trailing 6-point gap for a 10-point bottom margin. Example: with a title and
    // two buttons, y goes 34, then 80, then 126, then 130, so the frame is 130 high at screen
    // height minus 130.
    y += Margin - 6;
    setFrame(Rect(0, screen.height() - y, screen.width(), y));
    // From here the window holds the sheet as a subview.
    window->addSubview(std::static_pointer_cast<View>(shared_from_this()));
    window_ = window;
    window->setVisible(true);
}

void ActionSheet::dismissWithClickedButtonIndex(int, bool) {
    // The window may hold the last strong reference, so the sheet is kept alive until teardown
    // ends.
    auto self = shared_from_this();
    if (auto window = window_.lock()) {
        // Resetting the pointer first makes isVisible false, so a repeated dismiss does nothing.
        window_.reset();
        removeFromSuperview();
        // The list is copied because each removal changes subviews(). Clearing the buttons lets
        // the next showInView rebuild them from scratch.
        for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews())) {
            sub->removeFromSuperview();
        }
        window->setVisible(false);
    }
}

bool ActionSheet::pressButton(int index) {
    if (index < 0 || index >= numberOfButtons()) {
        return false;
    }
    // The delegate may drop its last reference to the sheet during the callback.
    auto self = shared_from_this();
    if (auto d = delegate()) {
        d->actionSheetClickedButtonAtIndex(*this, index);
    }
    // The delegate hears the press before the sheet is dismissed.
    dismissWithClickedButtonIndex(index, true);
    return true;
}

void ActionSheet::drawRect(Context& context, const Rect&) {
    const Rect b = bounds();
    context.setFillColor(Color::white(0.2f, 0.9f));
    context.fillRect(b);
    // The title is drawn in the band that showInView reserved above the buttons.
    if (titleFont_ && !title_.empty()) {
        context.setFillColor(Color::whiteColor());
        context.drawTextInRect(title_, *titleFont_,
                               Rect(Margin, Margin, b.width() - 2 * Margin, TitleHeight),
                               TextAlignment::Center);
    }
}

} // namespace zindle
