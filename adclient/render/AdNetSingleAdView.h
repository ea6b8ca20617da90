#pragma once
// AdNetSingleAdView: the base of every view that shows exactly one ad in the banner. It owns
// what all of them do once the ad is tapped: the pulse of the click animation view, the
// spinner that then takes its place until the controller restores the ad, the grey highlight
// while a finger is down, and the touch records sent with the click.
//
//   auto view = std::make_shared<AdNetOldSchoolSingleAdView>(banner->bounds());
//   view->setAd(ad);
//   view->setController(controller);   // weak: the controller keeps the view
//   ...
//   view->animateForClick();              // the controller, when a click starts
//   view->restoreAdAfterClickAnimation(); // the controller, when the click is over
//
// Subclasses detect taps, call setTouched() while a finger is down, record touches with
// recordTouch() and report clicks to controller()->click(view, data).

#include "adclient/core/AdNetAd.h"
#include "adclient/render/AdNetClickHandler.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AnimationDelegate.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

class Touch;

class AdNetSingleAdView : public View, public AnimationDelegate {
public:
    // The layer key of the pulse; the pulse and the spinner delays.
    static constexpr const char* kPulseAnimationKey = "AdNetPulseAnimation";
    static constexpr double kPulseDuration = 0.5;
    static constexpr double kSpinnerDelay = 0.3;

    explicit AdNetSingleAdView(const Rect& frame = Rect());
    ~AdNetSingleAdView() override;

    std::string className() const override { return "AdNetSingleAdView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    // The ad shown. Views of most kinds own it; a view that its own ad owns (a flex ad's
    // container) holds it weakly, so it is none once the ad is gone.
    std::shared_ptr<AdNetAd> ad() const { return holdsAdWeakly_ ? weakAd_.lock() : ad_; }
    virtual void setAd(std::shared_ptr<AdNetAd> ad);
    std::shared_ptr<AdNetClickHandler> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<AdNetClickHandler> controller) {
        controller_ = std::move(controller);
    }
    // The view that pulses on a click (a subview somewhere inside this one); none: no pulse
    // and no spinner.
    std::shared_ptr<View> clickAnimationView() const { return clickAnimationView_.lock(); }
    void setClickAnimationView(std::weak_ptr<View> view) { clickAnimationView_ = std::move(view); }
    // The spinner while it is shown (its superview keeps it).
    std::shared_ptr<ActivityIndicator> spinner() const { return spinner_.lock(); }
    void setSpinner(std::weak_ptr<ActivityIndicator> spinner) { spinner_ = std::move(spinner); }

    bool isAnimatingForClick() const { return animatingForClick_; }
    bool isRemoveSpinnerRequested() const { return removeSpinnerRequested_; }
    bool isTouched() const { return touched_; }
    // The highlight, made on first use and kept (none before).
    std::shared_ptr<View> highlightView() const { return highlightView_; }
    // The pending timers (none when nothing is pending).
    std::shared_ptr<Timer> addSpinnerTimer() const { return addSpinnerTimer_.timer(); }
    std::shared_ptr<Timer> removeSpinnerTimer() const { return removeSpinnerTimer_.timer(); }

    // Starts the click animation: touches off, then the pulse of the click animation view.
    void animateForClick();
    // Asks for the ad to come back: the spinner goes and the icon returns 0.3 s later (once
    // the spinner is up when the pulse is still running).
    void restoreAdAfterClickAnimation();
    // The restore itself (the remove-spinner timer's callback).
    void stopAnimationAndRestore(Timer& timer);
    // Shows the spinner centred on a point (the add-spinner timer's callback).
    void addSpinner(Timer& timer, Point centre);
    // The pulse has ended (or was replaced): the spinner follows after 0.3 s.
    void animationDidStop(const std::shared_ptr<Animation>& animation, bool finished) override;

    // Shows or hides the translucent highlight over the whole ad.
    void setTouched(bool touched);

    // The pulse of this view's class; subclasses may supply another.
    virtual std::shared_ptr<Animation>
    pulseAnimation(std::weak_ptr<AnimationDelegate> delegate) const;
    // Grows to 1.4 times, then shrinks to almost nothing, in 0.5 s; stays shrunk.
    static std::shared_ptr<KeyframeAnimation>
    pulseAnimationWithDelegate(std::weak_ptr<AnimationDelegate> delegate);

    // The history with one more touch record: the phase (0 down, 1 lifted), the location in
    // the view and the time since the ad was first drawn.
    static std::vector<std::string> recordTouch(const Touch& touch, bool isTouchEnd,
                                                const View& view, double time,
                                                std::vector<std::string> history);
    // "phase,x,y,time": x and y without decimals, the time with six.
    static std::string touchRecord(bool isTouchEnd, Point location, double time);
    // "page,time": a paged view's new page index and the time with six decimals.
    static std::string scrollRecord(int pageIndex, double time);

protected:
    // For a view that the ad owns: from now on the ad is held weakly.
    void setHoldsAdWeakly();

private:
    std::weak_ptr<AdNetSingleAdView> weakSelf();
    void scheduleRestore();

    std::shared_ptr<AdNetAd> ad_;
    std::weak_ptr<AdNetAd> weakAd_;
    bool holdsAdWeakly_ = false;
    std::weak_ptr<AdNetClickHandler> controller_;
    std::weak_ptr<View> clickAnimationView_;
    std::weak_ptr<ActivityIndicator> spinner_;
    bool animatingForClick_ = false;
    bool removeSpinnerRequested_ = false;
    ScopedTimer removeSpinnerTimer_;
    ScopedTimer addSpinnerTimer_;
    std::shared_ptr<View> highlightView_;
    bool touched_ = false;
};

} // namespace zindle
