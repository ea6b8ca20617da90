#pragma once
// AdNetPagingScrollView: the paged view of a flex ad ("t": "p" in markup): equally wide pages
// side by side that the user swipes through, with a small page indicator at the bottom centre
// that lights up while the pages move and fades back to 0.35 over a second when they stop.
// Every change of the current page is recorded ("page,time" on the container's clock) and
// sent with a click under the tag "scroll".
//
//   auto pages = AdNetPagingScrollView::create(frame, initialPage);
//   pages->setNumberOfPages(3, container);        // container: hears the pages' touches
//   pages->addContentSubview(label, 1);           // page-relative frame, shifted one page

#include "adclient/render/AdNetFlexAdViewProtocol.h"
#include "adclient/render/AdNetTouchForwardingView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

#include <cstdint>

namespace zindle {

class AdNetPagingScrollView : public View,
                              public AdNetFlexAdViewProtocol,
                              public ScrollViewDelegate {
    struct Token {};

public:
    static constexpr const char* kDefaultUiTag = "scroll";
    static constexpr float kPageControlHeight = 12.0f;
    static constexpr float kPageControlScale = 0.7f;
    static constexpr float kPageControlRestingAlpha = 0.35f;
    static constexpr double kPageControlFadeDuration = 1.0;
    static constexpr const char* kFadeAnimationID = "fadePageControl";

    // A paged view whose first shown page is initialPage (kept within the pages).
    static std::shared_ptr<AdNetPagingScrollView> create(const Rect& frame, int64_t initialPage);
    AdNetPagingScrollView(Token, const Rect& frame, int64_t initialPage);

    std::string className() const override { return "AdNetPagingScrollView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<AdNetTouchForwardingView>& touchForwardingView() const {
        return touchForwardingView_;
    }
    int64_t initialPage() const { return initialPage_; }
    int numberOfPages() const { return numberOfPages_; }
    const std::vector<std::string>& storedScrolls() const { return storedScrolls_; }

    // Sizes the content for n pages and makes the content view (handing its touches to
    // touchDelegate) and the page indicator anew.
    void setNumberOfPages(size_t count, std::weak_ptr<Responder> touchDelegate);
    // Places a view on a page: its frame keeps its place within the page.
    void addContentSubview(const std::shared_ptr<View>& view, size_t page);
    // Fades the indicator back to its resting alpha over the duration.
    void fadePageControl(double duration);
    void recordScrollToNewPage(int page);
    // The page whose centre is nearest to the content offset, within the pages.
    int pageForContentOffset() const;

    // AdNetFlexAdViewProtocol.
    void setAnimation(std::shared_ptr<Animation> animation) override {
        state_.animation = std::move(animation);
    }
    std::shared_ptr<Animation> animation() const override { return state_.animation; }
    void setUiTag(std::optional<std::string> tag) override { state_.uiTag = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return state_.uiTag; }
    // The scroll records, an array even when empty.
    Value userInteractionHistory() const override;
    // Shows the initial page and lets the indicator fade from full.
    void viewDidAppear() override;
    void setContainerView(const std::weak_ptr<AdNetFlexAdContainerView>& container) override {
        state_.containerView = container;
    }

    // ScrollViewDelegate.
    void scrollViewDidScroll(ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) override;

private:
    // The width of one page (the scroll view's); 0 for an empty or broken frame.
    float pageWidth() const;
    // The initial page within the pages.
    int clampedInitialPage() const;

    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<PageControl> pageControl_;
    int64_t initialPage_ = 0;
    int numberOfPages_ = 0;
    std::shared_ptr<AdNetTouchForwardingView> touchForwardingView_;
    std::vector<std::string> storedScrolls_;
    State state_;
};

} // namespace zindle
