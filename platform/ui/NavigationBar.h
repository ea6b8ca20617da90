#pragma once
// NavigationBar: the bar along the top of a screen. It keeps a stack of navigation items and
// shows the top one: its title centred (kept clear of the buttons, cut where it does not
// fit), its left item (or, below another item, a back button titled after that one, which
// pops the stack) and its right item, both bordered. Style and tint colour as for toolbars.
//
//   auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 480, 44));
//   bar->setBarStyle(BarStyle::Black);
//   bar->setItems({item});

#include "platform/graphics/Font.h"
#include "platform/ui/BarButton.h"
#include "platform/ui/BarStyle.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace zindle {

class NavigationBar : public View {
public:
    static constexpr float Height = 44;
    static constexpr float EdgeInset = 5;
    static constexpr float TitleGap = 8;

    explicit NavigationBar(const Rect& frame = Rect());

    std::string className() const override { return "NavigationBar"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    // Null items are left out.
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    // Answers the item taken off (none when at most one is left: the last one stays).
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const;
    std::shared_ptr<NavigationItem> backItem() const;

    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> tint);

    // The buttons shown and where the title goes, as last laid out.
    std::shared_ptr<BarButton> leftButton() const { return left_; }
    std::shared_ptr<BarButton> rightButton() const { return right_; }
    Rect titleRect() const { return titleRect_; }

    void layoutSubviews() override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    void relayout();
    void pop(BarButtonItem&);
    // Shows the item on one side: keeps the button when it already shows it.
    void place(std::shared_ptr<BarButton>& button, const std::shared_ptr<BarButtonItem>& item,
               bool pointsLeft);
    std::string shownTitle() const;

    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::shared_ptr<BarButtonItem> backButtonItem_;
    std::shared_ptr<BarButton> left_;
    std::shared_ptr<BarButton> right_;
    Rect titleRect_;
    std::shared_ptr<Font> titleFont_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
};

} // namespace zindle
