/*
 * Builds a horizontally paged scroll view with a touch-forwarding content view and a page
 * indicator, and records page changes. create constructs the view, then wires the scroll view's
 * delegate and subview once the view is owned. setNumberOfPages must run before addContentSubview,
 * because it makes the content view that pages are added to. As the delegate, the view maps the
 * content offset to a page and records each change. It lights the indicator while the finger moves
 * the pages and fades it after dragging or an animated scroll ends.
 */
#include "adclient/render/AdNetPagingScrollView.h"

#include "adclient/render/AdNetSingleAdView.h"
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zindle {

std::shared_ptr<AdNetPagingScrollView> AdNetPagingScrollView::create(const Rect& frame,
                                                                     int64_t initialPage) {
    auto view = std::make_shared<AdNetPagingScrollView>(Token{}, frame, initialPage);
    // Both need the view owned already.
    view->scrollView_->setDelegate(std::weak_ptr<ScrollViewDelegate>(view));
    view->addSubview(view->scrollView_);
    return view;
}

AdNetPagingScrollView::AdNetPagingScrollView(Token, const Rect& frame, int64_t initialPage)
    : View(frame), initialPage_(initialPage) {
    // The tag defaults to "scroll"; setUiTag can replace or clear it.
    state_.uiTag = kDefaultUiTag;
    scrollView_ = std::make_shared<ScrollView>(bounds());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    // Delayed, cancellable content touches let a swipe become a scroll and withdraw the touch the
    // content saw.
    scrollView_->setCanCancelContentTouches(true);
    scrollView_->setDelaysContentTouches(true);
}

void AdNetPagingScrollView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("initialPage", Value::integer(initialPage_));
    properties.emplace_back("numberOfPages", Value::integer(numberOfPages_));
    properties.emplace_back("uiTag", state_.uiTag ? Value::string(*state_.uiTag) : Value::null());
    properties.emplace_back("storedScrolls", userInteractionHistory());
}

float AdNetPagingScrollView::pageWidth() const {
    const float width = scrollView_->bounds().width();
    // NaN, infinite, zero or negative widths give 0, so offset and content arithmetic never works
    // with a broken width.
    return std::isfinite(width) && width > 0 ? width : 0.0f;
}

int AdNetPagingScrollView::clampedInitialPage() const {
    const int64_t last = std::max(numberOfPages_ - 1, 0);
    // Examples: with 3 pages, initial page 5 gives 2 and -1 gives 0; with no pages the range is 0
    // to 0.
    return static_cast<int>(std::clamp<int64_t>(initialPage_, 0, last));
}

void AdNetPagingScrollView::setNumberOfPages(size_t count, std::weak_ptr<Responder> touchDelegate) {
    // The count is capped at the int maximum so the stored int cannot overflow.
    numberOfPages_ =
        static_cast<int>(std::min<size_t>(count, size_t(std::numeric_limits<int>::max())));
    const float pw = pageWidth();
    const float ph = scrollView_->bounds().height();
    const Size content{static_cast<float>(numberOfPages_) * pw, ph};
    scrollView_->setContentSize(content);

    if (touchForwardingView_) {
        touchForwardingView_->removeFromSuperview();
    }
    // The new content view spans all pages, and views added to the old one leave with it. Index 0
    // puts it beneath the scroll view's other subviews.
    touchForwardingView_ = std::make_shared<AdNetTouchForwardingView>(
        Rect(0, 0, content.width, content.height), std::move(touchDelegate));
    scrollView_->insertSubview(touchForwardingView_, 0);

    if (pageControl_) {
        pageControl_->removeFromSuperview();
    }
    pageControl_ = std::make_shared<PageControl>(scrollView_->bounds());
    const Size dots = pageControl_->sizeForNumberOfPages(numberOfPages_);
    const Rect b = bounds();
    // The indicator is centred horizontally and 12 points high along the bottom: in a 320 by 50
    // view its top is at 38.
    pageControl_->setFrame(Rect((b.width() - dots.width) * 0.5f, b.height() - kPageControlHeight,
                                dots.width, kPageControlHeight));
    pageControl_->setHidesForSinglePage(true);
    pageControl_->setNumberOfPages(numberOfPages_);
    pageControl_->setCurrentPage(clampedInitialPage());
    pageControl_->setAlpha(kPageControlRestingAlpha);
    pageControl_->setTransform(AffineTransform::makeScale(kPageControlScale, kPageControlScale));
    // With interaction off, the indicator never takes taps meant for the pages.
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_);
}

void AdNetPagingScrollView::addContentSubview(const std::shared_ptr<View>& view, size_t page) {
    // Before setNumberOfPages there is no content view, so the view is dropped.
    if (!view || !touchForwardingView_) {
        return;
    }
    Rect frame = view->frame();
    // Example: on 320-point pages, page 1 moves a frame at x 10 to x 330.
    frame.origin.x += static_cast<float>(page) * pageWidth();
    view->setFrame(frame);
    touchForwardingView_->addSubview(view);
}

void AdNetPagingScrollView::fadePageControl(double duration) {
    if (!pageControl_) {
        return;
    }
    View::beginAnimations(kFadeAnimationID);
    View::setAnimationDuration(duration);
    View::setAnimationCurve(AnimationCurve::EaseIn);
    // Starting from the current state lets a new fade take over from a fully shown or half-faded
    // indicator.
    View::setAnimationBeginsFromCurrentState(true);
    pageControl_->setAlpha(kPageControlRestingAlpha);
    View::commitAnimations();
}

void AdNetPagingScrollView::recordScrollToNewPage(int page) {
    storedScrolls_.push_back(AdNetSingleAdView::scrollRecord(page, timeSinceFirstRender(state_)));
}

int AdNetPagingScrollView::pageForContentOffset() const {
    const float pw = pageWidth();
    if (pw <= 0 || numberOfPages_ <= 0) {
        return 0; // no width to divide by: everything is the first page
    }
    const float x = scrollView_->contentOffset().x;
    // Shifting by half a page rounds to the nearest page: with 320-point pages, offset 100 gives
    // page 0, 400 gives 1 and 480 gives 2.
    const double page = static_cast<double>(std::floor((x - 0.5f * pw) / pw)) + 1.0;
    if (!std::isfinite(page)) {
        return 0;
    }
    // Within the pages: a bounce past either end stays on the end page.
    return static_cast<int>(std::clamp(page, 0.0, static_cast<double>(numberOfPages_ - 1)));
}

Value AdNetPagingScrollView::userInteractionHistory() const {
    std::vector<Value> records;
    records.reserve(storedScrolls_.size());
    for (const auto& record : storedScrolls_) {
        records.push_back(Value::string(record));
    }
    return Value::array(records);
}

void AdNetPagingScrollView::viewDidAppear() {
    scrollView_->setContentOffset(
        Point{static_cast<float>(clampedInitialPage()) * bounds().width(), 0});
    if (pageControl_) {
        // Full alpha comes first, so the appearance fade runs from 1 down to the resting alpha.
        pageControl_->setAlpha(1.0f);
        fadePageControl(kPageControlFadeDuration);
    }
    startAnimation(*this, state_.animation);
}

void AdNetPagingScrollView::scrollViewDidScroll(ScrollView& scrollView) {
    if (!pageControl_) {
        return;
    }
    const int page = pageForContentOffset();
    // The comparison is with the indicator's page, so only a change of page is recorded, never a
    // scroll within one.
    if (page != pageControl_->currentPage()) {
        recordScrollToNewPage(page);
        pageControl_->setCurrentPage(page);
    }
    if (!scrollView.isDecelerating()) {
        // The finger is on the pages: the indicator shows fully at once, ending a fade.
        pageControl_->layer()->removeAnimationForKey("opacity");
        pageControl_->setAlpha(1.0f);
    }
}

void AdNetPagingScrollView::scrollViewDidEndDragging(ScrollView&, bool) {
    // The fade starts when the finger lifts, whether or not the pages keep decelerating. Scrolls
    // during deceleration leave that fade running.
    fadePageControl(kPageControlFadeDuration);
}

void AdNetPagingScrollView::scrollViewDidEndScrollingAnimation(ScrollView&) {
    fadePageControl(kPageControlFadeDuration);
}

} // namespace zindle
