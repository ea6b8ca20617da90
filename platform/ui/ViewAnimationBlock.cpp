/*
 * Implements View's beginAnimations/commitAnimations blocks. begin() pushes a new block on a
 * process-wide stack, and the View setters configure whichever block is innermost. recordChange,
 * run before a view property changes, stores the value before the change once per layer and key
 * path. commit() pops the block and turns each stored change into a basic animation from that
 * value to the layer's current model value. It also starts any flip transition and schedules the
 * did-stop callback for when the block's full time has passed. A shared BlockRecord is the
 * delegate of every animation and is reached by the transition's interrupted hook, so the callback
 * learns whether anything was cut short.
 */
#include "platform/ui/ViewAnimationBlock.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"

#include <algorithm>

namespace zindle {

namespace {

// The stack owns its blocks, and its back is the innermost open block. A function-local static
// creates it on first use, so it does not depend on static initialization order.
std::vector<std::unique_ptr<ViewAnimationBlock>>& stack() {
    static std::vector<std::unique_ptr<ViewAnimationBlock>> blocks;
    return blocks;
}

// What a committed block knows while it runs: whether any of its animations was cut short.
struct BlockRecord : AnimationDelegate {
    // Starts false and only ever turns true, because a finished stop leaves it alone. One
    // cut-short animation therefore marks the whole block.
    bool interrupted = false;
    void animationDidStop(const std::shared_ptr<Animation>&, bool finished) override {
        if (!finished) {
            interrupted = true;
        }
    }
};

} // namespace

ViewAnimationBlock* ViewAnimationBlock::current() {
    auto& s = stack();
    return s.empty() ? nullptr : s.back().get();
}

// Returns a reference so that setAnimationsEnabled can assign through it; it starts true. Both
// recordChange and commit read it.
bool& ViewAnimationBlock::enabled() {
    static bool on = true;
    return on;
}

// Only the first change of a given layer and key path in a block is kept, so setting alpha twice
// in one block animates from the value before the first set. With beginsFromCurrentState the start
// is what the presentation shows now, such as a half-finished older fade, rather than the model
// value.
void ViewAnimationBlock::recordChange(View& view, const char* keyPath) {
    ViewAnimationBlock* block = current();
    // Outside any block, or with animations off, nothing is recorded and the property change is
    // simply immediate.
    if (!block || !enabled()) {
        return;
    }
    const auto& layer = view.layer();
    for (const auto& change : block->changes_) {
        // The comparison goes through lock(), so a recorded change whose layer has since been
        // freed never matches.
        if (change.layer.lock() == layer && change.keyPath == keyPath) {
            return;
        }
    }
    AnimationValue from = block->beginsFromCurrentState ? layer->presentation().get(keyPath)
                                                        : layer->model().get(keyPath);
    block->changes_.push_back({layer, keyPath, std::move(from)});
}

void ViewAnimationBlock::begin(const std::string& animationID, std::any context) {
    // begin only opens a block. Its fields keep their header defaults (duration 0.2, no delay,
    // ease-in-ease-out) until the View setters change them.
    auto block = std::make_unique<ViewAnimationBlock>();
    block->animationID = animationID;
    block->context = std::move(context);
    stack().push_back(std::move(block));
}

void ViewAnimationBlock::commit() {
    auto& s = stack();
    // A commit with no open block does nothing.
    if (s.empty()) {
        return;
    }
    // The block is popped first, so from here on the View setters reach the enclosing block. The
    // unique_ptr keeps this block alive until commit returns.
    std::unique_ptr<ViewAnimationBlock> block = std::move(s.back());
    s.pop_back();

    // Shared by every animation of the block and by the did-stop timer, so it lives at least until
    // the callback has read it.
    auto record = std::make_shared<BlockRecord>();
    const auto timing = View::timingFunctionForCurve(block->curve);
    // A negative duration counts as zero, and a zero duration means no animations at all: the
    // model values already set simply show.
    const double duration = block->duration > 0 ? block->duration : 0;
    const bool animate = enabled() && duration > 0;

    if (animate) {
        for (const auto& change : block->changes_) {
            // A layer freed since the change was recorded is skipped.
            auto layer = change.layer.lock();
            if (!layer) {
                continue;
            }
            auto animation = BasicAnimation::animationWithKeyPath(change.keyPath);
            animation->setFromValue(change.from);
            // The target is read at commit time, so the last value set inside the block wins.
            animation->setToValue(layer->model().get(change.keyPath));
            animation->setDuration(duration);
            // The delay becomes the begin time, which the layer timing tests show to be counted
            // from when the animation is added.
            animation->setBeginTime(block->delay);
            // During a delay the old value still shows, though the model has changed.
            animation->setFillMode(block->delay > 0 ? FillMode::Backwards : FillMode::Removed);
            animation->setTimingFunction(timing);
            animation->setRepeatCount(block->repeatCount);
            animation->setAutoreverses(block->autoreverses);
            animation->setDelegate(record);
            // Adding under the key path replaces any animation already on that key. The replaced
            // animation reports a cut-short stop to its own delegate, which is how an older block
            // learns it was interrupted.
            layer->addAnimation(animation, change.keyPath);
        }
        // Only a view that is still alive and has a transition other than None flips;
        // setAnimationTransition fills both fields.
        if (auto view = block->transitionView.lock();
            view && block->transition != AnimationTransition::None) {
            View::Transition flip;
            flip.kind = block->transition;
            // The flip uses absolute clock time, unlike the relative begin time of the animations.
            flip.start = Clock::now() + block->delay;
            flip.duration = duration;
            flip.timing = timing;
            // The subviews captured when the transition was set are the content before the block's
            // changes; they are drawn while the flip turns away.
            flip.oldSubviews = std::move(block->transitionOldSubviews);
            // The hook holds the record only weakly. If the record is gone, marking it is skipped.
            std::weak_ptr<BlockRecord> weakRecord = record;
            flip.interrupted = [weakRecord] {
                if (auto r = weakRecord.lock()) {
                    r->interrupted = true;
                }
            };
            view->startTransition(std::move(flip));
        }
    }
    // A callback is scheduled even when nothing changed or animation is off, so every block that
    // set one reports exactly once.
    if (block->didStop) {
        double total = 0;
        if (animate) {
            // Example: delay 0.3, duration 0.7, one pass, no autoreverse gives 0.3 + 0.7 × 1 × 1 =
            // 1.0. Repeat 2.5 with autoreverse and no delay gives 0.7 × 2.5 × 2 = 3.5. A count of
            // 0 or less counts as one pass.
            const double repeats = block->repeatCount > 0 ? block->repeatCount : 1;
            total = block->delay + duration * repeats * (block->autoreverses ? 2 : 1);
        }
        // When nothing animates, the total stays 0, so the callback is due at once but still comes
        // through a timer, not from inside commit. The interrupted flag is read when the timer
        // fires, so a newer block that later replaces one of these animations makes this report
        // finished = false.
        Timer::scheduled(total, false,
                         [callback = std::move(block->didStop), id = block->animationID,
                          context = std::move(block->context),
                          record](Timer&) { callback(id, !record->interrupted, context); });
    }
}

// ---- View's animation block calls ----

void View::beginAnimations(const std::string& animationID, std::any context) {
    ViewAnimationBlock::begin(animationID, std::move(context));
}

void View::commitAnimations() {
    ViewAnimationBlock::commit();
}

void View::setAnimationDuration(double seconds) {
    if (auto b = ViewAnimationBlock::current()) {
        b->duration = seconds;
    }
}

void View::setAnimationDelay(double seconds) {
    if (auto b = ViewAnimationBlock::current()) {
        // A negative delay is clamped to 0. Duration is not clamped here, but commit treats any
        // value at or below 0 as no animation.
        b->delay = seconds > 0 ? seconds : 0;
    }
}

void View::setAnimationCurve(AnimationCurve curve) {
    if (auto b = ViewAnimationBlock::current()) {
        b->curve = curve;
    }
}

void View::setAnimationRepeatCount(float count) {
    if (auto b = ViewAnimationBlock::current()) {
        b->repeatCount = count;
    }
}

void View::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (auto b = ViewAnimationBlock::current()) {
        b->autoreverses = autoreverses;
    }
}

void View::setAnimationBeginsFromCurrentState(bool fromCurrent) {
    if (auto b = ViewAnimationBlock::current()) {
        b->beginsFromCurrentState = fromCurrent;
    }
}

void View::setAnimationTransition(AnimationTransition transition, const std::shared_ptr<View>& view,
                                  bool cache) {
    auto b = ViewAnimationBlock::current();
    // A null view, or no open block, leaves any earlier transition setting unchanged.
    if (!b || !view) {
        return;
    }
    b->transition = transition;
    b->transitionView = view;
    // The subviews are copied now, before the block changes them, to become the flip's old
    // content.
    b->transitionOldSubviews = view->subviews();
}

void View::setAnimationDidStop(DidStopCallback callback) {
    if (auto b = ViewAnimationBlock::current()) {
        b->didStop = std::move(callback);
    }
}

void View::setAnimationsEnabled(bool enabled) {
    ViewAnimationBlock::enabled() = enabled;
}

bool View::areAnimationsEnabled() {
    return ViewAnimationBlock::enabled();
}

std::shared_ptr<const TimingFunction> View::timingFunctionForCurve(AnimationCurve curve) {
    switch (curve) {
    case AnimationCurve::EaseIn:
        return TimingFunction::easeIn();
    case AnimationCurve::EaseOut:
        return TimingFunction::easeOut();
    case AnimationCurve::Linear:
        return TimingFunction::linear();
    case AnimationCurve::EaseInOut:
        break;
    }
    // EaseInOut, and any value the switch does not list, falls through to the ease-in-ease-out
    // curve.
    return TimingFunction::easeInEaseOut();
}

} // namespace zindle
