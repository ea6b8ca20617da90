#include "adclient/render/AdNetLabelView.h"

namespace zindle {

AdNetLabelView::AdNetLabelView(const Rect& frame) : Label(frame) {
    setUserInteractionEnabled(true);
}

void AdNetLabelView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    Label::describe(properties);
    properties.emplace_back("uiTag", state_.uiTag ? Value::string(*state_.uiTag) : Value::null());
}

void AdNetLabelView::touchesBegan(const TouchSet& touches, const Event& event) {
    recordTouch(touches, false, *this, state_);
    Label::touchesBegan(touches, event);
}

void AdNetLabelView::touchesEnded(const TouchSet& touches, const Event& event) {
    recordTouch(touches, true, *this, state_);
    Label::touchesEnded(touches, event);
}

} // namespace zindle
