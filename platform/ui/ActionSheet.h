#pragma once
// ActionSheet: a modal stack of choices that rises from the bottom of the screen, in a
// window of its own above the others. Buttons are numbered in order: the destructive one
// first (when given), then the others, then cancel. A press reaches the delegate's
// actionSheetClickedButtonAtIndex and dismisses the sheet.

#include "platform/graphics/Font.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/AlertPanel.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace zindle {

class Window;

class ActionSheet : public View, public AlertPanel {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::string cancelButtonTitle, std::string destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});

    std::string className() const override { return "ActionSheet"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::string& title() const { return title_; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }

    // Shows the sheet over the screen of the view.
    void showInView(const std::shared_ptr<View>& view);
    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return !window_.expired(); }

    bool pressButton(int index) override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    std::weak_ptr<Window> window_;
    std::shared_ptr<Font> titleFont_;
};

} // namespace zindle
