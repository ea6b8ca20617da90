/*
 * Draws a downloaded picture either filling the view's bounds or inset inside a two-coloured
 * bevel, and reports its image size and bevel state in debugging descriptions. Every setter stores
 * its value and marks the view for redrawing, so drawRect always reads the current fields. Nothing
 * is drawn until an image is set. Both drawing paths go through drawImageUpright, which flips the
 * coordinates around the bounds before the raw draw.
 */
#include "adclient/render/AdNetImageView.h"

#include "adclient/render/AdNetBevel.h"
#include "platform/graphics/Context.h"

namespace zindle {

AdNetImageView::AdNetImageView(const Rect& frame) : AdNetTouchRecordingView<View>(frame) {
    // A clear background lets whatever lies behind the view show outside the bevel's rounded clip.
    setBackgroundColor(Color::clear());
}

void AdNetImageView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    AdNetTouchRecordingView<View>::describe(properties);
    if (image_) {
        properties.emplace_back("imageSize", Value::array({Value::number(image_->size().width),
                                                           Value::number(image_->size().height)}));
    } else {
        // A null entry keeps the key present whether or not an image is set.
        properties.emplace_back("imageSize", Value::null());
    }
    properties.emplace_back("beveled", Value::boolean(beveled_));
}

void AdNetImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void AdNetImageView::setBeveled(bool beveled) {
    beveled_ = beveled;
    setNeedsDisplay();
}

void AdNetImageView::setBevelRadius(float radius) {
    bevelRadius_ = radius;
    setNeedsDisplay();
}

void AdNetImageView::setBevelWidth(float width) {
    bevelWidth_ = width;
    setNeedsDisplay();
}

void AdNetImageView::setBevelCornerMeetingPoint(float point) {
    bevelCornerMeetingPoint_ = point;
    setNeedsDisplay();
}

void AdNetImageView::setBevelDarkColor(const Color& color) {
    bevelDarkColor_ = color;
    setNeedsDisplay();
}

void AdNetImageView::setBevelLightColor(const Color& color) {
    bevelLightColor_ = color;
    setNeedsDisplay();
}

void AdNetImageView::drawImageUpright(Context& context, const Rect& rect) const {
    const Rect b = bounds();
    context.saveGState();
    // Together the three steps mirror y about the horizontal centre line of the bounds: with
    // bounds y 0 and height 50, y 10 maps to 40. Saving and restoring keeps the flip out of later
    // drawing.
    context.translateCTM(0, b.height() + b.y());
    context.scaleCTM(1, -1);
    context.translateCTM(0, -b.y());
    context.drawImageRaw(*image_, rect);
    context.restoreGState();
}

void AdNetImageView::drawRect(Context& context, const Rect&) {
    if (!image_) {
        return;
    }
    if (!beveled_) {
        drawImageUpright(context, bounds());
    } else {
        drawBevelled(context);
    }
}

void AdNetImageView::drawBevelled(Context& context) const {
    const Rect b = bounds();
    const float x = b.x(), y = b.y(), bw = b.width(), bh = b.height();
    const float w = bevelWidth_, r = bevelRadius_, m = bevelCornerMeetingPoint_;

    // The picture, clipped to a rounded rectangle inside the bevel.
    const float rr = r + w;
    // With the defaults (width 0.5, radius 6.5), the clip is the bounds inset by 0.5 on every
    // side, with corners of radius 7.
    const float L = x + w, T = y + w, R = x + bw - w, B = y + bh - w;
    context.saveGState();
    context.beginPath();
    context.moveToPoint(L, T + rr);
    context.addArcToPoint(L, B, L + rr, B, rr);
    context.addArcToPoint(R, B, R, B - rr, rr);
    context.addArcToPoint(R, T, R - rr, T, rr);
    context.addArcToPoint(L, T, L, T + rr, rr);
    context.clip();
    // The picture is scaled into the inset rectangle, so it loses twice the bevel width in each
    // direction.
    drawImageUpright(context, Rect(L, T, bw - 2 * w, bh - 2 * w));
    context.restoreGState();

    // The bevel: line centres half a bevel width inside the bounds.
    AdNetBevel{x + w / 2,        y + w / 2, x + bw - w / 2, y + bh - w / 2, r, w, bevelDarkColor_,
               bevelLightColor_, m}
        .stroke(context);
}

} // namespace zindle
