#pragma once
// BarList: the bars that show an item (a bar button item, a navigation item), held weakly, so
// that a change of the item lays each of them out and draws it again.
//
//   bars_.add(toolbar);        // once per bar that shows the item
//   bars_.relayout();          // after the item changed

#include <memory>
#include <vector>

namespace zindle {

class View;

class BarList {
public:
    // Adds the bar once; bars that are gone are forgotten on the way.
    void add(const std::shared_ptr<View>& bar);
    // Lays out and redraws every bar still there.
    void relayout() const;

private:
    std::vector<std::weak_ptr<View>> bars_;
};

} // namespace zindle
