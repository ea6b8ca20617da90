#pragma once
// ScrollView: a window onto content larger than itself. The content offset is the view's
// bounds origin; the content size says how far it may scroll. A finger drags the content;
// when it lifts, the content glides to rest (with paging: to the nearest page, or the next
// one for a flick), on timers of the main run loop, so virtual time drives it in tests.
//
// Touches on the content are held back the way a phone does it: the scroll view takes every
// touch first. A finger that moves beyond a small slop becomes a drag and the content never
// hears of it (or gets touchesCancelled if it had already begun); a finger that rests for a
// moment, or lifts without moving, reaches the content as usual (where there is no content,
// the scroll view's next responder).
//
//   auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 48));
//   scroll->setPagingEnabled(true);
//   scroll->setContentSize({960, 48});
//   scroll->setDelegate(weakSelf);

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace zindle {

class ScrollIndicator;

class ScrollView : public View {
public:
    // A finger that moves farther than this (points) drags instead of touching the content.
    static constexpr float TouchSlop = 10;
    // How long a resting finger is held back before the content hears it began.
    static constexpr double ContentTouchDelay = 0.15;
    // Lift speed (points per second) from which a paging drag moves on by one page.
    static constexpr float FlickVelocity = 250;
    // Duration of a snap to a page, a bounce back or an animated offset change.
    static constexpr double SnapDuration = 0.3;

    explicit ScrollView(const Rect& frame = Rect());
    ~ScrollView() override;

    std::string className() const override { return "ScrollView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    // The bounds origin. Non-finite offsets are ignored; animated changes end with
    // scrollViewDidEndScrollingAnimation.
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    // Negative or non-finite sizes count as zero.
    void setContentSize(Size size);

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool can) { canCancelContentTouches_ = can; }

    // A finger is down on the view / it has started dragging / the content glides after it.
    bool isTracking() const { return touch_ != nullptr; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return motion_.active && motion_.decelerating; }

    // The horizontal page whose centre is nearest to the offset (0 for a zero-width view).
    int currentPage() const;
    // The largest offset the content may rest at.
    Point maximumContentOffset() const;

    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool isAnimatingAt(double time) const override;

protected:
    // Called whenever the content offset has changed, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

private:
    struct Motion {
        bool active = false;
        bool decelerating = false; // after a drag (else an animated setContentOffset)
        bool decay = false;        // a free glide slowing down (else an ease-out)
        Point from, to;
        double start = 0;
        double duration = 0;
    };
    struct Sample {
        double time;
        Point point;
    };

    // The finger's place in the view, independent of the current offset.
    Point fingerPoint(const Touch& touch) const;
    void moveTo(Point offset);
    void beginDragging();
    void endDragging(Point velocity);
    Point restingOffset(Point velocity) const;
    float restingAlong(float offset, float velocity, float page, float max,
                       float contentLength) const;
    void settle();
    void startMotion(Point to, bool decelerating, bool decay, double duration);
    void stopMotion();
    void tick(Timer& timer);
    void finishMotion();
    Point velocity() const;
    void deliverContentBegan();
    void contentTouchDelayPassed(Timer& timer);
    void forwardToContent(TouchPhase phase, const TouchSet& touches, const Event& event);
    void releaseTouch();
    void updateIndicators();

    std::weak_ptr<ScrollViewDelegate> delegate_;
    Size contentSize_;
    bool pagingEnabled_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    bool scrollsToTop_ = true;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;

    // The tracked finger, and what its touch means for the content.
    std::shared_ptr<Touch> touch_;
    Point touchStart_;
    Point offsetAtDragStart_;
    std::vector<Sample> samples_;
    std::weak_ptr<View> contentTarget_;
    bool contentBegan_ = false;
    bool contentWithheld_ = false; // the touch stopped a glide or dragged: not for the content
    bool toNextResponder_ = false; // no content under the finger: the next responder hears it
    bool dragging_ = false;
    bool forwarding_ = false; // inside a call to the content: unhandled touches pass on up
    ScopedTimer delayTimer_;

    Motion motion_;
    ScopedTimer motionTimer_;
    std::shared_ptr<ScrollIndicator> horizontalIndicator_;
    std::shared_ptr<ScrollIndicator> verticalIndicator_;
};

} // namespace zindle
