#pragma once
// Toolbar: a bar of buttons, usually along the bottom of a screen. Its items are laid out
// from left to right; flexible spaces share what room is left equally and fixed spaces take
// their width, so [back, flexible, forward, flexible, reload] spreads three buttons over the
// bar. Items with a style other than plain get a border. A tap on an enabled item's button
// sends the item's action.
//
//   auto bar = std::make_shared<Toolbar>(Rect(0, 276, 480, 44));
//   bar->setItems({back, flexible, forward, flexible, reload, flexible, action});

#include "platform/ui/BarButton.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarStyle.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace zindle {

class Toolbar : public View {
public:
    static constexpr float Height = 44;
    static constexpr float EdgeInset = 6;
    static constexpr float ItemSpacing = 8;

    explicit Toolbar(const Rect& frame = Rect());

    std::string className() const override { return "Toolbar"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    // Null items are left out. One item may stand in several places (a flexible space).
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> tint);

    // Where each item lies (spaces included), in the order of items(), as last laid out.
    const std::vector<Rect>& itemFrames() const { return itemFrames_; }
    // The buttons made for the items that are no spaces, in item order.
    const std::vector<std::shared_ptr<BarButton>>& buttons() const { return buttons_; }

    void layoutSubviews() override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    void relayout();

    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<BarButton>> buttons_;
    std::vector<Rect> itemFrames_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
};

} // namespace zindle
