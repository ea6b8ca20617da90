/*
 * Lays out a table of fixed-height rows whose sections are flattened into one run of rows.
 * reloadData asks the data source for the section and row counts and stores them in rowCounts_.
 * layoutVisibleCells then works out from the bounds, which move with the scroll offset, which rows
 * show. It asks the data source for cells only for those rows. Cells leaving view go to a reuse
 * pool that the data source can draw from by identifier. The selection is kept as an index path
 * and copied onto whichever cell shows that row.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

Value pathValue(const IndexPath& path) {
    // Written as [section, row].
    return Value::array({Value::integer(path.section), Value::integer(path.row)});
}

} // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(Color::whiteColor());
    // Content is never wider than the bounds, so there is nothing to scroll sideways; clipping
    // hides cells outside the bounds.
    setShowsHorizontalScrollIndicator(false);
    setClipsToBounds(true);
}

void TableView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    ScrollView::describe(properties);
    std::vector<Value> counts;
    for (int count : rowCounts_) {
        counts.push_back(Value::integer(count));
    }
    properties.emplace_back("rows", Value::array(counts));
    properties.emplace_back("rowHeight", Value::number(rowHeight_));
    properties.emplace_back("selectedRow", selected_ ? pathValue(*selected_) : Value::null());
}

void TableView::setDelegate(const std::weak_ptr<TableViewDelegate>& delegate) {
    tableDelegate_ = delegate;
    // The same object also receives the scroll view's events; a delegate already gone leaves both
    // unset.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TableView::setRowHeight(float height) {
    // Non-finite, non-positive and unchanged heights are ignored. A change moves every row, so all
    // visible cells go back to the pool and are laid out afresh.
    if (!std::isfinite(height) || height <= 0 || height == rowHeight_) {
        return;
    }
    rowHeight_ = height;
    updateContentSize();
    for (const auto& entry : visible_) {
        enqueue(entry.cell);
    }
    visible_.clear();
    layoutVisibleCells();
}

int TableView::numberOfRowsInSection(int section) const {
    return section >= 0 && size_t(section) < rowCounts_.size() ? rowCounts_[size_t(section)] : 0;
}

int TableView::totalRows() const {
    long total = 0;
    for (int count : rowCounts_) {
        total += count;
    }
    // Summed in a long and capped at 1 << 24 rows.
    return int(std::min<long>(total, 1 << 24));
}

std::optional<IndexPath> TableView::pathForFlatRow(int flat) const {
    if (flat < 0) {
        return std::nullopt;
    }
    // Example: counts [3, 2] and flat row 4. Section 0 fails (4 is not below 3) and leaves 1,
    // which falls in section 1 as (1, 1). Past the end gives nullopt.
    for (size_t section = 0; section < rowCounts_.size(); ++section) {
        if (flat < rowCounts_[section]) {
            return IndexPath{int(section), flat};
        }
        flat -= rowCounts_[section];
    }
    return std::nullopt;
}

// The inverse of pathForFlatRow: (1, 1) with counts [3, 2] gives 3 + 1 = 4. The section is not
// checked, so callers must pass one below rowCounts_.size().
int TableView::flatRow(const IndexPath& path) const {
    int flat = 0;
    for (int section = 0; section < path.section; ++section) {
        flat += rowCounts_[size_t(section)];
    }
    return flat + path.row;
}

bool TableView::isValid(const IndexPath& path) const {
    return path.section >= 0 && size_t(path.section) < rowCounts_.size() && path.row >= 0 &&
           path.row < rowCounts_[size_t(path.section)];
}

void TableView::updateContentSize() {
    setContentSize({bounds().width(), float(totalRows()) * rowHeight_});
    // Fewer rows than before: the offset comes back within the content.
    const Point max = maximumContentOffset();
    const Point offset = contentOffset();
    if (offset.y > max.y) {
        setContentOffset({offset.x, std::max(0.0f, max.y)});
    }
}

void TableView::reloadData() {
    // Survive a data source that lets go of the table while it answers.
    auto self = shared_from_this();
    rowCounts_.clear();
    // Every visible cell returns to the pool before the data source is asked, so it can dequeue
    // them for the new rows.
    selected_.reset();
    for (const auto& entry : visible_) {
        enqueue(entry.cell);
    }
    visible_.clear();
    if (auto source = dataSource()) {
        // At most 1024 sections; each count is clamped between 0 and the room left under 1 << 24.
        const int sections = std::clamp(source->numberOfSectionsInTableView(*this), 0, 1024);
        long total = 0;
        for (int section = 0; section < sections; ++section) {
            // Negative counts mean none; the whole table is bounded so rows stay addressable.
            const int rows = std::clamp(source->tableViewNumberOfRowsInSection(*this, section), 0,
                                        int(std::max(0L, (1L << 24) - total)));
            total += rows;
            rowCounts_.push_back(rows);
        }
    }
    updateContentSize();
    layoutVisibleCells();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
    // Searches from the newest end of the pool and returns null when no cell has the identifier.
    for (auto it = reusable_.rbegin(); it != reusable_.rend(); ++it) {
        if ((*it)->reuseIdentifier() == id) {
            auto cell = *it;
            reusable_.erase(std::next(it).base());
            cell->prepareForReuse();
            return cell;
        }
    }
    return nullptr;
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    // Always detached from the table, but never pooled twice. Past MaxReusableCells the oldest
    // pooled cell is dropped.
    cell->removeFromSuperview();
    if (std::find(reusable_.begin(), reusable_.end(), cell) != reusable_.end()) {
        return;
    }
    reusable_.push_back(cell);
    if (reusable_.size() > MaxReusableCells) {
        reusable_.erase(reusable_.begin());
    }
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const {
    for (const auto& entry : visible_) {
        if (entry.path == path) {
            return entry.cell;
        }
    }
    return nullptr;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& entry : visible_) {
        if (entry.cell.get() == &cell) {
            return entry.path;
        }
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& entry : visible_) {
        cells.push_back(entry.cell);
    }
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (const auto& entry : visible_) {
        paths.push_back(entry.path);
    }
    return paths;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& path) const {
    if (!isValid(path)) {
        return Rect();
    }
    // In content coordinates: flat row times row height. An invalid path gives an empty rectangle.
    return Rect(0, float(flatRow(path)) * rowHeight_, bounds().width(), rowHeight_);
}

void TableView::layoutVisibleCells() {
    // A nested call made while this one runs returns at once, so visible_ is not rebuilt under the
    // loop.
    if (layingOut_) {
        return;
    }
    layingOut_ = true;
    auto self = std::static_pointer_cast<TableView>(shared_from_this());
    const Rect b = bounds();
    const int total = totalRows();
    int first = 0, last = -1;
    if (total > 0 && b.height() > 0) {
        // Example: row height 44 and bounds y 100, height 300. Then first = floor(2.27) = 2 and
        // last = ceil(9.09) - 1 = 9, so rows 2 to 9 show.
        first = std::clamp(int(std::floor(b.minY() / rowHeight_)), 0, total - 1);
        last = std::clamp(int(std::ceil(b.maxY() / rowHeight_)) - 1, 0, total - 1);
        // Bounds wholly above or below the content give an empty range.
        if (b.maxY() <= 0 || b.minY() >= float(total) * rowHeight_) {
            last = first - 1;
        }
    }
    // Rows gone out of view give their cells back.
    std::vector<Visible> kept;
    for (auto& entry : visible_) {
        const int flat = flatRow(entry.path);
        // A cell stays only while its path is still valid and on screen; after a reload shrinks a
        // section, its old path fails isValid.
        if (isValid(entry.path) && flat >= first && flat <= last) {
            kept.push_back(entry);
        } else {
            enqueue(entry.cell);
        }
    }
    visible_ = std::move(kept);
    auto source = dataSource();
    for (int flat = first; flat <= last; ++flat) {
        // The flat row is within totalRows, so a path always exists.
        const IndexPath path = *pathForFlatRow(flat);
        auto cell = cellForRowAtIndexPath(path);
        if (!cell) {
            if (source) {
                cell = source->tableViewCellForRowAtIndexPath(*this, path);
            }
            // A data source with no cell for a row gets an empty one in its place.
            if (!cell) {
                cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
            }
            // A cell the data source made anew while the same cell still shows another row.
            if (indexPathForCell(*cell)) {
                cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
            }
            // A cell taken from the pool by the data source leaves it, so it cannot be handed out
            // again while it shows.
            std::erase(reusable_, cell);
            visible_.push_back(Visible{path, cell});
        }
        cell->setTableView(self);
        cell->setFrame(Rect(0, float(flat) * rowHeight_, b.width(), rowHeight_));
        // Selection is reapplied on every pass, so a selected row scrolled back into view shows
        // selected.
        cell->setSelected(selected_ == path);
        if (cell->superview().get() != this) {
            // Added at the back, behind the table's other subviews.
            insertSubview(cell, 0);
        }
    }
    // Keeps visibleCells and indexPathsForVisibleRows in row order.
    std::sort(visible_.begin(), visible_.end(),
              [](const Visible& x, const Visible& y) { return x.path < y.path; });
    layingOut_ = false;
}

void TableView::contentOffsetDidChange() {
    layoutVisibleCells();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // A width change resizes the content and the cells laid out after it.
    if (contentSize().width != bounds().width()) {
        updateContentSize();
    }
    layoutVisibleCells();
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& path, bool) {
    if (selected_) {
        if (auto cell = cellForRowAtIndexPath(*selected_)) {
            cell->setSelected(false);
        }
    }
    // An invalid path clears the selection; the animation flag is ignored.
    selected_ = path && isValid(*path) ? path : std::nullopt;
    if (selected_) {
        if (auto cell = cellForRowAtIndexPath(*selected_)) {
            cell->setSelected(true);
        }
    }
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool) {
    // Only the current selection can be deselected; any other path is ignored.
    if (selected_ == path) {
        selectRowAtIndexPath(std::nullopt);
    }
}

void TableView::cellWasTapped(TableViewCell& cell) {
    const auto path = indexPathForCell(cell);
    // Only a cell currently showing a row counts; others are ignored.
    if (!path) {
        return;
    }
    auto self = shared_from_this();
    // The row is selected before the delegate hears of it.
    selectRowAtIndexPath(*path);
    if (auto d = delegate()) {
        d->tableViewDidSelectRowAtIndexPath(*this, *path);
    }
}

} // namespace zindle
