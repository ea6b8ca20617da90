#pragma once
// BarButton: the control a toolbar or navigation bar makes to show one of its items. It
// draws the item (bordered panel or plain, a system glyph, a title or a picture, faded or
// with its disabled picture while the item is disabled) in the bar's style, and on a tap
// sends the item's action. Bars create, place and drop these themselves.

#include "platform/graphics/Font.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarStyle.h"
#include "platform/ui/Control.h"

#include <optional>

namespace zindle {

class BarButton : public Control {
public:
    static constexpr float BorderedHeight = 30;
    static constexpr float GlyphSize = 20;
    // The largest picture shown; bigger ones are scaled down to fit.
    static constexpr float MaxImageHeight = 28;
    static constexpr float MaxImageWidth = 120;

    explicit BarButton(std::shared_ptr<BarButtonItem> item);

    std::string className() const override { return "BarButton"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::shared_ptr<BarButtonItem>& item() const { return item_; }
    // The bar's look: its style and tint, whether the button has a border, and whether it
    // is a back button (its left end an arrow tip).
    void setAppearance(BarStyle style, const std::optional<Color>& tint, bool bordered,
                       bool pointsLeft = false);
    bool isBordered() const { return bordered_; }
    // Takes the item's enabled state (bars call it when the item changes).
    void refresh();

    // The natural width, and the border's height (plain buttons take the bar's height).
    Size sizeThatFits(Size size) const override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    Size imageSize(const Image& image) const;
    std::string shownTitle() const;

    std::shared_ptr<BarButtonItem> item_;
    std::shared_ptr<Font> font_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool bordered_ = false;
    bool pointsLeft_ = false;
};

} // namespace zindle
