/*
 * Builds and runs the shared on-screen keyboard window: a singleton created on first use that lays
 * out key rectangles for a letters or numbers layout, turns touches into key presses that type
 * into the application, and slides itself in and out with animations. firstResponderDidChange
 * chooses between show and hide. Each slide bumps a generation counter, so only the latest slide's
 * completion updates state_ and posts its Did notification. The Will and Did notifications carry
 * the bounds and the start and end centres as dictionaries built by valueWithRect and
 * valueWithPoint, which rectFromValue and pointFromValue read back.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlDrawing.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zindle {

namespace {

// Each character is one key; layoutKeys turns each into a one-character string.
constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// One key per entry; the third row of the number layout holds punctuation.
const std::vector<std::string> kNumberRows[] = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""},
    {".", ",", "?", "!", "'", "+", "=", "_"},
};

// Only ASCII a to z change, so digits and punctuation come back as they were.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

// Created lazily under a mutex. Token is private to Keyboard, so code outside it gets the keyboard
// here instead of constructing another.
std::shared_ptr<Keyboard> Keyboard::shared() {
    static std::mutex mutex;
    static std::shared_ptr<Keyboard> instance;
    std::lock_guard lock(mutex);
    if (!instance) {
        instance = std::make_shared<Keyboard>(Token{});
    }
    return instance;
}

// The frame comes from the main screen before the window exists, so the keys can be laid out at
// once.
Keyboard::Keyboard(Token) : Window(frameOnScreen()) {
    setWindowLevel(LevelKeyboard);
    setBackgroundColor(Color::rgba(0.55f, 0.58f, 0.63f));
    layoutKeys();
}

// Example: a 480x320 screen is wider than high, so the height is 162 and the frame is (0, 158,
// 480, 162).
Rect Keyboard::frameOnScreen() {
    const Rect screen = Screen::mainScreen()->bounds();
    const float height = screen.width() > screen.height() ? LandscapeHeight : PortraitHeight;
    return Rect(0, screen.height() - height, screen.width(), height);
}

bool Keyboard::isVisible() const {
    if (state_ != State::Showing && state_ != State::Shown) {
        return false;
    }
    // The application forgets its windows when it is reset (tests): then nothing shows.
    const auto windows = Application::shared()->windows();
    return std::find(windows.begin(), windows.end(), shared_from_this()) != windows.end();
}

// The return key's title depends on the first responder, so it is read back from the laid-out
// keys.
void Keyboard::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    Window::describe(properties);
    properties.emplace_back("layout",
                            Value::string(layout_ == Layout::Letters ? "letters" : "numbers"));
    properties.emplace_back("shifted", Value::boolean(shifted_));
    std::string returnTitle;
    for (const auto& key : keys_) {
        if (key.action == KeyAction::Return) {
            returnTitle = key.title;
        }
    }
    properties.emplace_back("returnKey", Value::string(returnTitle));
}

// Keys are laid out again whenever a text-taking responder arrives, so the return key takes that
// responder's title. A keyboard already showing or sliding in stays up with no new slide. A
// keyboard that is sliding away is turned back.
void Keyboard::firstResponderDidChange() {
    auto responder = Application::shared()->firstResponder();
    const bool wanted = responder && responder->usesKeyboard();
    if (wanted) {
        layoutKeys();
        setNeedsDisplay();
    }
    if (wanted && !isVisible()) {
        show();
    } else if (!wanted && isVisible()) {
        hide();
    }
}

// The bounds always have origin zero and the resting frame's size, whatever the current centre.
void Keyboard::post(const char* name, Point centerBegin, Point centerEnd) {
    const Rect frame = frameOnScreen();
    NotificationCenter::defaultCenter()->post(
        name, nullptr,
        Value::dictionary(
            {{BoundsUserInfoKey, valueWithRect(Rect(0, 0, frame.width(), frame.height()))},
             {CenterBeginUserInfoKey, valueWithPoint(centerBegin)},
             {CenterEndUserInfoKey, valueWithPoint(centerEnd)}}));
}

void Keyboard::show() {
    auto self = std::static_pointer_cast<Keyboard>(shared_from_this());
    const Rect rest = frameOnScreen();
    // Example: a rest frame (0, 264, 320, 216) gives below = (160, 588), half a height under the
    // screen's bottom so the whole keyboard is out of view, and up = (160, 372).
    const Point below{rest.midX(), rest.maxY() + rest.height() / 2};
    const Point up{rest.midX(), rest.midY()};
    // Turning back a hide in progress starts from where the keyboard is now, not from below.
    const Point from = state_ == State::Hiding ? center() : below;
    // Bumping the generation turns the pending completion of any earlier slide into a no-op.
    const int generation = ++generation_;
    state_ = State::Showing;
    // Each show starts with unshifted letters and no key pressed.
    layout_ = Layout::Letters;
    shifted_ = false;
    pressed_ = -1;
    post(WillShowNotification, from, up);

    // Placed below the screen at once, even inside a caller's animation block.
    const bool animations = areAnimationsEnabled();
    setAnimationsEnabled(false);
    setFrame(rest);
    setCenter(from);
    setAnimationsEnabled(animations);
    layoutKeys();
    // After a reset of the application the window may still count as shown; show it afresh.
    Window::setHidden(true);
    Window::setHidden(false);

    // The completion holds only a weak reference, so a pending animation does not keep the
    // keyboard alive; the generation is captured by value for the comparison in slideDidStop.
    std::weak_ptr<Keyboard> weak = self;
    beginAnimations("KeyboardShow");
    setAnimationDuration(AnimationDuration);
    setAnimationCurve(AnimationCurve::EaseInOut);
    // Reversing mid-slide continues from the current position instead of jumping.
    setAnimationBeginsFromCurrentState(true);
    setAnimationDidStop([weak, generation](const std::string&, bool, const std::any&) {
        if (auto keyboard = weak.lock()) {
            keyboard->slideDidStop(generation, true);
        }
    });
    // Only this change of centre, inside the animation block, is animated.
    setCenter(up);
    commitAnimations();
}

void Keyboard::hide() {
    auto self = std::static_pointer_cast<Keyboard>(shared_from_this());
    const Rect rest = frameOnScreen();
    const Point below{rest.midX(), rest.maxY() + rest.height() / 2};
    // The window stays unhidden during the slide; slideDidStop hides it only if this hide is still
    // the latest slide.
    const int generation = ++generation_;
    const Point from = center();
    state_ = State::Hiding;
    pressed_ = -1;
    post(WillHideNotification, from, below);

    std::weak_ptr<Keyboard> weak = self;
    beginAnimations("KeyboardHide");
    setAnimationDuration(AnimationDuration);
    setAnimationCurve(AnimationCurve::EaseInOut);
    setAnimationBeginsFromCurrentState(true);
    setAnimationDidStop([weak, generation](const std::string&, bool, const std::any&) {
        if (auto keyboard = weak.lock()) {
            keyboard->slideDidStop(generation, false);
        }
    });
    setCenter(below);
    commitAnimations();
}

void Keyboard::slideDidStop(int generation, bool showing) {
    // A slide overtaken by the opposite one has nothing more to say.
    if (generation != generation_) {
        return;
    }
    const Rect rest = frameOnScreen();
    const Point below{rest.midX(), rest.maxY() + rest.height() / 2};
    const Point up{rest.midX(), rest.midY()};
    // The Did notifications report the full path between below and up, even when the slide began
    // partway.
    if (showing) {
        state_ = State::Shown;
        post(DidShowNotification, below, up);
    } else {
        state_ = State::Hidden;
        Window::setHidden(true);
        post(DidHideNotification, up, below);
    }
}

// Four rows: three of character keys, with shift (letters only) and delete at the ends of the
// third row, and a bottom row of layout switch, space and return. Each key's rect is its slot
// inset by the gaps. Example: bounds 320x216 give rowHeight (216 - 6) / 4 = 52.5 and unit 32; the
// first letter key is (3, 8.5, 26, 47.5), and the third letter row of 7 keys starts at (320 - 224)
// / 2 = 48.
void Keyboard::layoutKeys() {
    keys_.clear();
    const float width = bounds().width();
    const float height = bounds().height();
    const float top = 6;
    const float rowHeight = (height - top) / 4;
    const float unit = width / 10;
    const float gapX = 3, gapY = 5;
    auto keyRect = [&](float x, int row, float w) {
        return Rect(x + gapX, top + row * rowHeight + gapY / 2, w - 2 * gapX, rowHeight - gapY);
    };
    auto addRow = [&](const std::vector<std::string>& texts, int row, float start) {
        float x = start;
        for (const auto& text : texts) {
            // Title and typed text are both upper-cased, so a shifted key types what it shows.
            const std::string shown = shifted_ ? upper(text) : text;
            keys_.push_back(Key{keyRect(x, row, unit), shown, KeyAction::Insert, shown});
            x += unit;
        }
    };
    if (layout_ == Layout::Letters) {
        for (int row = 0; row < 3; ++row) {
            std::vector<std::string> texts;
            for (const char* c = kLetterRows[row]; *c; ++c) {
                texts.emplace_back(1, *c);
            }
            addRow(texts, row, (width - unit * float(texts.size())) / 2);
        }
        // Shift sits at the left end of the third row, 1.4 units wide, in the space left beside
        // its 7 letters.
        keys_.push_back(Key{keyRect(0, 2, unit * 1.4f), "shift", KeyAction::Shift, ""});
    } else {
        for (int row = 0; row < 3; ++row) {
            addRow(kNumberRows[row], row, (width - unit * float(kNumberRows[row].size())) / 2);
        }
    }
    keys_.push_back(
        Key{keyRect(width - unit * 1.4f, 2, unit * 1.4f), "delete", KeyAction::Delete, ""});
    // The bottom row spans 2 units, then 5.5, then the rest of the width, which is 2.5 units on a
    // full-width keyboard.
    keys_.push_back(Key{keyRect(0, 3, unit * 2), layout_ == Layout::Letters ? ".?123" : "ABC",
                        KeyAction::SwitchLayout, ""});
    keys_.push_back(Key{keyRect(unit * 2, 3, unit * 5.5f), "space", KeyAction::Insert, " "});
    std::string returnTitle = "return";
    // Without a first responder the return key keeps the title "return".
    if (auto responder = Application::shared()->firstResponder()) {
        returnTitle = responder->returnKeyTitle();
    }
    keys_.push_back(
        Key{keyRect(unit * 7.5f, 3, width - unit * 7.5f), returnTitle, KeyAction::Return, "\n"});
}

// Each side grows by 3 points, which covers the 6-point horizontal gap and the 5-point vertical
// gap between neighbours. Where grown rects overlap, the earlier key in keys_ wins.
const Keyboard::Key* Keyboard::keyAtPoint(Point point) const {
    for (const auto& key : keys_) {
        // The gaps between keys count for the nearest key's row, so a tap never falls
        // through.
        if (key.rect.insetBy(-3, -3).contains(point)) {
            return &key;
        }
    }
    return nullptr;
}

void Keyboard::pressKey(const Key& key) {
    auto app = Application::shared();
    // The key may be replaced while it acts (a new layout), so act on a copy.
    const Key pressed = key;
    switch (pressed.action) {
    case KeyAction::Insert:
        // A shifted key unshifts after typing one character, and the keys are laid out again to
        // show lower case.
        app->typeText(pressed.text);
        if (shifted_) {
            shifted_ = false;
            layoutKeys();
        }
        break;
    case KeyAction::Return:
        app->sendReturnKey();
        break;
    case KeyAction::Delete:
        app->sendDeleteKey();
        break;
    case KeyAction::Shift:
        shifted_ = !shifted_;
        layoutKeys();
        break;
    case KeyAction::SwitchLayout:
        layout_ = layout_ == Layout::Letters ? Layout::Numbers : Layout::Letters;
        shifted_ = false;
        layoutKeys();
        break;
    }
    setNeedsDisplay();
}

// Only the first touch of the set is used. The index is the key's position in keys_ and holds only
// until the next layoutKeys.
int Keyboard::keyIndexAt(const TouchSet& touches) const {
    if (touches.empty()) {
        return -1;
    }
    const Key* key = keyAtPoint(touches.front()->locationInView(this));
    return key ? int(key - keys_.data()) : -1;
}

void Keyboard::touchesBegan(const TouchSet& touches, const Event&) {
    // The highlighted key follows the finger until it lifts.
    pressed_ = keyIndexAt(touches);
    setNeedsDisplay();
}

void Keyboard::touchesMoved(const TouchSet& touches, const Event&) {
    const int index = keyIndexAt(touches);
    if (index != pressed_) {
        pressed_ = index;
        setNeedsDisplay();
    }
}

// The key acted on is the one under the finger when it lifts, not the one where it went down; the
// range check keeps the index inside keys_.
void Keyboard::touchesEnded(const TouchSet& touches, const Event&) {
    const int index = keyIndexAt(touches);
    pressed_ = -1;
    setNeedsDisplay();
    if (index >= 0 && size_t(index) < keys_.size()) {
        pressKey(keys_[size_t(index)]);
    }
}

// A cancelled touch clears the highlight and presses nothing.
void Keyboard::touchesCancelled(const TouchSet&, const Event&) {
    pressed_ = -1;
    setNeedsDisplay();
}

// Each key is drawn as a dark rounded rect offset one point down, then its face on top. The return
// key is blue with white text, a shifted shift key turns white, and a pressed key's face is
// darkened by 0.3.
void Keyboard::drawRect(Context& context, const Rect& rect) {
    const Rect b = bounds();
    context.drawLinearGradient(Color::rgba(0.64f, 0.67f, 0.72f), Color::rgba(0.45f, 0.48f, 0.53f),
                               Point{0, b.minY()}, Point{0, b.maxY()});
    auto letters = Font::systemFontOfSize(18);
    auto words = Font::boldSystemFontOfSize(12);
    for (size_t i = 0; i < keys_.size(); ++i) {
        const Key& key = keys_[i];
        // Space counts with the action keys: grey face and the small bold font.
        const bool special = key.action != KeyAction::Insert || key.text == " ";
        const bool pressed = int(i) == pressed_;
        Color face = special ? Color::rgba(0.68f, 0.71f, 0.75f) : Color::white(0.98f);
        if (key.action == KeyAction::Return) {
            face = Color::rgba(0.25f, 0.45f, 0.85f);
        }
        if (key.action == KeyAction::Shift && shifted_) {
            face = Color::white(0.98f);
        }
        if (pressed) {
            face = ControlDrawing::shade(face, -0.3f);
        }
        ControlDrawing::fillRoundedRect(context, key.rect.offsetBy(0, 1), 5,
                                        Color::rgba(0, 0, 0, 0.35f));
        ControlDrawing::fillRoundedRect(context, key.rect, 5, face);
        const Font& font = key.action == KeyAction::Insert && key.text != " " ? *letters : *words;
        const std::string title = key.title;
        const Size size = TextLayout::sizeOfLine(title, font);
        context.setFillColor(key.action == KeyAction::Return ? Color::whiteColor()
                                                             : Color::black());
        context.drawTextInRect(
            title, font,
            Rect(key.rect.x(), key.rect.midY() - size.height / 2, key.rect.width(), size.height),
            TextAlignment::Center);
    }
}

// Rects and points travel in notifications as dictionaries of numbers under x, y, width and
// height.
Value Keyboard::valueWithRect(const Rect& rect) {
    return Value::dictionary({{"x", Value::number(rect.x())},
                              {"y", Value::number(rect.y())},
                              {"width", Value::number(rect.width())},
                              {"height", Value::number(rect.height())}});
}

Value Keyboard::valueWithPoint(Point point) {
    return Value::dictionary({{"x", Value::number(point.x)}, {"y", Value::number(point.y)}});
}

// Any missing or non-numeric field gives nullopt instead of a partial rect.
std::optional<Rect> Keyboard::rectFromValue(const Value& value) {
    const Value x = value["x"], y = value["y"], w = value["width"], h = value["height"];
    if (!x.isNumber() || !y.isNumber() || !w.isNumber() || !h.isNumber()) {
        return std::nullopt;
    }
    return Rect(x.floatValue(), y.floatValue(), w.floatValue(), h.floatValue());
}

std::optional<Point> Keyboard::pointFromValue(const Value& value) {
    const Value x = value["x"], y = value["y"];
    if (!x.isNumber() || !y.isNumber()) {
        return std::nullopt;
    }
    return Point{x.floatValue(), y.floatValue()};
}

} // namespace zindle
