#pragma once
// TableViewDelegate: hears what the user does with a table view: the row chosen with a tap,
// and (being a scroll view delegate) how the list scrolls. Every operation has an empty
// default. The table holds its delegate weakly.

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace zindle {

class TableView;

class TableViewDelegate : public ScrollViewDelegate {
public:
    // The row has just been selected by a tap (not by selectRowAtIndexPath).
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView,
                                                  const IndexPath& indexPath) {}
};

} // namespace zindle
