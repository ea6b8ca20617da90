#pragma once
// AdNetOldSchoolSingleAdView: the classic banner. A text ad is drawn as a bevelled icon with
// rounded corners at the left, one or two lines of bold text (with a small "Ads by AdNet"
// caption under a single line) and the action icon at the right, on a shine background in
// the ad's colour; a picture banner is its one picture. The view records the user's touches,
// highlights while a finger is down and reports a tap to the controller with the records.
//
//   auto view = std::make_shared<AdNetOldSchoolSingleAdView>(banner->bounds());
//   view->setAd(ad);                 // also puts up the ad's action icon
//   view->setController(controller);
//
// The bevelled-picture and tile helpers are shared with the search screen.

#include "adclient/render/AdNetSingleAdView.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Image.h"

#include <optional>

namespace zindle {

class AdNetOldSchoolSingleAdView : public AdNetSingleAdView {
public:
    // Layout of a text ad, in points.
    static constexpr float kMargin = 4.0f;     // left of the icon, right of the action icon
    static constexpr float kGap = 8.0f;        // icon to text, text to action icon
    static constexpr float kIconRadius = 6.5f; // corners of the icon
    static constexpr float kTextFontSize = 13.0f;
    static constexpr float kCaptionFontSize = 9.5f;
    static constexpr float kMaxHeightWithCaption = 24.0f; // taller text leaves no room for it
    static constexpr float kCaptionGap = 4.0f;
    static constexpr float kShineEnd = 0.4375f; // gradient end as a fraction of the height
    static constexpr float kTileX = 6.0f;
    static constexpr const char* kTextFontName = "Helvetica-Bold";
    static constexpr const char* kCaptionFontName = "Helvetica";
    static constexpr const char* kCaptionKey = "Ads by AdNet";

    explicit AdNetOldSchoolSingleAdView(const Rect& frame = Rect());

    std::string className() const override { return "AdNetOldSchoolSingleAdView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    // Keeps the ad and puts up its action icon.
    void setAd(std::shared_ptr<AdNetAd> ad) override;
    // Replaces the action icon (and with it the click animation view); a missing image gives
    // an empty icon of size zero.
    virtual void setActionIcon(const std::shared_ptr<Image>& image);
    void drawRect(Context& context, const Rect& rect) override;
    // White, then the base colour fading in from half its alpha over the top 43.75 %.
    void drawShineBackgroundWithBaseColor(Context& context, const Color& baseColor) const;

    bool touchIsInSelf(const Touch& touch) const;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    // Reports the click with the touch history to the controller, then starts a new history.
    virtual void clickDidHappen();

    // Seconds since the first drawing with a ready ad; 0 before it.
    double timeIntervalSinceFirstRender() const;
    const std::optional<Date>& dateOfFirstRender() const { return dateOfFirstRender_; }
    // The touch records gathered since the last click (empty when none).
    const std::vector<std::string>& storedTouches() const { return storedTouches_; }

    // The footprint of a bevelled picture: its size plus one point each way (a missing
    // picture counts as size zero).
    static Size sizeWithBevelsAndRoundedCornersForImage(const Image* image);
    // Draws the picture clipped to a rounded rectangle at the point, with a bevel: dark
    // left and top edges, light right and bottom ones. A missing picture draws nothing.
    static void drawImage(Context& context, const Image* image, Point point, float radius);
    // Where a tile picture sits in a parent: at x 6, centred vertically, with its bevel.
    static Rect rectForTileImage(const Image* image, const Rect& parent);
    static void drawTileImage(Context& context, const Image* image, const Rect& rect);

protected:
    // For subclasses that draw themselves: stamps the first drawing once.
    void noteFirstRender();
    // For subclasses whose tap reports no click: the history starts again, so taps that are
    // never reported do not pile up.
    void discardStoredTouches();

private:
    std::optional<Date> dateOfFirstRender_;
    std::vector<std::string> storedTouches_;
};

} // namespace zindle
