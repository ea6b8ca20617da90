/*
 * Draws the classic banner for one ad and turns touches on it into clicks. drawRect stamps the
 * first render, paints either the picture banner's image or a shine background, and counts the
 * impression. For a classic ad it then lays out a bevelled icon, the text and an optional caption
 * between the icon and the action icon that setAd puts up. The touch handlers toggle the highlight
 * and append a record on landing and on lifting, timed from the first render. A lift inside the
 * bounds reports the stored records to the controller and clears them.
 */
#include "adclient/render/AdNetOldSchoolSingleAdView.h"

#include "adclient/core/AdNetLocalizer.h"
#include "adclient/render/AdNetBevel.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"

namespace zindle {

namespace {

Size sizeOf(const Image* image) {
    return image ? image->size() : Size();
}

} // namespace

AdNetOldSchoolSingleAdView::AdNetOldSchoolSingleAdView(const Rect& frame)
    : AdNetSingleAdView(frame) {}

void AdNetOldSchoolSingleAdView::describe(
    std::vector<std::pair<std::string, Value>>& properties) const {
    AdNetSingleAdView::describe(properties);
    properties.emplace_back("rendered", Value::boolean(dateOfFirstRender_.has_value()));
    properties.emplace_back("storedTouches",
                            Value::integer(static_cast<int64_t>(storedTouches_.size())));
}

void AdNetOldSchoolSingleAdView::setAd(std::shared_ptr<AdNetAd> ad) {
    AdNetSingleAdView::setAd(std::move(ad));
    const auto current = this->ad();
    // The ad is read back from the base class because the argument was moved into it. No ad gives
    // an empty action icon.
    setActionIcon(current ? current->actionImage() : nullptr);
}

void AdNetOldSchoolSingleAdView::setActionIcon(const std::shared_ptr<Image>& image) {
    if (auto old = clickAnimationView()) {
        old->removeFromSuperview();
    }
    const Rect b = bounds();
    const Size s = sizeOf(image.get());
    auto icon = std::make_shared<ImageView>(image);
    // The icon is right-aligned kMargin from the right edge and centred vertically: with bounds
    // 320 by 50 and a 30 by 30 image, the frame is (286, 10, 30, 30).
    icon->setFrame(
        Rect(b.width() - kMargin - s.width, (b.height() - s.height) * 0.5f, s.width, s.height));
    addSubview(icon);
    setClickAnimationView(icon);
}

// ---- drawing ----

void AdNetOldSchoolSingleAdView::noteFirstRender() {
    // Only the first call stamps, so later redraws keep the time that touch records are measured
    // from.
    if (!dateOfFirstRender_) {
        dateOfFirstRender_ = Date::now();
    }
}

void AdNetOldSchoolSingleAdView::drawRect(Context& context, const Rect&) {
    const auto theAd = ad();
    // Nothing is drawn or stamped until the ad is ready, so the render clock starts with the first
    // real drawing.
    if (!theAd || !theAd->readyForDisplay()) {
        return;
    }
    noteFirstRender();

    const Image* userImage = theAd->userImage().get();
    if (theAd->medium() == AdNetAd::PictureBanner) {
        if (userImage) {
            context.drawImageAtPoint(*userImage, Point{0, 0});
        }
    } else {
        drawShineBackgroundWithBaseColor(context, theAd->backgroundColor());
    }
    // Every kind of ad counts its impression when drawn; the ad sends it only once.
    theAd->loadAccountingPixel();
    if (theAd->medium() != AdNetAd::ClassicAd) {
        return;
    }

    const Rect b = bounds();
    const float bw = b.width(), bh = b.height();
    const Size iconSize = sizeWithBevelsAndRoundedCornersForImage(userImage);
    // Example: in a view 50 high, a 38 by 38 icon has a 39 by 39 footprint and is drawn at (4,
    // 5.5).
    drawImage(context, userImage, Point{kMargin, (bh - iconSize.height) * 0.5f}, kIconRadius);

    const float x = iconSize.width + kMargin + kGap;
    // Continuing the example in a 320-wide view with a 30-wide action image: the text runs from x
    // 51 to 278, a width of 227.
    const float right = bw - kMargin - sizeOf(theAd->actionImage().get()).width - kGap;
    const auto font = Font::fontWithName(kTextFontName, kTextFontSize);
    if (!font) {
        return;
    }
    const std::string text = theAd->text().value_or("");
    const Size t = TextLayout::sizeConstrained(text, *font, Size{right - x, bh});

    // Only the constrained text height decides: text up to 24 points high keeps the caption.
    const bool showCaption = !(t.height > kMaxHeightWithCaption);
    std::string caption;
    std::shared_ptr<Font> captionFont;
    Size cs;
    float blockHeight = t.height;
    if (showCaption) {
        if (auto localizer = AdNetLocalizer::sharedLocalizer()) {
            caption = localizer->localizedStringForKey(kCaptionKey);
        } else {
            caption = kCaptionKey;
        }
        captionFont = Font::fontWithName(kCaptionFontName, kCaptionFontSize);
        if (captionFont) {
            cs = TextLayout::sizeOfLine(caption, *captionFont);
        }
        // Without the caption font the caption has zero height, but the gap still counts in the
        // block.
        blockHeight = t.height + kCaptionGap + cs.height;
    }
    // The text and caption are centred vertically together as one block.
    const float y = (bh - blockHeight) * 0.5f;

    context.setFillColor(theAd->textColor());
    context.drawTextInRect(text, *font, Rect(x, y, t.width, t.height));
    if (showCaption && captionFont) {
        // The caption is right-aligned to the text column's right edge and sits under the text
        // after the gap.
        context.drawTextInRect(
            caption, *captionFont,
            Rect(right - cs.width, y + t.height + kCaptionGap, cs.width, cs.height));
    }
}

void AdNetOldSchoolSingleAdView::drawShineBackgroundWithBaseColor(Context& context,
                                                                  const Color& baseColor) const {
    const Rect b = bounds();
    const float bw = b.width(), bh = b.height();
    context.setFillColor(Color::whiteColor());
    context.fillRect(Rect(0, 0, bw, bh));
    context.drawLinearGradient(baseColor.withAlpha(0.5f), baseColor, Point{0.5f * bw, 0},
                               Point{0.5f * bw, kShineEnd * bh});
}

Size AdNetOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(const Image* image) {
    const Size s = sizeOf(image);
    // One extra point in each direction leaves room for the half-point bevel on both sides.
    return Size{s.width + 1.0f, s.height + 1.0f};
}

void AdNetOldSchoolSingleAdView::drawImage(Context& context, const Image* image, Point point,
                                           float radius) {
    if (!image) {
        return;
    }
    const Size s = image->size();
    const float x = point.x, y = point.y, w = s.width, h = s.height;

    // The picture, clipped to a rectangle with rounded corners half a point inside the bevel.
    const float rr = radius + 0.5f;
    // With radius 6.5 the clip corners have radius 7.
    const float left = x + 0.5f, top = y + 0.5f;
    const float right = left + w, bottom = top + h;
    context.saveGState();
    context.beginPath();
    context.moveToPoint(left, top + rr);
    context.addArcToPoint(left, bottom, left + rr, bottom, rr);
    context.addArcToPoint(right, bottom, right, bottom - rr, rr);
    context.addArcToPoint(right, top, right - rr, top, rr);
    context.addArcToPoint(left, top, left, top + rr, rr);
    context.clip();
    context.drawImageAtPoint(*image, point);
    context.restoreGState();

    // The bevel: a quarter point inside the footprint, changing colour half-way round the
    // top-right and bottom-left corners.
    const float br = static_cast<float>(static_cast<double>(x + w) + 1.0 - 0.25);
    const float bb = static_cast<float>(static_cast<double>(y + h) + 1.0 - 0.25);
    AdNetBevel{x + 0.25f,
               y + 0.25f,
               br,
               bb,
               radius,
               0.5f,
               Color::white(0.4f, 1.0f),
               Color::white(0.937f, 1.0f),
               0.5}
        .stroke(context);
}

Rect AdNetOldSchoolSingleAdView::rectForTileImage(const Image* image, const Rect& parent) {
    const Size s = sizeOf(image);
    // Example: a 44-point picture in a parent 60 high gets the rect (6, 7.5, 45, 45).
    return Rect(kTileX, (parent.height() - (s.height + 1.0f)) * 0.5f, s.width + 1.0f,
                s.height + 1.0f);
}

void AdNetOldSchoolSingleAdView::drawTileImage(Context& context, const Image* image,
                                               const Rect& rect) {
    drawImage(context, image, rect.origin, kIconRadius);
}

// ---- touches ----

double AdNetOldSchoolSingleAdView::timeIntervalSinceFirstRender() const {
    // The stamp lies in the past, so its interval since now is negative and is negated. Touches
    // before any render get 0.
    return dateOfFirstRender_ ? -dateOfFirstRender_->timeIntervalSinceNow() : 0.0;
}

bool AdNetOldSchoolSingleAdView::touchIsInSelf(const Touch& touch) const {
    const Rect b = bounds();
    // The test uses the view's own size from the origin, so a finger dragged off the banner counts
    // as outside.
    return Rect(0, 0, b.width(), b.height()).contains(touch.locationInView(this));
}

void AdNetOldSchoolSingleAdView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty() || !touches.front()) {
        return;
    }
    // A landing turns the highlight on and is recorded with false.
    setTouched(true);
    storedTouches_ = recordTouch(*touches.front(), false, *this, timeIntervalSinceFirstRender(),
                                 std::move(storedTouches_));
}

void AdNetOldSchoolSingleAdView::touchesMoved(const TouchSet& touches, const Event&) {
    if (touches.empty() || !touches.front()) {
        return;
    }
    // Moving only changes the highlight: it goes off when the finger leaves the view and back on
    // when it returns. No record is kept.
    setTouched(touchIsInSelf(*touches.front()));
}

void AdNetOldSchoolSingleAdView::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty() || !touches.front()) {
        return;
    }
    const auto touch = touches.front();
    setTouched(false);
    storedTouches_ =
        recordTouch(*touch, true, *this, timeIntervalSinceFirstRender(), std::move(storedTouches_));
    // A lift outside the bounds is recorded but reports no click, and the records wait for the
    // next click.
    if (touchIsInSelf(*touch)) {
        clickDidHappen();
    }
}

void AdNetOldSchoolSingleAdView::touchesCancelled(const TouchSet&, const Event&) {
    // Cancelling clears the highlight without recording or clicking, so the landing record stays
    // stored.
    setTouched(false);
}

void AdNetOldSchoolSingleAdView::clickDidHappen() {
    // The controller may drop this view while it handles the click.
    const auto self = std::dynamic_pointer_cast<AdNetSingleAdView>(weak_from_this().lock());
    // The records go to the controller as strings in an array under "interactions".
    std::vector<Value> records;
    records.reserve(storedTouches_.size());
    for (const auto& record : storedTouches_) {
        records.push_back(Value::string(record));
    }
    const Value data = Value::dictionary({{"interactions", Value::array(records)}});
    if (auto handler = controller()) {
        handler->click(self, data);
    }
    // The history is cleared even when no controller is set.
    discardStoredTouches();
}

void AdNetOldSchoolSingleAdView::discardStoredTouches() {
    storedTouches_.clear();
    // shrink_to_fit also releases the storage, so a view tapped many times does not keep a large
    // buffer.
    storedTouches_.shrink_to_fit();
}

} // namespace zindle
