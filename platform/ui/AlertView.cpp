/*
 * Builds a fixed-width alert, centered on the main screen, with its height fitted to its contents.
 * layout measures the title and the message within a 260-point width and a capped height, then
 * recreates every button below them and resizes the frame. Every content setter calls layout. The
 * constructor does not, and show calls it after putting the alert into a dimmed window at alert
 * level. A button press goes through pressButton, which informs the delegate and then dismisses.
 * The cancel button, when its title is not empty, is index 0.
 */
#include "platform/ui/AlertView.h"

#include "platform/graphics/TextLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControlDrawing.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace zindle {

namespace {

constexpr float Width = 284;
constexpr float Margin = 12;
constexpr float ButtonHeight = 40;
// Text taller than this is cut, so a huge message cannot push the buttons off screen.
constexpr float MaxTextHeight = 180;

} // namespace

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, Width, 120)), title_(std::move(title)), message_(std::move(message)),
      delegate_(std::move(delegate)), titleFont_(Font::boldSystemFontOfSize(18)),
      messageFont_(Font::systemFontOfSize(15)) {
    setOpaque(false);
    if (!cancelButtonTitle.empty()) {
        // An empty cancel title leaves cancelIndex_ at -1, and the other buttons then start at
        // index 0.
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) {
        buttons_.push_back(std::move(t));
    }
}

void AlertView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("title", Value::string(title_));
    properties.emplace_back("message", Value::string(message_));
    std::vector<Value> buttons;
    for (const auto& b : buttons_) {
        buttons.push_back(Value::string(b));
    }
    properties.emplace_back("buttons", Value::array(buttons));
    properties.emplace_back("cancelButtonIndex", Value::integer(cancelIndex_));
}

void AlertView::setTitle(std::string title) {
    title_ = std::move(title);
    layout();
}

void AlertView::setMessage(std::string message) {
    message_ = std::move(message);
    layout();
}

int AlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    layout();
    // This returns the new button's index. With a cancel button, the first added button is 1.
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : std::string();
}

void AlertView::layout() {
    // The list is copied because removal changes subviews(). Each layout discards every old button
    // and builds new ones.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews())) {
        sub->removeFromSuperview();
    }
    const float textWidth = Width - 2 * Margin;
    float y = Margin;
    // Empty text or a missing font measures as zero, so an absent title or message takes up no
    // height.
    auto measure = [&](const std::string& text, const std::shared_ptr<Font>& font) {
        if (text.empty() || !font) {
            return Size();
        }
        return TextLayout::sizeConstrained(text, *font, {textWidth, MaxTextHeight});
    };
    const Size titleSize = measure(title_, titleFont_);
    titleRect_ = Rect(Margin, y, textWidth, titleSize.height);
    // The 6-point gap under the title is added only when the title has height.
    y += titleSize.height + (titleSize.height > 0 ? 6 : 0);
    const Size messageSize = measure(message_, messageFont_);
    messageRect_ = Rect(Margin, y, textWidth, messageSize.height);
    y += messageSize.height + Margin;

    const int n = numberOfButtons();
    // The owner must be a shared_ptr, since layout calls shared_from_this. The capture is weak
    // because the alert owns its buttons as subviews.
    auto weakSelf = std::weak_ptr<View>(std::static_pointer_cast<View>(shared_from_this()));
    auto makeButton = [&](int index, const Rect& frame) {
        auto button = std::make_shared<Button>(ButtonType::RoundedRect, frame);
        button->setTitle(buttons_[index]);
        button->setTag(index);
        button->addAction(
            [weakSelf, index](Control&) {
                if (auto self = std::dynamic_pointer_cast<AlertView>(weakSelf.lock())) {
                    self->pressButton(index);
                }
            },
            ControlEventTouchUpInside);
        addSubview(button);
    };
    // Exactly two buttons sit side by side, index 0 on the left. Each is w = (260 - 12) / 2 = 124
    // wide, and the second starts at x = 148.
    if (n == 2) {
        const float w = (textWidth - Margin) / 2;
        makeButton(0, Rect(Margin, y, w, ButtonHeight));
        makeButton(1, Rect(Margin * 2 + w, y, w, ButtonHeight));
        y += ButtonHeight + Margin;
    } else {
        // Stacked, the cancel button last.
        for (int i = 0; i < n; ++i) {
            if (i == cancelIndex_) {
                continue;
            }
            makeButton(i, Rect(Margin, y, textWidth, ButtonHeight));
            y += ButtonHeight + 8;
        }
        if (cancelIndex_ >= 0) {
            makeButton(cancelIndex_, Rect(Margin, y, textWidth, ButtonHeight));
            y += ButtonHeight + 8;
        }
        // This trades the last 8-point gap for the 12-point bottom margin.
        y += Margin - 8;
    }
    const Rect screen = Screen::mainScreen()->bounds();
    // The position is floored to whole points. Example: on a 320x480 screen with height 200, the
    // origin is (18, 140).
    setFrame(
        Rect(std::floor(screen.midX() - Width / 2), std::floor(screen.midY() - y / 2), Width, y));
    setNeedsDisplay();
}

void AlertView::show() {
    if (isVisible()) {
        return;
    }
    auto window = std::make_shared<Window>(Screen::mainScreen()->bounds());
    window->setWindowLevel(Window::LevelAlert);
    window->setBackgroundColor(Color::white(0, 0.4f));
    window->addSubview(std::static_pointer_cast<View>(shared_from_this()));
    // The constructor never lays out, so this builds the buttons and fits the frame before the
    // alert is first shown.
    layout();
    window_ = window;
    window->setVisible(true);
}

void AlertView::dismissWithClickedButtonIndex(int, bool) {
    // The window may hold the last strong reference to the alert.
    auto self = shared_from_this();
    if (auto window = window_.lock()) {
        // Resetting the pointer first makes isVisible false, so a second dismiss does nothing.
        window_.reset();
        // The buttons stay as subviews; the next layout replaces them.
        removeFromSuperview();
        window->setVisible(false);
    }
}

bool AlertView::pressButton(int index) {
    if (index < 0 || index >= numberOfButtons()) {
        return false;
    }
    // The delegate may drop its last reference to the alert; stay alive until done.
    auto self = shared_from_this();
    if (auto d = delegate()) {
        d->alertViewClickedButtonAtIndex(*this, index);
    }
    // The delegate is told first, then the alert is dismissed.
    dismissWithClickedButtonIndex(index, true);
    return true;
}

void AlertView::drawRect(Context& context, const Rect&) {
    const Rect b = bounds();
    ControlDrawing::fillRoundedRect(context, b, 10, ControlDrawing::panel());
    ControlDrawing::strokeRoundedRect(context, b, 10, ControlDrawing::border());
    context.setFillColor(ControlDrawing::text());
    if (titleFont_ && !title_.empty()) {
        // The title and message are drawn in the rects that layout computed.
        context.drawTextInRect(title_, *titleFont_, titleRect_, TextAlignment::Center);
    }
    if (messageFont_ && !message_.empty()) {
        context.drawTextInRect(message_, *messageFont_, messageRect_, TextAlignment::Center);
    }
}

} // namespace zindle
