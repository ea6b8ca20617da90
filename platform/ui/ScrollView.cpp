/*
 * Scrolls by moving the view's bounds origin; within this file moveTo is the only place that sets
 * it, and each call refreshes the indicators, calls the subclass hook and tells the delegate. One
 * finger is tracked at a time. Its touch is withheld from the content underneath until a delay
 * timer fires or the finger lifts, and it becomes a drag once it moves past the slop, cancelling
 * content that had already begun. At lift, the finger speed from recent samples gives a resting
 * offset (clamped, paged or projected), which a repeating frame timer reaches through tick and
 * finishMotion, ending with the delegate callbacks. forwarding_ marks calls into the content, so
 * touches the content passes back go on up the chain instead of starting a new track.
 */
#include "platform/ui/ScrollView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollIndicator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zindle {

namespace {

// The motion timer fires 60 times per second.
constexpr double FrameInterval = 1.0 / 60;
// Finger samples this recent decide the speed at lift.
constexpr double VelocityWindow = 0.1;
// A free glide slows as e^(-DecayRate t) and stops once slower than RestSpeed.
constexpr double DecayRate = 2.0;
// Speeds are in points per timestamp second, the same units as FlickVelocity.
constexpr double RestSpeed = 10;
// Upper limit, in seconds, on the length of a decaying glide.
constexpr double LongestGlide = 3.0;

// NaN or infinity in either coordinate rejects the offset.
bool isFinite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

Value pair(float a, float b) {
    return Value::array({Value::number(a), Value::number(b)});
}

// Beyond the ends a dragged offset moves half as fast (or not at all without bouncing).
float rubberBand(float value, float max, bool bounces) {
    // With max 100 and bouncing, -20 gives -10 and 130 gives 115; without bouncing they clamp to 0
    // and 100.
    if (value < 0) {
        return bounces ? value / 2 : 0;
    }
    if (value > max) {
        return bounces ? max + (value - max) / 2 : max;
    }
    return value;
}

} // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    // Clipping hides content outside the bounds, which form the visible window onto it.
    setClipsToBounds(true);
}

ScrollView::~ScrollView() = default;

void ScrollView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    const Point offset = contentOffset();
    properties.emplace_back("contentOffset", pair(offset.x, offset.y));
    properties.emplace_back("contentSize", pair(contentSize_.width, contentSize_.height));
    properties.emplace_back("page", Value::integer(currentPage()));
    properties.emplace_back("pagingEnabled", Value::boolean(pagingEnabled_));
    properties.emplace_back("scrollEnabled", Value::boolean(scrollEnabled_));
    properties.emplace_back("dragging", Value::boolean(dragging_));
    properties.emplace_back("decelerating", Value::boolean(isDecelerating()));
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!isFinite(offset)) {
        return;
    }
    // Holds a strong reference, so this object outlives an owner that drops it during the delegate
    // calls moveTo or startMotion make.
    auto self = shared_from_this();
    if (animated) {
        // An animated change to the current offset starts nothing, so no scroll-animation callback
        // follows.
        if (offset != contentOffset()) {
            startMotion(offset, false, false, SnapDuration);
        }
        return;
    }
    // A running glide is stopped first, so its next tick cannot overwrite the new offset.
    stopMotion();
    moveTo(offset);
}

void ScrollView::setContentSize(Size size) {
    // For example {-5, NaN} becomes {0, 0}.
    const auto sane = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.f; };
    contentSize_ = Size{sane(size.width), sane(size.height)};
    updateIndicators();
    noteDisplayChange();
}

int ScrollView::currentPage() const {
    const double width = bounds().width();
    if (!(width > 0)) {
        return 0;
    }
    // Rounds to the nearest page: width 320 and offset 500 give floor(1.5625 + 0.5) = 2. A
    // negative offset during a bounce clamps to page 0.
    const double page = std::floor(contentOffset().x / width + 0.5);
    return static_cast<int>(std::clamp(page, 0.0, double(std::numeric_limits<int>::max())));
}

Point ScrollView::maximumContentOffset() const {
    const Size visible = bounds().size;
    // Content smaller than the view gives 0 on that axis, which then never scrolls.
    return {std::max(0.f, contentSize_.width - visible.width),
            std::max(0.f, contentSize_.height - visible.height)};
}

// ---- touches ----

std::shared_ptr<View> ScrollView::hitTest(Point point, const Event* event) {
    // The base hit test decides whether the point is inside at all. With scrolling disabled, the
    // content gets its touches directly.
    auto hit = View::hitTest(point, event);
    if (!hit || !scrollEnabled_) {
        return hit;
    }
    // Every touch inside comes here first; the content hears it only if it is no drag.
    return std::static_pointer_cast<View>(shared_from_this());
}

Point ScrollView::fingerPoint(const Touch& touch) const {
    const Point p = touch.locationInView(this);
    // locationInView is in bounds coordinates, which shift as the content scrolls. Adding the
    // view's position back removes the offset, so the drag distance is not distorted by the
    // scrolling it causes.
    const Point offset = contentOffset();
    return {p.x - offset.x, p.y - offset.y};
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event& event) {
    if (forwarding_) {
        // The content passed the touch on: it goes on up the chain.
        View::touchesBegan(touches, event);
        return;
    }
    // Extra touches and second fingers are ignored while a finger is tracked.
    if (touch_ || touches.empty()) {
        return; // one finger at a time
    }
    auto self = shared_from_this();
    touch_ = touches.front();
    touchStart_ = fingerPoint(*touch_);
    // Sampling starts at the touch-down point; velocity() reads these samples at lift.
    samples_ = {{touch_->timestamp(), touchStart_}};
    dragging_ = false;
    contentBegan_ = false;
    // A finger that lands on moving content stops it, and is not meant for the content.
    contentWithheld_ = motion_.active;
    // contentWithheld_ is read before this call, because stopMotion clears motion_.active.
    stopMotion();
    // The base hit test is used because this class's override would return the scroll view itself.
    auto target = View::hitTest(touch_->locationInView(this), &event);
    if (target.get() == this) {
        // No content there: the touch is held back the same way, then goes up the chain.
        target.reset();
        toNextResponder_ = true;
    }
    contentTarget_ = target;
    // A touch that caught a glide starts no delay timer; at lift, settle() brings the content to
    // rest.
    if (contentWithheld_) {
        return;
    }
    if (delaysContentTouches_) {
        // The timer is handed a weak pointer rather than ownership of the scroll view.
        delayTimer_ = Timer::scheduled(ContentTouchDelay, std::weak_ptr(sharedAs<ScrollView>()),
                                       &ScrollView::contentTouchDelayPassed, false);
    } else {
        deliverContentBegan();
    }
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event& event) {
    if (forwarding_) {
        View::touchesMoved(touches, event);
        return;
    }
    // Events that do not include the tracked finger are ignored.
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) {
        return;
    }
    auto self = shared_from_this();
    const Point p = fingerPoint(*touch_);
    samples_.push_back({touch_->timestamp(), p});
    // History is kept for twice the velocity window, though velocity() uses only the last
    // VelocityWindow.
    std::erase_if(samples_, [&](const Sample& s) {
        return s.time < touch_->timestamp() - 2 * VelocityWindow;
    });
    const Point max = maximumContentOffset();
    const bool scrollsX = max.x > 0;
    const bool scrollsY = max.y > 0;
    if (!dragging_) {
        const float dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
        const bool beyondSlop = std::hypot(dx, dy) > TouchSlop;
        // A drag needs scrolling enabled, room on some axis, and either content that has not begun
        // or permission to cancel it.
        const bool mayDrag = scrollEnabled_ && (scrollsX || scrollsY) &&
                             (!contentBegan_ || canCancelContentTouches_);
        if (!beyondSlop || !mayDrag) {
            if (beyondSlop && delayTimer_) {
                // Moving, but it will be no drag: the content need not wait.
                delayTimer_.reset();
                deliverContentBegan();
            }
            if (contentBegan_) {
                forwardToContent(TouchPhase::Moved, {touch_}, event);
            }
            return;
        }
        // The offset then jumps by the whole distance from the touch-down point, because
        // touchStart_ is not reset: a finger 12 points away, past the 10-point slop, moves the
        // content 12 points.
        beginDragging();
    }
    const Point start = offsetAtDragStart_;
    Point next = start;
    if (scrollsX) {
        // A finger moving right lowers the offset, so the content follows the finger.
        next.x = rubberBand(start.x - (p.x - touchStart_.x), max.x, bounces_);
    }
    if (scrollsY) {
        next.y = rubberBand(start.y - (p.y - touchStart_.y), max.y, bounces_);
    }
    moveTo(next);
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event& event) {
    if (forwarding_) {
        View::touchesEnded(touches, event);
        return;
    }
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) {
        return;
    }
    auto self = shared_from_this();
    samples_.push_back({touch_->timestamp(), fingerPoint(*touch_)});
    if (dragging_) {
        // Velocity is read before releaseTouch clears the samples. It is negated because the
        // offset moves opposite to the finger.
        const Point finger = velocity();
        releaseTouch();
        endDragging({-finger.x, -finger.y});
        return;
    }
    // Copied because releaseTouch clears the flag.
    const bool caughtMotion = contentWithheld_;
    if (!contentWithheld_) {
        // A tap that did not move: the content hears all of it now.
        delayTimer_.reset();
        deliverContentBegan();
        if (contentBegan_) {
            forwardToContent(TouchPhase::Ended, {touch_}, event);
        }
    }
    releaseTouch();
    if (caughtMotion) {
        // A tap that stopped a glide may leave the content between rest points or beyond an end;
        // settle moves it to rest.
        settle();
    }
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (forwarding_) {
        View::touchesCancelled(touches, event);
        return;
    }
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) {
        return;
    }
    auto self = shared_from_this();
    // Content that has begun hears the cancel before the tracking state is cleared.
    if (contentBegan_) {
        forwardToContent(TouchPhase::Cancelled, {touch_}, event);
    }
    const bool dragged = dragging_;
    const bool caughtMotion = contentWithheld_;
    releaseTouch();
    if (dragged) {
        // A cancelled drag comes to rest as if the finger lifted without speed.
        endDragging({0, 0});
    } else if (caughtMotion) {
        settle();
    }
}

void ScrollView::contentTouchDelayPassed(Timer&) {
    // The one-shot delay timer is dropped before delivery, so the scroll view no longer reports a
    // pending delay.
    delayTimer_.reset();
    auto self = shared_from_this();
    deliverContentBegan();
}

void ScrollView::deliverContentBegan() {
    // Nothing is sent if Began was already sent, the touch is withheld, no finger is tracked, or
    // there is neither a living target nor the next-responder fallback.
    if (contentBegan_ || contentWithheld_ || !touch_ ||
        (contentTarget_.expired() && !toNextResponder_)) {
        return;
    }
    contentBegan_ = true;
    // A new event stamped now is built, because the timer fires outside any touch event.
    const Event event(Application::shared()->activeTouches(), Clock::now());
    forwardToContent(TouchPhase::Began, {touch_}, event);
}

void ScrollView::forwardToContent(TouchPhase phase, const TouchSet& touches, const Event& event) {
    // The target may have died since touch-down; the next responder stands in only when no content
    // was hit.
    std::shared_ptr<Responder> target = contentTarget_.lock();
    if (!target && toNextResponder_) {
        target = nextResponder();
    }
    if (!target) {
        return;
    }
    // Saving and restoring the outer value lets nested forwarding unwind correctly.
    const bool outer = forwarding_;
    forwarding_ = true;
    switch (phase) {
    case TouchPhase::Began:
        target->touchesBegan(touches, event);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        target->touchesMoved(touches, event);
        break;
    case TouchPhase::Ended:
        target->touchesEnded(touches, event);
        break;
    case TouchPhase::Cancelled:
        target->touchesCancelled(touches, event);
        break;
    }
    forwarding_ = outer;
}

// Clears every per-finger field; the motion and offsetAtDragStart_ stay as they are.
void ScrollView::releaseTouch() {
    delayTimer_.reset();
    touch_.reset();
    samples_.clear();
    contentTarget_.reset();
    contentBegan_ = false;
    contentWithheld_ = false;
    toNextResponder_ = false;
    dragging_ = false;
}

Point ScrollView::velocity() const {
    if (samples_.size() < 2) {
        return {0, 0};
    }
    const Sample& last = samples_.back();
    // Finds the oldest sample within VelocityWindow of the last one. With samples at 0.00 (x 0),
    // 0.05 (x 20) and 0.12 (x 50), the window starts at 0.02, so first is the 0.05 sample and the
    // speed is 30 / 0.07, about 428.6.
    const Sample* first = &last;
    for (const auto& s : samples_) {
        if (s.time >= last.time - VelocityWindow) {
            first = &s;
            break;
        }
    }
    const double dt = last.time - first->time;
    // A near-zero time span would divide by almost nothing, so it reports no speed.
    if (!(dt > 1e-6)) {
        return {0, 0};
    }
    return {static_cast<float>((last.point.x - first->point.x) / dt),
            static_cast<float>((last.point.y - first->point.y) / dt)};
}

// ---- dragging and gliding ----

void ScrollView::beginDragging() {
    delayTimer_.reset();
    if (contentBegan_) {
        const Event event(Application::shared()->activeTouches(), Clock::now());
        forwardToContent(TouchPhase::Cancelled, {touch_}, event);
        contentBegan_ = false;
    }
    // Marking the touch withheld stops deliverContentBegan from sending Began later in this drag.
    contentWithheld_ = true;
    dragging_ = true;
    offsetAtDragStart_ = contentOffset();
    if (auto d = delegate()) {
        d->scrollViewWillBeginDragging(*this);
    }
    updateIndicators();
}

void ScrollView::endDragging(Point velocity) {
    const Point target = restingOffset(velocity);
    // Deceleration happens only if the resting offset differs from where the content stands now.
    const bool willDecelerate = target != contentOffset();
    if (auto d = delegate()) {
        d->scrollViewDidEndDragging(*this, willDecelerate);
    }
    if (!willDecelerate || motion_.active || touch_) {
        // At rest already, or the delegate moved it elsewhere itself.
        updateIndicators();
        return;
    }
    if (auto d = delegate()) {
        d->scrollViewWillBeginDecelerating(*this);
    }
    const Point offset = contentOffset();
    const Point max = maximumContentOffset();
    const bool inRange = offset.x >= 0 && offset.y >= 0 && offset.x <= max.x && offset.y <= max.y;
    const double speed = std::hypot(velocity.x, velocity.y);
    // Paging, an out-of-range offset and a slow lift all use a fixed ease-out. Otherwise the glide
    // lasts ln(speed / RestSpeed) / DecayRate, clamped to 0.3 to 3 seconds; speed 1000 gives
    // ln(100) / 2, about 2.30 s.
    if (pagingEnabled_ || !inRange || speed <= RestSpeed) {
        startMotion(target, true, false, SnapDuration);
    } else {
        startMotion(
            target, true, true,
            std::clamp(std::log(speed / RestSpeed) / DecayRate, SnapDuration, LongestGlide));
    }
}

void ScrollView::settle() {
    const Point target = restingOffset({0, 0});
    if (target == contentOffset()) {
        updateIndicators();
        return;
    }
    if (auto d = delegate()) {
        d->scrollViewWillBeginDecelerating(*this);
    }
    // The motion is left alone if a delegate call already started one or a new finger is down.
    if (!motion_.active && !touch_) {
        startMotion(target, true, false, SnapDuration);
    }
}

Point ScrollView::restingOffset(Point velocity) const {
    const Point offset = contentOffset();
    const Point max = maximumContentOffset();
    const Size visible = bounds().size;
    return {restingAlong(offset.x, velocity.x, visible.width, max.x, contentSize_.width),
            restingAlong(offset.y, velocity.y, visible.height, max.y, contentSize_.height)};
}

float ScrollView::restingAlong(float offset, float velocity, float page, float max,
                               float contentLength) const {
    // An axis that cannot scroll rests at 0.
    if (max <= 0) {
        return 0;
    }
    if (pagingEnabled_ && page > 0) {
        // With page 320 and offset 400, position is 1.25: a slow lift rests on page 1, a velocity
        // above 250 goes to floor(1.25) + 1 = 2, and one below -250 goes to ceil(1.25) - 1 = 1.
        const double position = double(offset) / page;
        double target = std::floor(position + 0.5);
        if (velocity > FlickVelocity) {
            target = std::floor(position) + 1;
        } else if (velocity < -FlickVelocity) {
            target = std::ceil(position) - 1;
        }
        // The last page is ceil(content / page) - 1, so 960 over 320 gives page 2. Taking the
        // minimum with max stops a partial last page at the largest offset.
        const double lastPage = std::max(0.0, std::ceil(double(contentLength) / page) - 1);
        target = std::clamp(target, 0.0, lastPage);
        return std::min(static_cast<float>(target * page), max);
    }
    // An offset left beyond an end by rubber-banding returns to that end, whatever the velocity.
    if (offset < 0 || offset > max) {
        return std::clamp(offset, 0.f, max); // bounce back
    }
    // Projects the glide distance as velocity / DecayRate, the total travel of v·e^(-DecayRate t);
    // 600 carries the content 300 points further.
    return std::clamp(static_cast<float>(offset + velocity / DecayRate), 0.f, max);
}

void ScrollView::startMotion(Point to, bool decelerating, bool decay, double duration) {
    stopMotion();
    // The motion runs from the current offset, starting now.
    motion_ = Motion{true, decelerating, decay, contentOffset(), to, Clock::now(), duration};
    motionTimer_ = Timer::scheduled(FrameInterval, std::weak_ptr(sharedAs<ScrollView>()),
                                    &ScrollView::tick, true);
    updateIndicators();
    noteDisplayChange();
}

void ScrollView::stopMotion() {
    motion_.active = false;
    motionTimer_.reset();
}

void ScrollView::tick(Timer& timer) {
    if (!motion_.active) {
        timer.invalidate();
        return;
    }
    auto self = shared_from_this();
    // u is the elapsed fraction of the duration; a zero duration finishes at once.
    const double u = motion_.duration > 0 ? (Clock::now() - motion_.start) / motion_.duration : 1;
    if (u >= 1) {
        finishMotion();
        return;
    }
    double f;
    if (motion_.decay) {
        const double k = DecayRate * motion_.duration;
        // An exponential normalised so that f(0) = 0 and f(1) = 1, with k chosen so the slowing
        // follows DecayRate in real seconds; duration 2.3 gives k of about 4.6.
        f = (1 - std::exp(-k * u)) / (1 - std::exp(-k));
    } else {
        // A cubic ease-out: u = 0.5 gives f = 0.875.
        f = 1 - std::pow(1 - u, 3);
    }
    const Point& a = motion_.from;
    const Point& b = motion_.to;
    moveTo({static_cast<float>(a.x + (b.x - a.x) * f), static_cast<float>(a.y + (b.y - a.y) * f)});
}

void ScrollView::finishMotion() {
    // Copied before moveTo, whose delegate call could start a new motion and overwrite motion_.
    const bool decelerating = motion_.decelerating;
    const Point to = motion_.to;
    stopMotion();
    // Ends exactly on the target, whatever rounding the last tick left.
    moveTo(to);
    updateIndicators();
    if (auto d = delegate()) {
        if (decelerating) {
            d->scrollViewDidEndDecelerating(*this);
        } else {
            d->scrollViewDidEndScrollingAnimation(*this);
        }
    }
}

void ScrollView::moveTo(Point offset) {
    // An unchanged offset makes no callbacks.
    if (offset == contentOffset()) {
        return;
    }
    Rect b = bounds();
    b.origin = offset;
    setBounds(b);
    updateIndicators();
    contentOffsetDidChange();
    if (auto d = delegate()) {
        d->scrollViewDidScroll(*this);
    }
}

bool ScrollView::isAnimatingAt(double time) const {
    return motion_.active || View::isAnimatingAt(time);
}

void ScrollView::updateIndicators() {
    // Indicators show only while dragging or moving; otherwise they are removed.
    const bool moving = dragging_ || motion_.active;
    const Rect b = bounds();
    const auto show = [this](std::shared_ptr<ScrollIndicator>& indicator, bool visible,
                             const Rect& frame) {
        if (!visible) {
            // An indicator is removed only if it is still this view's subview.
            if (indicator && indicator->superview().get() == this) {
                indicator->removeFromSuperview();
            }
            return;
        }
        if (!indicator) {
            indicator = std::make_shared<ScrollIndicator>();
        }
        indicator->setFrame(frame);
        if (indicator->superview().get() == this) {
            // Brought to the front again so it stays above content added since.
            bringSubviewToFront(indicator.get());
        } else {
            addSubview(indicator);
        }
    };
    float start = 0, length = 0;
    // The indicator frames are in bounds coordinates, so the current offset (b.x(), b.y()) is
    // added to keep the bars on the visible edges.
    const bool horizontal = moving && showsHorizontalIndicator_ && contentSize_.width > b.width();
    if (horizontal) {
        ScrollIndicator::place(b.width(), contentSize_.width, b.x(), start, length);
    }
    show(horizontalIndicator_, horizontal,
         Rect(b.x() + start, b.maxY() - ScrollIndicator::Inset - ScrollIndicator::Thickness, length,
              ScrollIndicator::Thickness));
    const bool vertical = moving && showsVerticalIndicator_ && contentSize_.height > b.height();
    if (vertical) {
        // start and length are reused from the horizontal pass and overwritten here when the
        // vertical bar shows.
        ScrollIndicator::place(b.height(), contentSize_.height, b.y(), start, length);
    }
    show(verticalIndicator_, vertical,
         Rect(b.maxX() - ScrollIndicator::Inset - ScrollIndicator::Thickness, b.y() + start,
              ScrollIndicator::Thickness, length));
}

} // namespace zindle
