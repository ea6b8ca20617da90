#pragma once
// AdNetSearchAdView: the banner view of a search ad. It looks like a search field inside the
// banner: the ad's tile at the left over a strip of search-bar background, a search bar whose
// placeholder is the ad's text, and "Ads by AdNet" at the right edge. The picture is composed
// once, when the ad is set; drawing only shows it. A tap reports no click: it asks the ad's
// controller to open the search screen, where the search itself is the click.
//
//   auto view = std::make_shared<AdNetSearchAdView>(banner->bounds());
//   view->setAd(ad);                 // composes the picture
//   view->setController(controller);
//
// Touches, the highlight and the click animation are the classic banner's.

#include "adclient/render/AdNetOldSchoolSingleAdView.h"

#include <memory>

namespace zindle {

class ImageView;

class AdNetSearchAdView : public AdNetOldSchoolSingleAdView {
public:
    // The attribution at the right: its font, its wrapping width and its right margin.
    static constexpr const char* kLabelFontName = "Helvetica";
    static constexpr float kLabelFontSize = 9.5f;
    static constexpr float kLabelMaxWidth = 40.0f;
    static constexpr float kLabelMargin = 4.0f;

    explicit AdNetSearchAdView(const Rect& frame = Rect());

    std::string className() const override { return "AdNetSearchAdView"; }

    // The classic behaviour, then the banner's picture is composed.
    void setAd(std::shared_ptr<AdNetAd> ad) override;
    // A search banner has no action icon.
    void setActionIcon(const std::shared_ptr<Image>& image) override;
    // Stamps the first drawing, shows the composed picture, counts the impression.
    void drawRect(Context& context, const Rect& rect) override;
    // Opens the search screen through the ad's controller instead of reporting a click; the
    // touch history starts again.
    void clickDidHappen() override;

    // The composed picture (none before an ad is set).
    const std::shared_ptr<ImageView>& searchAdImage() const { return searchAdImage_; }

    // Where the parts go in bounds of that size: the attribution's rectangle (for a label of
    // the measured size) and the search bar's, right of the tile rectangle.
    static Rect labelRect(const Rect& bounds, Size labelSize);
    static Rect searchBarRect(const Rect& bounds, const Rect& tileRect, Size labelSize);

private:
    void composeSearchAdImage();

    std::shared_ptr<ImageView> searchAdImage_;
};

} // namespace zindle
