// View's drawing: the display generation and the process-wide display-change hook, flip
// transitions, and rendering a view tree with presentation values into a context. Geometry,
// hierarchy, hit testing and the view-tree dump are in View.cpp.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ContextStack.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TreeDepthGuard.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zindle {

namespace {

thread_local int drawDepth = 0;

uint64_t& generation() {
    static uint64_t g = 1;
    return g;
}

std::function<void()>& displayChangeHandler() {
    static std::function<void()> handler;
    return handler;
}

} // namespace

uint64_t View::displayGeneration() {
    return generation();
}

void View::noteDisplayChange() {
    ++generation();
    if (const auto& handler = displayChangeHandler()) {
        handler();
    }
}

void View::setDisplayChangeHandler(std::function<void()> handler) {
    displayChangeHandler() = std::move(handler);
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    noteDisplayChange();
}

void View::startTransition(Transition transition) {
    if (transition_ && transition_->interrupted) {
        auto interrupted = std::move(transition_->interrupted);
        transition_.reset();
        interrupted();
    }
    transition_ = std::make_unique<Transition>(std::move(transition));
    noteDisplayChange();
    // The old content is only drawn while the flip runs: release it when the flip ends, so
    // swapped-out views do not outlive the transition.
    const uint64_t serial = ++transitionSerial_;
    const double end = transition_->start + transition_->duration;
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    Timer::scheduled(std::max(0.0, end - Clock::now()), false, [weakSelf, serial](Timer&) {
        auto self = std::static_pointer_cast<View>(weakSelf.lock());
        if (self && self->transitionSerial_ == serial) {
            self->transition_.reset();
            noteDisplayChange();
        }
    });
}

const View::Transition* View::transitionAt(double time) const {
    if (!transition_ || time >= transition_->start + transition_->duration) {
        return nullptr;
    }
    return transition_.get();
}

bool View::isAnimatingAt(double time) const {
    return transitionAt(time) != nullptr;
}

void View::renderInContext(Context& context) {
    renderInContext(context, Clock::now());
}

void View::renderInContext(Context& context, double time, float alpha) {
    const LayerState state = layer_->presentationAt(time);
    if (state.hidden) {
        return;
    }
    context.saveGState();
    context.translateCTM(-state.bounds.origin.x, -state.bounds.origin.y);
    const float a = alpha * state.opacity;
    layoutIfNeeded();
    context.setAlpha(a);
    if (clipsToBounds_) {
        context.clipToRect(state.bounds);
    }
    const Rect b = state.bounds;
    const Transition* flip = transitionAt(time);
    double cosine = 1;
    if (flip) {
        const double fraction = flip->duration > 0 ? (time - flip->start) / flip->duration : 1;
        const double progress =
            flip->timing ? flip->timing->evaluate(fraction) : std::clamp(fraction, 0.0, 1.0);
        cosine = std::cos(progress * std::numbers::pi);
        // Seen edge on: nothing to draw.
        if (std::fabs(cosine) < 1e-3) {
            context.restoreGState();
            return;
        }
        context.translateCTM(b.midX(), b.midY());
        context.scaleCTM(static_cast<float>(std::fabs(cosine)), 1);
        context.translateCTM(-b.midX(), -b.midY());
    }
    if (state.backgroundColor.a > 0) {
        context.setFillColor(state.backgroundColor);
        context.fillRect(b);
    }
    // A view's own drawing stays inside its bounds, as in a backing store of the view's size
    // (a gradient padded past its end must not paint the neighbours); its subviews reach
    // outside unless clipsToBounds is set.
    context.saveGState();
    if (!clipsToBounds_) {
        context.clipToRect(b);
    }
    // Drawing code may also reach the context as the current one.
    ContextStack::push(std::shared_ptr<Context>(std::shared_ptr<Context>(), &context));
    drawRect(context, b);
    ContextStack::pop();
    context.restoreGState();
    needsDisplay_ = false;
    // While the old content turns away it still shows; the new turns in from edge on.
    drawSubviews(context, time, a, flip && cosine > 0 ? flip->oldSubviews : subviews_);
    context.restoreGState();
}

void View::drawSubviews(Context& context, double time, float alpha,
                        const std::vector<std::shared_ptr<View>>& views) {
    const TreeDepthGuard guard(drawDepth);
    if (guard.tooDeep()) {
        return;
    }
    const auto copy = views;
    for (const auto& sub : copy) {
        sub->renderAsSubview(context, time, alpha);
        context.setAlpha(alpha);
    }
}

void View::renderAsSubview(Context& context, double time, float alpha) {
    const LayerState state = layer_->presentationAt(time);
    if (state.hidden || !(state.opacity * alpha > 0)) {
        return;
    }
    context.saveGState();
    context.translateCTM(state.position.x, state.position.y);
    if (!state.transform.isIdentity()) {
        context.concatCTM(state.transform.affine());
    }
    context.translateCTM(-state.bounds.size.width / 2, -state.bounds.size.height / 2);
    renderInContext(context, time, alpha);
    context.restoreGState();
}

} // namespace zindle
