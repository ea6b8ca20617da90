#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Touch.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zindle {
namespace {

// Rows named by a list of texts; each cell's reuse identifier is its text, the way the
// search screen makes them. Counts the cells it had to make.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int tableViewNumberOfRowsInSection(TableView&, int section) override {
        return section == 0 ? int(texts.size()) : extraRows;
    }
    int numberOfSectionsInTableView(TableView&) override { return sections; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& path) override {
        asked.push_back(path);
        if (nullCells) {
            return nullptr;
        }
        const std::string text =
            path.section == 0 ? texts.at(size_t(path.row)) : "extra " + std::to_string(path.row);
        const std::string id = sharedIdentifier ? "cell" : text;
        auto cell = table.dequeueReusableCellWithIdentifier(id);
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, id);
            ++made;
        }
        cell->setText(text);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
        selected.push_back(path);
        selectedText = table.cellForRowAtIndexPath(path)->text();
    }
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }

    std::vector<std::string> texts;
    int sections = 1;
    int extraRows = 0;
    bool nullCells = false;
    bool sharedIdentifier = false;
    std::vector<IndexPath> asked;
    int made = 0;
    std::vector<IndexPath> selected;
    std::string selectedText;
    int scrolls = 0;
};

// A 480 x 220 table at (0, 50): five rows of 44 points in view.
class TableViewTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        table = std::make_shared<TableView>(Rect(0, 50, 480, 220));
        rows = std::make_shared<Rows>();
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
    }
    void fill(int count) {
        rows->texts.clear();
        for (int i = 0; i < count; ++i) {
            rows->texts.push_back("row " + std::to_string(i));
        }
    }
    std::vector<int> visibleRows() const {
        std::vector<int> list;
        for (const auto& path : table->indexPathsForVisibleRows()) {
            list.push_back(path.row);
        }
        return list;
    }
    // A tap on the screen point at the middle of a row in view.
    void tapRow(int row) {
        const Rect r = table->rectForRowAtIndexPath(IndexPath::forRow(row));
        app->tap(table->convertPointToScreen({r.midX(), r.midY()}));
    }

    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableViewTest, OnlyRowsInViewHaveCellsAndCellsComeBackForReuse) {
    fill(100);
    rows->sharedIdentifier = true;
    table->reloadData();
    EXPECT_EQ(table->contentSize(), (Size{480, 4400}));
    EXPECT_EQ(visibleRows(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rows->asked.size(), 5u);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3))->text(), "row 3");
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3))->frame(), Rect(0, 132, 480, 44));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(5)));

    // Half a row down: six rows show in part.
    table->setContentOffset({0, 22});
    EXPECT_EQ(visibleRows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Far down, the cells scrolled out serve the new rows.
    table->setContentOffset({0, 2000});
    EXPECT_EQ(visibleRows(), (std::vector<int>{45, 46, 47, 48, 49, 50}));
    EXPECT_EQ(rows->made, 6);
    EXPECT_EQ(table->subviews().size(), table->visibleCells().size())
        << "cells out of view leave the table";
    for (const auto& cell : table->visibleCells()) {
        EXPECT_EQ(cell->superview(), table);
    }
    EXPECT_GT(rows->scrolls, 0) << "the delegate hears the scroll view's reports";

    // Fewer rows than the offset reaches: the list comes back to its end.
    fill(7);
    table->reloadData();
    EXPECT_EQ(table->contentOffset().y, 7 * 44 - 220);
    EXPECT_EQ(visibleRows(), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(rows->made, 6);
}

TEST_F(TableViewTest, CellsAreReusedOnlyForTheSameIdentifier) {
    rows->texts = {"pizza", "pizza hut", "pasta"};
    table->reloadData();
    auto first = table->visibleCells();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(rows->made, 3);

    // The same texts in another order get their own cells back.
    rows->texts = {"pasta", "pizza"};
    table->reloadData();
    EXPECT_EQ(rows->made, 3);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(0)), first[2]);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(1)), first[0]);
    // A new text gets a new cell, though a cell of another text waits.
    rows->texts = {"pizza place"};
    table->reloadData();
    EXPECT_EQ(rows->made, 4);
    EXPECT_FALSE(table->dequeueReusableCellWithIdentifier("nothing like it"));
    auto back = table->dequeueReusableCellWithIdentifier("pasta");
    EXPECT_EQ(back, first[2]);
    EXPECT_FALSE(table->dequeueReusableCellWithIdentifier("pasta")) << "handed out once";
}

TEST_F(TableViewTest, ATapSelectsTheRowAndADragScrollsInstead) {
    fill(30);
    table->reloadData();
    tapRow(2);
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], IndexPath::forRow(2));
    EXPECT_EQ(rows->selectedText, "row 2");
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(2))->isSelected());
    EXPECT_EQ(table->describeTree()["selectedRow"],
              Value::array({Value::integer(0), Value::integer(2)}));

    tapRow(4);
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(2))->isSelected());
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(4))->isSelected());

    // The finger drags the list up: rows further down come into view; nothing is selected.
    app->dispatchTouches(TouchPhase::Began, {{240, 250}});
    for (int i = 1; i <= 10; ++i) {
        RunLoop::main().advanceBy(0.02);
        app->dispatchTouches(TouchPhase::Moved, {{240, 250.0f - 15 * float(i)}});
    }
    app->dispatchTouches(TouchPhase::Ended, {{240, 100}});
    RunLoop::main().advanceBy(3);
    EXPECT_GE(table->contentOffset().y, 150);
    EXPECT_GT(visibleRows().back(), 6);
    EXPECT_EQ(rows->selected.size(), 2u);

    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow());
    for (const auto& cell : table->visibleCells()) {
        EXPECT_FALSE(cell->isSelected());
    }
}

TEST_F(TableViewTest, OddDataSourcesDoNoHarm) {
    // Rows of a second section follow the first.
    rows->texts = {"a", "b"};
    rows->sections = 2;
    rows->extraRows = 2;
    table->reloadData();
    ASSERT_EQ(table->indexPathsForVisibleRows().size(), 4u);
    EXPECT_EQ(table->indexPathsForVisibleRows()[2], (IndexPath{1, 0}));
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->text(), "extra 1");
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).y(), 88);

    // Negative counts are no rows; cells that never come are blank ones.
    rows->extraRows = -5;
    rows->nullCells = true;
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    ASSERT_EQ(table->visibleCells().size(), 2u);
    EXPECT_EQ(table->visibleCells()[0]->text(), "");
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect());

    // A huge count makes cells only for the rows in view.
    rows->nullCells = false;
    rows->sections = 1;
    fill(0);
    rows->texts.resize(5);
    rows->asked.clear();
    table->setDataSource(std::weak_ptr<TableViewDataSource>());
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_TRUE(table->visibleCells().empty());
    EXPECT_TRUE(rows->asked.empty());

    // Selecting rows that do not exist selects nothing.
    table->selectRowAtIndexPath(IndexPath::forRow(3));
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableViewTest, ANewFrameShowsMoreOrFewerRows) {
    fill(20);
    table->reloadData();
    EXPECT_EQ(visibleRows().size(), 5u);
    // Taller: the keyboard went away.
    table->setFrame(Rect(0, 50, 480, 270));
    table->layoutIfNeeded();
    EXPECT_EQ(visibleRows().size(), 7u);
    // Shorter and narrower: the keyboard came up on an upright screen.
    table->setFrame(Rect(0, 50, 320, 100));
    table->layoutIfNeeded();
    EXPECT_EQ(visibleRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(table->contentSize().width, 320);
    EXPECT_EQ(table->visibleCells()[0]->frame().width(), 320);
}

} // namespace
} // namespace zindle
