#pragma once
// ActionSheetDelegate: hears which button of an action sheet was pressed.

namespace zindle {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {}
};

} // namespace zindle
