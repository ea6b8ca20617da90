#pragma once
// ImageContext: an offscreen drawing context whose pixels become an Image. Used as an object,
// or in the phone's style through begin / currentImage / end, which push and pop it on the
// ContextStack so drawing code finds it as the current context.
//
//   ImageContext::begin({100, 50}, 2);
//   ContextStack::current()->fillRect({0, 0, 100, 50});
//   auto image = ImageContext::currentImage();   // 200 x 100 pixels, 100 x 50 points
//   ImageContext::end();

#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Image.h"

#include <memory>

namespace zindle {

class ImageContext {
public:
    ImageContext(Size size, float scale = 1);

    std::shared_ptr<CairoContext> context() const { return context_; }
    // A snapshot of what has been drawn so far.
    std::shared_ptr<Image> image() const { return context_->image(); }

    // Starts an offscreen context of the size (points) and scale and makes it current.
    static void begin(Size size, float scale = 1);
    // The picture of the innermost offscreen context begun, or none when there is none.
    static std::shared_ptr<Image> currentImage();
    // Ends the innermost offscreen context begun (and pops it from the ContextStack).
    static void end();

private:
    std::shared_ptr<CairoContext> context_;
};

} // namespace zindle
