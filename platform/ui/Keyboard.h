#pragma once
// Keyboard: the on-screen keyboard. It is a window of its own at the bottom of the screen,
// above the app's windows and below alerts, that slides up while a responder that takes typed
// text (usesKeyboard()) is the first responder and slides away when none is. Its keys type
// into the first responder as the host keyboard does (return sends "\n", the delete key
// deleteBackward). Observers learn of it through the notification center:
//
//   WillShow -> (slide, AnimationDuration) -> DidShow, WillHide -> (slide) -> DidHide,
//
// each with the keyboard's bounds under BoundsUserInfoKey and its centre on screen before and
// after the slide under CenterBeginUserInfoKey / CenterEndUserInfoKey (read them back with
// rectFromValue / pointFromValue).
//
//   center->addObserver(weakSelf, Keyboard::DidShowNotification, [weakSelf](auto& n) {
//       if (auto rect = Keyboard::rectFromValue(n.userInfo[Keyboard::BoundsUserInfoKey])) ...
//   });

#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class Keyboard : public Window {
    struct Token {};

public:
    static constexpr const char* WillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* DidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* WillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* DidHideNotification = "KeyboardDidHideNotification";
    static constexpr const char* BoundsUserInfoKey = "KeyboardBoundsUserInfoKey";
    static constexpr const char* CenterBeginUserInfoKey = "KeyboardCenterBeginUserInfoKey";
    static constexpr const char* CenterEndUserInfoKey = "KeyboardCenterEndUserInfoKey";

    static constexpr float LevelKeyboard = 500;
    static constexpr double AnimationDuration = 0.3;
    // Heights on a screen wider than high, and on an upright one.
    static constexpr float LandscapeHeight = 162;
    static constexpr float PortraitHeight = 216;

    enum class Layout { Letters, Numbers };
    enum class KeyAction { Insert, Shift, Delete, SwitchLayout, Return };
    struct Key {
        Rect rect; // in the keyboard's bounds
        std::string title;
        KeyAction action;
        std::string text; // typed by Insert keys
    };

    static std::shared_ptr<Keyboard> shared();
    explicit Keyboard(Token);

    std::string className() const override { return "Keyboard"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    // Shown or sliding in (not while sliding away).
    bool isVisible() const;
    // Where the keyboard rests on screen while shown, for the current screen size.
    static Rect frameOnScreen();

    // Shows or hides the keyboard for the current first responder (Responder calls it).
    void firstResponderDidChange();

    Layout layout() const { return layout_; }
    bool isShifted() const { return shifted_; }
    const std::vector<Key>& keys() const { return keys_; }
    // The key at a point of the keyboard's bounds, or none.
    const Key* keyAtPoint(Point point) const;
    // Acts as a tap on the key would.
    void pressKey(const Key& key);

    static Value valueWithRect(const Rect& rect);
    static Value valueWithPoint(Point point);
    static std::optional<Rect> rectFromValue(const Value& value);
    static std::optional<Point> pointFromValue(const Value& value);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    enum class State { Hidden, Showing, Shown, Hiding };

    void show();
    void hide();
    void slideDidStop(int generation, bool showing);
    void post(const char* name, Point centerBegin, Point centerEnd);
    void layoutKeys();
    int keyIndexAt(const TouchSet& touches) const;

    State state_ = State::Hidden;
    int generation_ = 0;
    Layout layout_ = Layout::Letters;
    bool shifted_ = false;
    int pressed_ = -1;
    std::vector<Key> keys_;
};

} // namespace zindle
