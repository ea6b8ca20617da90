#pragma once
// TableViewCell: one row of a table view: a white strip with a line of text and a thin
// separator at its foot, blue while highlighted (a finger rests on it) or selected. Cells are
// made by a table's data source with a reuse identifier; the table keeps cells that scroll out
// of view and hands them back for rows that want the same identifier.
//
//   auto cell = table.dequeueReusableCellWithIdentifier(text);
//   if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, text);
//   cell->setText(text);

#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace zindle {

class TableView;

enum class TableViewCellStyle { Default = 0 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1 };

class TableViewCell : public View {
public:
    static constexpr float TextInset = 10;

    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier,
                  const Rect& frame = Rect(0, 0, 320, 44));

    std::string className() const override { return "TableViewCell"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // The text and its font, kept by the text label.
    const std::string& text() const { return textLabel_->text(); }
    void setText(std::string text);
    std::shared_ptr<Font> font() const { return textLabel_->font(); }
    void setFont(std::shared_ptr<Font> font);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted, bool animated = false);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }

    // Called by the table before it hands the cell out again: no highlight, no selection.
    virtual void prepareForReuse();

    // The table showing the cell (set by the table).
    std::shared_ptr<TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::weak_ptr<TableView>& table) { tableView_ = table; }

    void didMoveToSuperview() override;
    void layoutSubviews() override;
    void drawRect(Context& context, const Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    bool showsSelection() const;
    void updateLabel();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<Label> textLabel_;
    bool selected_ = false;
    bool highlighted_ = false;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    std::weak_ptr<TableView> tableView_;
};

} // namespace zindle
