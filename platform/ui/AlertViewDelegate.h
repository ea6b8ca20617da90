#pragma once
// AlertViewDelegate: hears which button of an alert was pressed (the cancel button is
// index 0 when there is one, the other buttons follow in order).

namespace zindle {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {}
};

} // namespace zindle
