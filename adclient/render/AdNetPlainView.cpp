#include "adclient/render/AdNetPlainView.h"

namespace zindle {

AdNetPlainView::AdNetPlainView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(true);
}

void AdNetPlainView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("uiTag", state_.uiTag ? Value::string(*state_.uiTag) : Value::null());
}

void AdNetPlainView::touchesBegan(const TouchSet& touches, const Event& event) {
    recordTouch(touches, false, *this, state_);
    View::touchesBegan(touches, event);
}

void AdNetPlainView::touchesEnded(const TouchSet& touches, const Event& event) {
    recordTouch(touches, true, *this, state_);
    View::touchesEnded(touches, event);
}

} // namespace zindle
