#pragma once
// AdNetImageView: a picture of a flex ad ("t": "i" in markup), one of the flex ad's
// downloaded assets. Drawn scaled to fill the view, or bevelled: clipped to a rectangle with
// rounded corners inside a bevel whose left and top edges are dark and whose right and bottom
// edges are light (with the defaults exactly the classic banner's icon bevel). Records the
// touches that land on it and passes them on up the responder chain.

#include "adclient/render/AdNetTouchRecordingView.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace zindle {

class AdNetImageView : public AdNetTouchRecordingView<View> {
public:
    static constexpr float kDefaultBevelWidth = 0.5f;
    static constexpr float kDefaultBevelRadius = 6.5f;
    static constexpr float kDefaultBevelCornerMeetingPoint = 0.5f;
    static Color defaultBevelDarkColor() { return Color::white(0.4f, 1.0f); }
    static Color defaultBevelLightColor() { return Color::white(0.937f, 1.0f); }

    explicit AdNetImageView(const Rect& frame = Rect());

    std::string className() const override { return "AdNetImageView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    bool isBeveled() const { return beveled_; }
    void setBeveled(bool beveled);
    float bevelRadius() const { return bevelRadius_; }
    void setBevelRadius(float radius);
    float bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(float width);
    // Where the dark edge meets the light one on the top-right and bottom-left corners: 0 at
    // the start of the arc, 1 at its end.
    float bevelCornerMeetingPoint() const { return bevelCornerMeetingPoint_; }
    void setBevelCornerMeetingPoint(float point);
    Color bevelDarkColor() const { return bevelDarkColor_; }
    void setBevelDarkColor(const Color& color);
    Color bevelLightColor() const { return bevelLightColor_; }
    void setBevelLightColor(const Color& color);

    void drawRect(Context& context, const Rect& rect) override;

private:
    // The picture upright in a rectangle (the raw drawing is bottom-up: flipped around the
    // bounds first).
    void drawImageUpright(Context& context, const Rect& rect) const;
    void drawBevelled(Context& context) const;

    std::shared_ptr<Image> image_;
    bool beveled_ = false;
    float bevelRadius_ = kDefaultBevelRadius;
    float bevelWidth_ = kDefaultBevelWidth;
    float bevelCornerMeetingPoint_ = kDefaultBevelCornerMeetingPoint;
    Color bevelDarkColor_ = defaultBevelDarkColor();
    Color bevelLightColor_ = defaultBevelLightColor();
};

} // namespace zindle
