#pragma once
// ImageView: shows one picture, scaled to its bounds (or placed by its content mode). Like
// a picture on paper it lets touches through to what is behind it unless user interaction
// is turned on.

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace zindle {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = Rect());
    // Sized to the picture.
    explicit ImageView(std::shared_ptr<Image> image);

    std::string className() const override { return "ImageView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);

    Size sizeThatFits(Size size) const override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    std::shared_ptr<Image> image_;
};

} // namespace zindle
