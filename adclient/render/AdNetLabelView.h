#pragma once
// AdNetLabelView: a text of a flex ad ("t": "l" in markup). A label that takes touches: it
// records each finger that lands on it or lifts from it, timed by the container's clock, and
// passes the touches on up the responder chain, where the container decides about clicks.

#include "adclient/render/AdNetTouchRecordingView.h"
#include "platform/ui/Label.h"

namespace zindle {

class AdNetLabelView : public AdNetTouchRecordingView<Label> {
public:
    explicit AdNetLabelView(const Rect& frame = Rect());

    std::string className() const override { return "AdNetLabelView"; }
};

} // namespace zindle
