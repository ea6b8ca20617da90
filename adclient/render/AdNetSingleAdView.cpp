/*
 * Runs the click cycle shared by single-ad views as a chain of timed steps. animateForClick turns
 * touches off and starts the pulse, the pulse's end schedules the spinner 0.3 s later, and
 * restoreAdAfterClickAnimation schedules the spinner's removal, deferring it through
 * removeSpinnerRequested_ while the pulse phase is still running. Both timers are given the view's
 * weak self, never a strong reference. Apart from that cycle, setTouched toggles a highlight made
 * on first use, and static helpers format touch and scroll records as printf strings whose times
 * are clamped to zero or more.
 */
#include "adclient/render/AdNetSingleAdView.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

#include <cstdio>

namespace zindle {

AdNetSingleAdView::AdNetSingleAdView(const Rect& frame) : View(frame) {
    setOpaque(true);
}

// No timer callback may reach a view that is gone: its timers stop with it.
AdNetSingleAdView::~AdNetSingleAdView() = default;

void AdNetSingleAdView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    // Base properties come first, then the ad's. With no ad (none set, or a weakly held ad that
    // has gone) a single null "ad" entry stands in for medium, text and readyForDisplay.
    View::describe(properties);
    if (auto theAd = ad()) {
        properties.emplace_back("medium", Value::integer(theAd->medium()));
        properties.emplace_back("text",
                                theAd->text() ? Value::string(*theAd->text()) : Value::null());
        properties.emplace_back("readyForDisplay", Value::boolean(theAd->readyForDisplay()));
    } else {
        properties.emplace_back("ad", Value::null());
    }
    properties.emplace_back("touched", Value::boolean(touched_));
    properties.emplace_back("animatingForClick", Value::boolean(animatingForClick_));
    // spinner_ is weak, so this reads true only while something still keeps the spinner.
    properties.emplace_back("spinner", Value::boolean(!spinner_.expired()));
}

void AdNetSingleAdView::setAd(std::shared_ptr<AdNetAd> ad) {
    // The mode at the time of the call picks the slot. In weak mode the view is no owner, so an ad
    // that nobody else holds is gone as soon as this call returns.
    if (holdsAdWeakly_) {
        weakAd_ = ad;
    } else {
        ad_ = std::move(ad);
    }
    setNeedsDisplay();
}

void AdNetSingleAdView::setHoldsAdWeakly() {
    // Moves the strong reference into the weak slot. If this view was the ad's only owner, the ad
    // is freed here and ad() returns none from now on.
    weakAd_ = ad_;
    ad_.reset();
    holdsAdWeakly_ = true;
}

// The locked pointer of a base type is cast down to this class, so the result can go to timers and
// serve as the animation delegate without keeping the view alive.
std::weak_ptr<AdNetSingleAdView> AdNetSingleAdView::weakSelf() {
    // Empty when the view is not owned by a shared_ptr: its timers then do nothing.
    return std::dynamic_pointer_cast<AdNetSingleAdView>(weak_from_this().lock());
}

// ---- click animation ----

std::shared_ptr<KeyframeAnimation>
AdNetSingleAdView::pulseAnimationWithDelegate(std::weak_ptr<AnimationDelegate> delegate) {
    auto pulse = KeyframeAnimation::animationWithKeyPath("transform");
    // The 0.5 s is split so that the icon is at 1.4 times at 0.4 × 0.5 = 0.2 s and at 0.001 by 0.5
    // s; only x and y scale, z stays 1.
    pulse->setKeyTimes({0.0, 0.4, 1.0});
    pulse->setValues({Transform3D::identity(), Transform3D::makeScale(1.4f, 1.4f, 1.0f),
                      Transform3D::makeScale(0.001f, 0.001f, 1.0f)});
    pulse->setDuration(kPulseDuration);
    // Kept after completion and filled forwards, so the icon stays shrunk until
    // stopAnimationAndRestore removes it by kPulseAnimationKey.
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(FillMode::Forwards);
    pulse->setDelegate(std::move(delegate));
    return pulse;
}

std::shared_ptr<Animation>
AdNetSingleAdView::pulseAnimation(std::weak_ptr<AnimationDelegate> delegate) const {
    // The static pulse; a subclass override changes what animateForClick adds.
    return pulseAnimationWithDelegate(std::move(delegate));
}

void AdNetSingleAdView::animateForClick() {
    // Touches go off before the check, so even without a click animation view the view stays
    // untouchable until stopAnimationAndRestore turns them back on.
    setUserInteractionEnabled(false);
    auto iconView = clickAnimationView();
    if (!iconView) {
        return;
    }
    // Set only when a pulse is really added; restoreAdAfterClickAnimation reads it to decide
    // whether to wait for the spinner.
    animatingForClick_ = true;
    // An empty self (the view not owned by a shared_ptr) gives the pulse an empty delegate.
    std::shared_ptr<AnimationDelegate> self = weakSelf().lock();
    iconView->layer()->addAnimation(pulseAnimation(self), kPulseAnimationKey);
}

void AdNetSingleAdView::animationDidStop(const std::shared_ptr<Animation>&, bool) {
    // frame is in the superview's coordinates, the same view that addSpinner puts the spinner
    // into, so its midpoint is where the spinner goes. Without an icon view the centre stays
    // default-constructed.
    Point centre;
    if (auto iconView = clickAnimationView()) {
        const Rect frame = iconView->frame();
        centre = {frame.midX(), frame.midY()};
    }
    auto self = weakSelf();
    // Both arguments of animationDidStop are ignored, so a replaced pulse also brings the spinner.
    // The lambda holds the weak self and does nothing once the view is gone.
    addSpinnerTimer_ = Timer::scheduled(kSpinnerDelay, false, [self, centre](Timer& timer) {
        if (auto view = self.lock()) {
            view->addSpinner(timer, centre);
        }
    });
}

void AdNetSingleAdView::addSpinner(Timer& timer, Point centre) {
    auto self = weakSelf().lock(); // the spinner's superview may be this view
    const auto theAd = ad();
    // No ad falls back to the white style, and any style other than GraySpinner is white too.
    const int style = theAd ? theAd->spinnerStyle() : AdNetAd::WhiteSpinner;
    auto indicator = std::make_shared<ActivityIndicator>(style == AdNetAd::GraySpinner
                                                             ? ActivityIndicatorStyle::Gray
                                                             : ActivityIndicatorStyle::White);
    // Only a weak reference: the superview the spinner is added to is what keeps it.
    spinner_ = indicator;
    indicator->setCenter(centre);
    if (auto iconView = clickAnimationView()) {
        if (auto parent = iconView->superview()) {
            parent->addSubview(indicator);
        }
    }
    indicator->startAnimating();
    // The pulse phase ends here, not in animationDidStop, so a restore asked for during the 0.3 s
    // wait is still deferred.
    animatingForClick_ = false;
    // A deferred restore starts only now. For example, if it is asked for at 0.1 s, the spinner
    // appears at 0.5 + 0.3 = 0.8 s and leaves at 1.1 s.
    if (removeSpinnerRequested_) {
        scheduleRestore();
    }
    // The held timer is dropped only if it is the one firing, so a newer add-spinner timer
    // scheduled in the meantime is kept.
    if (addSpinnerTimer_.get() == &timer) {
        addSpinnerTimer_.reset();
    }
}

void AdNetSingleAdView::restoreAdAfterClickAnimation() {
    if (!animatingForClick_) {
        scheduleRestore();
    } else {
        removeSpinnerRequested_ = true;
    }
}

void AdNetSingleAdView::scheduleRestore() {
    // Assigning replaces whatever remove-spinner timer was held. The timer gets the weak self and
    // the member function, not this.
    removeSpinnerTimer_ = Timer::scheduled(kSpinnerDelay, weakSelf(),
                                           &AdNetSingleAdView::stopAnimationAndRestore, false);
}

void AdNetSingleAdView::stopAnimationAndRestore(Timer& timer) {
    // Keeps the view alive while the spinner, possibly its own subview, is taken out.
    auto self = weakSelf().lock();
    if (auto indicator = spinner_.lock()) {
        indicator->removeFromSuperview();
    }
    spinner_.reset();
    // Same guard as in addSpinner: only the firing timer is dropped.
    if (removeSpinnerTimer_.get() == &timer) {
        removeSpinnerTimer_.reset();
    }
    if (auto iconView = clickAnimationView()) {
        // Removing the forward-filled pulse is what brings the icon back to its normal size.
        iconView->layer()->removeAnimationForKey(kPulseAnimationKey);
    }
    // Clears the deferral and undoes the setUserInteractionEnabled(false) of animateForClick.
    removeSpinnerRequested_ = false;
    setUserInteractionEnabled(true);
}

// ---- highlight ----

void AdNetSingleAdView::setTouched(bool touched) {
    // Repeated calls with the same state do nothing, so the highlight is added or removed at most
    // once per change.
    if (touched == touched_) {
        return;
    }
    if (!highlightView_) {
        // Made on the first touch with the bounds of that moment and kept for reuse. It takes no
        // touches itself.
        highlightView_ = std::make_shared<View>(bounds());
        highlightView_->setUserInteractionEnabled(false);
        highlightView_->setBackgroundColor(Color::white(0.5f, 0.5f));
    }
    if (touched) {
        addSubview(highlightView_);
    } else {
        highlightView_->removeFromSuperview();
    }
    touched_ = touched;
}

// ---- interaction records ----

namespace {

// printf into a string of whatever length the numbers need (a far-off time has many digits).
template <class... Args> std::string format(const char* pattern, Args... args) {
    // A null buffer of size zero makes snprintf only count the characters it would write.
    const int length = std::snprintf(nullptr, 0, pattern, args...);
    // Negative means an encoding error and zero an empty result; either gives an empty string.
    if (length <= 0) {
        return {};
    }
    // One extra byte for the terminating NUL that snprintf writes, cut off again by the resize.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

namespace {

// A record's time counts from the first drawing: never negative, never "-0.000000" (the
// interval is taken as minus the time since the drawing, which is -0 at that very instant).
double recordTime(double time) {
    // NaN fails the test too and becomes 0.
    return time > 0 ? time : 0.0;
}

} // namespace

std::string AdNetSingleAdView::touchRecord(bool isTouchEnd, Point location, double time) {
    // For example, a lift at (100.4, 20.6) at 2.5 s gives "1,100,21,2.500000", since %.0f rounds
    // the coordinates.
    return format("%i,%.0f,%.0f,%f", isTouchEnd ? 1 : 0, static_cast<double>(location.x),
                  static_cast<double>(location.y), recordTime(time));
}

std::string AdNetSingleAdView::scrollRecord(int pageIndex, double time) {
    // For example, page 2 at 2 s gives "2,2.000000".
    return format("%i,%f", pageIndex, recordTime(time));
}

std::vector<std::string> AdNetSingleAdView::recordTouch(const Touch& touch, bool isTouchEnd,
                                                        const View& view, double time,
                                                        std::vector<std::string> history) {
    if (history.empty()) {
        // Room for a down and a lift in a fresh history.
        history.reserve(2);
    }
    // The location is taken in the given view's coordinates, so one finger gives different records
    // for different views.
    history.push_back(touchRecord(isTouchEnd, touch.locationInView(&view), time));
    return history;
}

} // namespace zindle
