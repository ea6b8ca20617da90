#pragma once
// Button: a control with a title and/or an image that acts on touch-up-inside. Custom
// buttons draw only their images and title; rounded-rectangle buttons draw a plain white
// panel with a grey border that turns the tint colour while pressed.
//
//   auto b = Button::buttonWithType(ButtonType::RoundedRect);
//   b->setTitle("Settings");
//   b->setTag(1);
//   b->addTarget<BallView>(self, &BallView::switchView, ControlEventTouchUpInside);

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace zindle {

enum class ButtonType { Custom = 0, RoundedRect = 1 };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = Rect());
    static std::shared_ptr<Button> buttonWithType(ButtonType type) {
        return std::make_shared<Button>(type);
    }

    std::string className() const override { return "Button"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    ButtonType buttonType() const { return type_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    Color titleColor() const { return titleColor_; }
    void setTitleColor(const Color& color);
    std::shared_ptr<Font> font() const { return font_; }
    void setFont(std::shared_ptr<Font> font);
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image);

    Size sizeThatFits(Size size) const override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    ButtonType type_;
    std::string title_;
    Color titleColor_;
    std::shared_ptr<Font> font_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> backgroundImage_;
};

} // namespace zindle
