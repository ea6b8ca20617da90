/*
 * Composes the whole screen offscreen. renderScreen saves the graphics state, paints black over
 * the screen bounds, draws each application window in turn at the given instant, fills the status
 * bar when its frame is not empty, then restores the state. renderImage runs that inside an image
 * context of the screen size at a checked scale, and writePNG saves the result. needsFrames and
 * viewsAnimate ask the running layers and the visible view trees whether anything moves at an
 * instant, so a caller knows whether to keep drawing frames.
 */
#include "platform/ui/Renderer.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace zindle {

namespace {

// Depth first: a hidden view answers false without visiting its subviews, so nothing beneath a
// hidden view counts, and the first animating view found ends the search.
bool animates(const View& view, double time) {
    if (view.isHidden()) {
        return false;
    }
    if (view.isAnimatingAt(time)) {
        return true;
    }
    for (const auto& sub : view.subviews()) {
        if (animates(*sub, time)) {
            return true;
        }
    }
    return false;
}

} // namespace

void Renderer::renderScreen(Context& context, double time) {
    const Rect screen = Screen::mainScreen()->bounds();
    context.saveGState();
    context.setAlpha(1);
    context.setFillColor(Color::black());
    context.fillRect(screen);
    auto app = Application::shared();
    for (const auto& window : app->windows()) {
        window->renderAsSubview(context, time, 1);
        // Alpha goes back to 1 after each window, so one window's opacity does not carry into the
        // next one or into the status bar.
        context.setAlpha(1);
    }
    // The status bar, when it shows, sits above the application's windows.
    const Rect bar = app->statusBarFrame();
    if (!bar.isEmpty()) {
        context.setFillColor(Color::white(0.12f));
        context.fillRect(bar);
    }
    context.restoreGState();
}

std::shared_ptr<Image> Renderer::renderImage(float scale) {
    return renderImage(scale, Clock::now());
}

std::shared_ptr<Image> Renderer::renderImage(float scale, double time) {
    // Scales that are not positive, NaN, infinite or above 8 fall back to 1; for example 0, -2 and
    // 16 all render at 1x. The negated comparison is what catches NaN.
    if (!(scale > 0) || !std::isfinite(scale) || scale > 8) {
        scale = 1;
    }
    ImageContext offscreen(Screen::mainScreen()->bounds().size, scale);
    renderScreen(*offscreen.context(), time);
    return offscreen.image();
}

bool Renderer::writePNG(const std::string& path, float scale) {
    auto image = renderImage(scale);
    return image && image->writePNG(path);
}

bool Renderer::needsFrames(double time) {
    // Running layer animations are checked first, and the view walk runs only when none is
    // running.
    return Layer::anyRunning(time) || viewsAnimate(time);
}

bool Renderer::viewsAnimate(double time) {
    for (const auto& window : Application::shared()->windows()) {
        if (animates(*window, time)) {
            return true;
        }
    }
    return false;
}

} // namespace zindle
