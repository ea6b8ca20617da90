#pragma once
// AdNetTouchForwardingView: the content view of a flex ad's paged view. It holds the views of
// every page and hands each touch that reaches it (directly, or passed up from a page's
// views) to its delegate, the flex ad's container view, so that pages take part in click
// detection like the rest of the ad. The delegate is held weakly.

#include "platform/ui/View.h"

namespace zindle {

class AdNetTouchForwardingView : public View {
public:
    AdNetTouchForwardingView(const Rect& frame, std::weak_ptr<Responder> delegate);

    std::string className() const override { return "AdNetTouchForwardingView"; }

    std::shared_ptr<Responder> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<Responder> delegate) { delegate_ = std::move(delegate); }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    std::weak_ptr<Responder> delegate_;
};

} // namespace zindle
