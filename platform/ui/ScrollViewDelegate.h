#pragma once
// ScrollViewDelegate: hears how a scroll view moves. The scroll view holds its delegate
// weakly; every operation has an empty default, so a delegate overrides only what it needs.
//
// Order of one drag: willBeginDragging, didScroll (for every change), didEndDragging (with
// whether the content goes on moving), then, when it does, willBeginDecelerating, didScroll
// and didEndDecelerating once it rests. An animated setContentOffset ends with
// didEndScrollingAnimation.

namespace zindle {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
};

} // namespace zindle
