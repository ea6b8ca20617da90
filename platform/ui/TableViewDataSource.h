#pragma once
// TableViewDataSource: what a table view shows. The table asks for the number of sections and
// of rows in each, and for the cell of a row only when the row comes into view; a data source
// hands back a cell the table has let go of when one with the same reuse identifier is
// waiting (TableView::dequeueReusableCellWithIdentifier), else a new one. The table holds its
// data source weakly.

#include "platform/ui/IndexPath.h"

#include <memory>

namespace zindle {

class TableView;
class TableViewCell;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::shared_ptr<TableViewCell>
    tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
};

} // namespace zindle
