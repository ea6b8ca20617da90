/*
 * Offscreen drawing contexts, kept per thread as a stack: begin() makes one and pushes its cairo
 * context for drawing, currentImage() reads the picture of the latest, and end() removes the
 * latest. Calls nest and pair on the same thread; end() with none open does nothing.
 */
#include "platform/graphics/ImageContext.h"

#include "platform/graphics/ContextStack.h"

#include <vector>

namespace zindle {

namespace {
std::vector<std::shared_ptr<ImageContext>>& offscreen() {
    thread_local std::vector<std::shared_ptr<ImageContext>> contexts;
    return contexts;
}
} // namespace

ImageContext::ImageContext(Size size, float scale)
    : context_(std::make_shared<CairoContext>(size, scale)) {}

void ImageContext::begin(Size size, float scale) {
    auto context = std::make_shared<ImageContext>(size, scale);
    offscreen().push_back(context);
    ContextStack::push(context->context());
}

std::shared_ptr<Image> ImageContext::currentImage() {
    return offscreen().empty() ? nullptr : offscreen().back()->image();
}

void ImageContext::end() {
    if (offscreen().empty()) {
        return;
    }
    ContextStack::remove(offscreen().back()->context().get());
    offscreen().pop_back();
}

} // namespace zindle
