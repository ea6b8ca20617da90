/*
 * Draws the screen offscreen: fills the screen's bounds with black, then renders each of the
 * application's windows in the order it lists them, all at one instant. The resulting image is
 * answered, or written as a PNG.
 */
#include "sim/ScreenCapture.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace zindle {

std::shared_ptr<Image> ScreenCapture::capture(float scale) {
    const Rect screen = Screen::mainScreen()->bounds();
    ImageContext offscreen(screen.size, scale);
    auto context = offscreen.context();
    context->setFillColor(Color::black());
    context->fillRect(screen);
    // One clock reading for every window keeps their animations at the same moment.
    const double now = Clock::now();
    for (const auto& window : Application::shared()->windows()) {
        window->renderAsSubview(*context, now, 1);
    }
    return offscreen.image();
}

bool ScreenCapture::writePNG(const std::string& path, float scale) {
    auto image = capture(scale);
    return image && image->writePNG(path);
}

} // namespace zindle
