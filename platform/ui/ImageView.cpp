/*
 * Draws one shared image inside a view, placing it by the view's content mode, and reports the
 * image's size for sizing and description. The image constructor sizes the frame from the picture
 * before storing it. setImage only marks the view for redisplay, so the new picture appears on the
 * next draw pass.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/Context.h"

#include <algorithm>

namespace zindle {

ImageView::ImageView(const Rect& frame) : View(frame) {
    // Touches pass through by default. Not opaque, so what lies behind shows wherever the image
    // leaves the bounds uncovered (aspect fit, centre).
    setUserInteractionEnabled(false);
    setOpaque(false);
}

// The delegated constructor runs first, so the frame is computed from the image before image_ is
// set; a null image gives an empty frame.
ImageView::ImageView(std::shared_ptr<Image> image)
    : ImageView(image ? Rect(Point(), image->size()) : Rect()) {
    image_ = std::move(image);
}

void ImageView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    if (image_) {
        const Size s = image_->size();
        properties.emplace_back("image",
                                Value::array({Value::number(s.width), Value::number(s.height)}));
    } else {
        properties.emplace_back("image", Value::null());
    }
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const {
    return image_ ? image_->size() : Size();
}

void ImageView::drawRect(Context& context, const Rect&) {
    if (!image_) {
        return;
    }
    const Rect b = bounds();
    const Size s = image_->size();
    // A zero or negative image size would make the scale factors below divide by zero or flip the
    // picture.
    if (s.width <= 0 || s.height <= 0) {
        return;
    }
    switch (contentMode()) {
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // Example: bounds 200x100 and image 50x50 give sx 4 and sy 2; fit uses 2 (100x100, centred
        // with 50 spare on each side), fill uses 4 (200x200, overflowing above and below).
        const float sx = b.width() / s.width, sy = b.height() / s.height;
        const float k =
            contentMode() == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const Size fit{s.width * k, s.height * k};
        // The clip trims the overflow of aspect fill; saving and restoring the state keeps it from
        // affecting later drawing.
        context.saveGState();
        context.clipToRect(b);
        context.drawImageInRect(*image_, Rect(b.midX() - fit.width / 2, b.midY() - fit.height / 2,
                                              fit.width, fit.height));
        context.restoreGState();
        break;
    }
    case ContentMode::Center:
        context.drawImageAtPoint(*image_, {b.midX() - s.width / 2, b.midY() - s.height / 2});
        break;
    case ContentMode::TopLeft:
        context.drawImageAtPoint(*image_, b.origin);
        break;
    // Any other mode stretches the image to the whole bounds.
    default:
        context.drawImageInRect(*image_, b);
        break;
    }
}

} // namespace zindle
