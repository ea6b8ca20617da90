#pragma once
// TableView: a vertical list of rows in a scroll view. Rows come from a data source (sections
// follow each other without headers); only the rows in view have cells, asked of the data
// source as they scroll in, and cells scrolled out are kept by their reuse identifier for the
// data source to take back (dequeueReusableCellWithIdentifier). A tap on a row selects it and
// tells the delegate; reloadData asks everything afresh and clears the selection.
//
//   auto table = std::make_shared<TableView>(Rect(0, 48, 480, 272));
//   table->setDataSource(weakSelf);
//   table->setDelegate(weakSelf);
//   table->reloadData();

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

enum class TableViewStyle { Plain = 0 };

class TableView : public ScrollView {
public:
    static constexpr float DefaultRowHeight = 44;
    // Cells kept for reuse at most, over all identifiers.
    static constexpr size_t MaxReusableCells = 32;

    explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

    std::string className() const override { return "TableView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }
    std::shared_ptr<TableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    // The delegate also hears the scroll view's reports.
    void setDelegate(const std::weak_ptr<TableViewDelegate>& delegate);

    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float height);

    // Asks the data source for the rows again; the cells in view go back to the reuse pool
    // and the rows in view get fresh ones. The selection is cleared.
    void reloadData();
    int numberOfSections() const { return int(rowCounts_.size()); }
    int numberOfRowsInSection(int section) const;

    // A cell waiting for reuse with the identifier (prepared for reuse), or none.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& id);
    // The cell showing the row, when the row is in view.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The row's rectangle in the table's content.
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selects a row without telling the delegate (a row that does not exist clears it).
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated = false);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated = false);

    // A cell of this table was tapped (called by the cell).
    void cellWasTapped(TableViewCell& cell);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Visible {
        IndexPath path;
        std::shared_ptr<TableViewCell> cell;
    };

    int totalRows() const;
    // Flat row number <-> index path.
    std::optional<IndexPath> pathForFlatRow(int flat) const;
    int flatRow(const IndexPath& path) const;
    bool isValid(const IndexPath& path) const;
    void layoutVisibleCells();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void updateContentSize();

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    float rowHeight_ = DefaultRowHeight;
    std::vector<int> rowCounts_;
    std::vector<Visible> visible_;
    // Cells out of view, oldest first (the oldest go when the pool is full).
    std::vector<std::shared_ptr<TableViewCell>> reusable_;
    std::optional<IndexPath> selected_;
    bool layingOut_ = false;
};

} // namespace zindle
