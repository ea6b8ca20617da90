/*
 * Builds the search screen's top bar as a composite view: a picture of the ad's tile over a strip
 * of bar background, with a real platform search bar to its right. create() constructs the view
 * and then calls setUp, which sizes and styles the platform bar. When a tile image exists, setUp
 * also asks tileImageViewWithFrame for the strip picture. tileImageViewWithFrame renders the given
 * bar offscreen, clips out its leftmost one-point column, tiles that column across the frame and
 * draws the tile over it. The search ad banner reuses the same function for its own picture.
 */
#include "adclient/actions/AdNetSearchBar.h"

#include "adclient/render/AdNetOldSchoolSingleAdView.h"
#include "platform/graphics/ContextStack.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/ImageView.h"

#include <algorithm>

namespace zindle {

// Token is private, so only code inside this class can name it; outside callers must go through
// create, which always runs setUp.
AdNetSearchBar::AdNetSearchBar(Token, const Rect& frame) : View(frame) {}

std::shared_ptr<AdNetSearchBar> AdNetSearchBar::create(const Rect& frame,
                                                       const std::shared_ptr<Image>& tileImage,
                                                       BarStyle barStyle,
                                                       std::optional<Color> tintColor) {
    auto bar = std::make_shared<AdNetSearchBar>(Token{}, frame);
    bar->setUp(tileImage, barStyle, tintColor);
    return bar;
}

void AdNetSearchBar::setUp(const std::shared_ptr<Image>& tileImage, BarStyle barStyle,
                           std::optional<Color> tintColor) {
    const float width = bounds().width(), height = bounds().height();
    // The bar first fills the whole bounds; this is its final frame when there is no tile image.
    searchBar_ = std::make_shared<SearchBar>(Rect(0, 0, width, height));
    if (tileImage) {
        const Rect tile = AdNetOldSchoolSingleAdView::rectForTileImage(tileImage.get(),
                                                                       Rect(0, 0, width, height));
        const float left = tile.x() + tile.width();
        // The bar is narrowed to the right of the tile. For example, in 480 by 48 bounds with a
        // tile 48 wide at x 0, the frame becomes (48, 0, 432, 48).
        searchBar_->setFrame(Rect(left, 0, width - left, height));
        // Style and tint are applied before the strip is rendered, so the background column copied
        // from the bar has the final look.
        searchBar_->setBarStyle(barStyle);
        searchBar_->setTintColor(tintColor);
        tileImageView_ = tileImageViewWithFrame(Rect(0, 0, width, height), tileImage, *searchBar_);
        // The strip is added first so that the bar added next lies above it.
        addSubview(tileImageView_);
    }
    // Above the tile picture.
    addSubview(searchBar_);
    searchBar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    // This is applied again here so that a bar built without a tile image gets the same style and
    // tint.
    searchBar_->setBarStyle(barStyle);
    searchBar_->setTintColor(tintColor);
    searchBar_->setAutocorrectionType(TextAutocorrectionType::No);
    searchBar_->setAutocapitalizationType(TextAutocapitalizationType::None);
    searchBar_->setShowsCancelButton(true);
}

void AdNetSearchBar::didBecomeFirstResponder() {
    // The role is passed on so that the keyboard serves the text field inside the platform bar.
    searchBar_->becomeFirstResponder();
}

std::shared_ptr<ImageView>
AdNetSearchBar::tileImageViewWithFrame(const Rect& frame, const std::shared_ptr<Image>& image,
                                       SearchBar& searchBar) {
    // The bar as it draws itself.
    const Size barSize = searchBar.bounds().size;
    // The bar is drawn offscreen at its own size, so its background can be sampled.
    ImageContext::begin(barSize);
    if (auto context = ContextStack::current()) {
        searchBar.renderInContext(*context);
    }
    const auto barPicture = ImageContext::currentImage();
    ImageContext::end();

    // The bar's left column, one point wide over the picture's full height.
    std::shared_ptr<Image> column;
    // The column height falls back to 0 when rendering gave no picture; in that case no column is
    // made.
    const float height = barPicture ? barPicture->size().height : 0;
    // A bar narrower than one point has no full column to copy.
    if (barPicture && barSize.width >= 1) {
        ImageContext::begin(Size{1, height});
        if (auto context = ContextStack::current()) {
            // Drawing the whole picture at the origin of a one-point-wide context keeps only its
            // leftmost column.
            context->drawImageAtPoint(*barPicture, Point{0, 0});
        }
        column = ImageContext::currentImage();
        ImageContext::end();
    }

    ImageContext::begin(frame.size);
    if (auto context = ContextStack::current()) {
        // The column repeated across the whole width: the bar's background under the tile.
        if (column) {
            // No picture is wider than this; nor is the loop longer.
            const float width = std::min(frame.width(), float(Image::maxDimension));
            // The loop makes one draw per point of width. For example, a 320-wide frame takes 320
            // draws, from x 0 to x 319.
            for (float i = 0; i < width; i += 1) {
                context->drawImageInRect(*column, Rect(i, 0, 1, height));
            }
        }
        // The tile is drawn last, so it lies over the repeated background.
        AdNetOldSchoolSingleAdView::drawTileImage(
            *context, image.get(),
            AdNetOldSchoolSingleAdView::rectForTileImage(image.get(), frame));
    }
    auto picture = ImageContext::currentImage();
    ImageContext::end();
    auto view = std::make_shared<ImageView>(picture);
    // The view's frame is the frame it was composed for, so the picture is not stretched.
    view->setFrame(frame);
    return view;
}

} // namespace zindle
