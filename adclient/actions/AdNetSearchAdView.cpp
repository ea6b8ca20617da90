/*
 * Builds and shows the banner picture of a search ad. setAd composes the picture once: the ad's
 * tile over a strip of search-bar background, an offscreen rendering of a search bar whose
 * placeholder is the ad's text, and a localized attribution label at the right edge. drawRect only
 * paints that stored picture, so nothing is laid out while drawing. A tap discards the stored
 * touches and hands the ad, a placeholder and the help URL to the ad's delegate instead of
 * reporting a click.
 */
#include "adclient/actions/AdNetSearchAdView.h"

#include "adclient/actions/AdNetSearchBar.h"
#include "adclient/core/AdNetLocalizer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ContextStack.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SearchBar.h"

namespace zindle {

AdNetSearchAdView::AdNetSearchAdView(const Rect& frame) : AdNetOldSchoolSingleAdView(frame) {}

void AdNetSearchAdView::setAd(std::shared_ptr<AdNetAd> ad) {
    // The base class stores the ad first, because composeSearchAdImage reads it back through ad().
    AdNetOldSchoolSingleAdView::setAd(std::move(ad));
    composeSearchAdImage();
}

void AdNetSearchAdView::setActionIcon(const std::shared_ptr<Image>&) {}

Rect AdNetSearchAdView::labelRect(const Rect& bounds, Size labelSize) {
    // The rectangle is 2.2 label heights tall, so text that wraps below the measured height still
    // has room. For example, in 320 by 50 bounds with a 30 by 12 label: x = 320 - 4 - 30 = 286, y
    // = (50 - 12) * 0.5 = 19, and the rectangle is 30 wide and 26.4 tall.
    const float height = static_cast<float>(static_cast<double>(labelSize.height) * 2.2);
    return Rect(bounds.width() - kLabelMargin - labelSize.width,
                (bounds.height() - labelSize.height) * 0.5f, labelSize.width, height);
}

Rect AdNetSearchAdView::searchBarRect(const Rect& bounds, const Rect& tileRect, Size labelSize) {
    // The bar starts where the tile ends and stops kLabelMargin short of the label. For example, a
    // tile at x 0 that is 50 wide, 320-wide bounds and a 30-wide label give a bar at x 50 that is
    // 320 - 50 - 30 - 4 = 236 wide and spans the full height.
    const float left = tileRect.x() + tileRect.width();
    return Rect(left, 0, bounds.width() - left - labelSize.width - kLabelMargin, bounds.height());
}

void AdNetSearchAdView::composeSearchAdImage() {
    const auto theAd = ad();
    // Without an ad there is nothing to compose, and any earlier picture is dropped so drawRect
    // paints nothing.
    if (!theAd) {
        searchAdImage_.reset();
        return;
    }
    const Rect b = bounds();
    // The key itself is the label when there is no shared localizer.
    std::string label = kCaptionKey;
    if (auto localizer = AdNetLocalizer::sharedLocalizer()) {
        label = localizer->localizedStringForKey(kCaptionKey);
    }
    const auto font = Font::fontWithName(kLabelFontName, kLabelFontSize);
    const Size labelSize =
        font ? TextLayout::sizeConstrained(label, *font, Size{kLabelMaxWidth, b.height()}) : Size();
    const Rect labelFrame = labelRect(b, labelSize);
    const Image* tile = theAd->userImage().get();
    const Rect tileRect = rectForTileImage(tile, b);
    const Rect barFrame = searchBarRect(b, tileRect, labelSize);

    // The bar as the platform draws it, with the ad's text as its placeholder.
    auto bar = std::make_shared<SearchBar>(barFrame);
    bar->setTintColor(theAd->backgroundColor());
    bar->setPlaceholder(theAd->text().value_or(""));
    // The bar is rendered into its own offscreen image at its own size; that image is later drawn
    // into barFrame of the full picture.
    ImageContext::begin(bar->bounds().size);
    if (auto context = ContextStack::current()) {
        bar->renderInContext(*context);
    }
    const auto barPicture = ImageContext::currentImage();
    ImageContext::end();

    // The strip is built from the same configured bar, so its background matches the bar picture.
    // The temporary bar is released once the strip exists.
    const auto strip = AdNetSearchBar::tileImageViewWithFrame(b, theAd->userImage(), *bar);
    bar.reset();

    // The final picture is painted back to front: the strip, the bar over it, then the label in
    // the ad's text colour.
    ImageContext::begin(b.size);
    if (auto context = ContextStack::current()) {
        strip->renderInContext(*context);
        if (barPicture) {
            context->drawImageInRect(*barPicture, barFrame);
        }
        context->setFillColor(theAd->textColor());
        if (font) {
            context->drawTextInRect(label, *font, labelFrame);
        }
    }
    auto picture = ImageContext::currentImage();
    ImageContext::end();
    searchAdImage_ = std::make_shared<ImageView>(picture);
    // A redraw is requested so drawRect paints the new picture.
    setNeedsDisplay();
}

void AdNetSearchAdView::drawRect(Context& context, const Rect&) {
    noteFirstRender();
    if (searchAdImage_ && searchAdImage_->image()) {
        context.drawImageInRect(*searchAdImage_->image(), bounds());
    }
    if (const auto theAd = ad()) {
        // Runs on each drawRect call that has an ad, whether or not a picture exists.
        theAd->loadAccountingPixel();
    }
}

void AdNetSearchAdView::clickDidHappen() {
    // The search screen reports the query, never these touches.
    discardStoredTouches();
    const auto theAd = ad();
    if (!theAd) {
        return;
    }
    const std::optional<std::string> placeholder =
        theAd->searchPlaceholder() ? theAd->searchPlaceholder() : theAd->text();
    // Without a delegate the tap does nothing more.
    if (auto controller = theAd->adDelegate()) {
        controller->displaySearchWithAd(theAd, placeholder, theAd->searchHelpURL());
    }
}

} // namespace zindle
