#pragma once
// HeadlessDisplay: the screen of a headless run. It draws the windows offscreen as the
// simulator's window would show them: once in a run-loop turn in which something on screen
// changed, in every frame while a view flips, and at most once per frame interval of the
// program's clock (virtual or real). Nothing
// is shown: the drawing is what makes views drawn, so that what hangs on a first drawing (an
// ad's impression pixels, the zero of its touch times, a flex ad's animations, taps ignored
// before it) happens when it would in the window.
//
//   HeadlessDisplay display;
//   display.start();          // joins the main run loop until the display goes away

#include "platform/foundation/RunLoopRegistration.h"
#include "platform/foundation/ScopedTimer.h"

#include <cstdint>
#include <memory>

namespace zindle {

class CairoContext;

class HeadlessDisplay {
public:
    // The window's frame rate: 60 frames a second.
    static constexpr double kFrameInterval = 1.0 / 60;

    HeadlessDisplay();
    ~HeadlessDisplay();
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    void start();
    void stop();
    // Draws now if something changed and a frame is due (what every turn of the loop does).
    double update();
    uint64_t framesDrawn() const { return framesDrawn_; }

private:
    void scheduleFrame();
    void draw(double now);

    RunLoopRegistration source_;
    bool hooked_ = false; // holds the views' display-change hook
    // Wakes the loop (and stops a virtual clock) at the next frame a change is waiting for.
    ScopedTimer frameTimer_;
    std::unique_ptr<CairoContext> context_;
    uint64_t drawnGeneration_ = ~uint64_t(0);
    double lastFrame_ = 0;
    bool drawnOnce_ = false;
    bool drawing_ = false;
    uint64_t framesDrawn_ = 0;
};

} // namespace zindle
