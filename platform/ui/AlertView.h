#pragma once
// AlertView: a modal message with a title, a text and a row or stack of buttons. show()
// puts it in a window of its own above every other window, dimming the screen; that window
// keeps the alert alive while it shows, so the creator need not. A press reaches the
// delegate's alertViewClickedButtonAtIndex and then dismisses the alert.
//
//   auto alert = std::make_shared<AlertView>("Disclaimer", text, weakSelf, "OK",
//                                            std::vector<std::string>{"Don't show"});
//   alert->show();

#include "platform/graphics/Font.h"
#include "platform/ui/AlertPanel.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace zindle {

class Window;

class AlertView : public View, public AlertPanel {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    std::string className() const override { return "AlertView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return cancelIndex_; }

    void show();
    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return !window_.expired(); }

    bool pressButton(int index) override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    void layout();

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    std::weak_ptr<Window> window_;
    std::shared_ptr<Font> titleFont_;
    std::shared_ptr<Font> messageFont_;
    Rect titleRect_;
    Rect messageRect_;
};

} // namespace zindle
