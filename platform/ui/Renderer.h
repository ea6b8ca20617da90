#pragma once
// Renderer: draws the screen offscreen. Every visible window is drawn back to front with the
// presentation values of running animations at the given instant (flips, fades, moves
// included), over black, into a context or a picture at a scale.
//
//   auto shot = Renderer::renderImage(2);          // 960 x 640 pixels of a 480 x 320 screen
//   Renderer::writePNG("/tmp/screen.png", 1);

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <string>

namespace zindle {

class Renderer {
public:
    // Draws the screen into a context whose origin is the screen's top left.
    static void renderScreen(Context& context, double time);
    // The screen as a picture (screen size times the scale in pixels) at an instant
    // (default: now).
    static std::shared_ptr<Image> renderImage(float scale = 1);
    static std::shared_ptr<Image> renderImage(float scale, double time);
    static bool writePNG(const std::string& path, float scale = 1);
    // Whether anything on screen moves at that instant, so frames should keep coming.
    static bool needsFrames(double time);
    // Whether a view animates by itself at that instant (a flip between old and new
    // subviews, a spinner): what it brings into sight is drawn only in its frames.
    static bool viewsAnimate(double time);
};

} // namespace zindle
