#pragma once
// AdNetPlainView: a plain box of a flex ad ("t": "P" in markup): its background colour, often
// animated. It records each finger that lands on it or lifts from it, timed by the container's
// clock, and passes the touches on up the responder chain, where the container decides about
// clicks.

#include "adclient/render/AdNetTouchRecordingView.h"
#include "platform/ui/View.h"

namespace zindle {

class AdNetPlainView : public AdNetTouchRecordingView<View> {
public:
    explicit AdNetPlainView(const Rect& frame = Rect());

    std::string className() const override { return "AdNetPlainView"; }
};

} // namespace zindle
