#pragma once
// NavigationItem: what a navigation bar shows for one screen: a title in the middle and
// optional bar button items on the left and on the right. The bar that shows the item is
// laid out again whenever one of them changes.
//
//   auto item = std::make_shared<NavigationItem>("");
//   item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(BarButtonSystemItem::Done));
//   navigationBar->setItems({item});
//   item->setTitle("Welcome");

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarList.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

class NavigationItem {
public:
    explicit NavigationItem(std::string title = "") : title_(std::move(title)) {}
    NavigationItem(const NavigationItem&) = delete;
    NavigationItem& operator=(const NavigationItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    // Without a left item, a bar with an item below this one shows a back button.
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

    // Bars that show the item (held weakly).
    void addBar(const std::shared_ptr<View>& bar);

private:
    void changed();

    std::string title_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    bool hidesBackButton_ = false;
    BarList bars_;
};

} // namespace zindle
