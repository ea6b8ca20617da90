/*
 * Relays each touch phase, unchanged, to the delegate if it still exists, and drops it otherwise.
 * None of the four overrides calls View's own handler, so from here the touches go to the delegate
 * rather than further up the chain. The constructor clears the background, leaving the pages' own
 * views to do the painting.
 */
#include "adclient/render/AdNetTouchForwardingView.h"

namespace zindle {

AdNetTouchForwardingView::AdNetTouchForwardingView(const Rect& frame,
                                                   std::weak_ptr<Responder> delegate)
    : View(frame), delegate_(std::move(delegate)) {
    setBackgroundColor(Color::clear());
}

void AdNetTouchForwardingView::touchesBegan(const TouchSet& touches, const Event& event) {
    if (auto target = delegate_.lock()) {
        target->touchesBegan(touches, event);
    }
}

void AdNetTouchForwardingView::touchesMoved(const TouchSet& touches, const Event& event) {
    if (auto target = delegate_.lock()) {
        target->touchesMoved(touches, event);
    }
}

void AdNetTouchForwardingView::touchesEnded(const TouchSet& touches, const Event& event) {
    if (auto target = delegate_.lock()) {
        target->touchesEnded(touches, event);
    }
}

void AdNetTouchForwardingView::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (auto target = delegate_.lock()) {
        target->touchesCancelled(touches, event);
    }
}

} // namespace zindle
