#include "sim/HeadlessDisplay.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/CairoContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace zindle {

HeadlessDisplay::HeadlessDisplay() = default;

HeadlessDisplay::~HeadlessDisplay() {
    stop();
}

void HeadlessDisplay::start() {
    if (!source_) {
        source_ = RunLoop::main().addPollSource([this] { return update(); });
    }
    if (!hooked_) {
        // A change made in the last task before a virtual clock moves on is seen by no
        // further turn: a frame timer makes that turn.
        View::setDisplayChangeHandler([this] { scheduleFrame(); });
        hooked_ = true;
    }
}

void HeadlessDisplay::stop() {
    if (hooked_) {
        View::setDisplayChangeHandler(nullptr);
        hooked_ = false;
    }
    source_.cancel();
    frameTimer_.reset();
}

void HeadlessDisplay::scheduleFrame() {
    if (drawing_ || frameTimer_.isValid()) {
        return;
    }
    const double wait = drawnOnce_ ? lastFrame_ + kFrameInterval - Clock::now() : 0;
    // The timer only makes a turn of the loop (on a virtual clock, at that instant); the
    // turn draws.
    frameTimer_ = Timer::scheduled(std::max(0.0, wait), false, [](Timer&) {});
}

double HeadlessDisplay::update() {
    const double now = Clock::now();
    // Frames keep coming while views animate by themselves (a flip brings its new subviews
    // into sight part way through). Layer animations alone bring no frames: what they move
    // has been drawn already, and a run with a forever-pulsing ad stays cheap.
    const bool animating = Renderer::viewsAnimate(now);
    if (View::displayGeneration() == drawnGeneration_ && !animating) {
        return -1;
    }
    const double due = lastFrame_ + kFrameInterval;
    if (!drawnOnce_ || now >= due) {
        draw(now);
        if (animating) {
            scheduleFrame();
        }
        return -1;
    }
    scheduleFrame();
    return due - now;
}

void HeadlessDisplay::draw(double now) {
    const Size size = Screen::mainScreen()->bounds().size;
    if (!context_ || context_->size() != size) {
        context_ = std::make_unique<CairoContext>(size, 1);
    }
    drawnGeneration_ = View::displayGeneration();
    lastFrame_ = now;
    drawnOnce_ = true;
    ++framesDrawn_;
    drawing_ = true;
    Renderer::renderScreen(*context_, now);
    drawing_ = false;
}

} // namespace zindle
