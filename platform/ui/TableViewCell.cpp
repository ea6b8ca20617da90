/*
 * Draws one table row and tracks touches on it. Selection and highlight both feed showsSelection,
 * which picks the label colour and the blue gradient behind the text. A touch highlights the cell
 * while the finger stays inside it. A touch that ends inside hands the cell to its table's
 * cellWasTapped.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/TableView.h"
#include "platform/ui/Touch.h"

namespace zindle {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier,
                             const Rect& frame)
    : View(frame), style_(style), reuseIdentifier_(std::move(reuseIdentifier)),
      textLabel_(std::make_shared<Label>()) {
    setBackgroundColor(Color::whiteColor());
    textLabel_->setFont(Font::boldSystemFontOfSize(20));
    textLabel_->setBackgroundColor(Color::rgba(0, 0, 0, 0));
    // Touches on the text belong to the cell.
    textLabel_->setUserInteractionEnabled(false);
    // Sizes the label for the first frame, although the label only becomes a subview once the cell
    // has a superview.
    layoutSubviews();
}

void TableViewCell::didMoveToSuperview() {
    // The label joins the cell's views once the cell is owned (not possible while it is made).
    if (!textLabel_->superview()) {
        addSubview(textLabel_);
    }
}

void TableViewCell::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("reuseIdentifier", Value::string(reuseIdentifier_));
    properties.emplace_back("text", Value::string(text()));
    properties.emplace_back("selected", Value::boolean(selected_));
    properties.emplace_back("highlighted", Value::boolean(highlighted_));
}

void TableViewCell::setText(std::string text) {
    textLabel_->setText(std::move(text));
    setNeedsDisplay();
}

void TableViewCell::setFont(std::shared_ptr<Font> font) {
    textLabel_->setFont(std::move(font));
}

bool TableViewCell::showsSelection() const {
    return (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
}

void TableViewCell::updateLabel() {
    // Text turns white over the blue gradient; with selection style None it stays black even when
    // the cell is selected.
    textLabel_->setTextColor(showsSelection() ? Color::whiteColor() : Color::black());
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool) {
    // An unchanged value neither recolours nor redraws, and the animated flag is ignored.
    if (selected_ != selected) {
        selected_ = selected;
        updateLabel();
    }
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted_ != highlighted) {
        highlighted_ = highlighted;
        updateLabel();
    }
}

void TableViewCell::prepareForReuse() {
    // Each setter recolours only if its flag was set, so a plain cell costs nothing here.
    setHighlighted(false);
    setSelected(false);
}

void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    // The label spans the width less TextInset on each side and stops one point short of the foot,
    // so the separator stays visible. A 320 by 44 cell gives (10, 0, 300, 43), and max keeps both
    // sizes non-negative for tiny cells.
    textLabel_->setFrame(Rect(TextInset, 0, std::max(0.0f, b.width() - 2 * TextInset),
                              std::max(0.0f, b.height() - 1)));
}

void TableViewCell::drawRect(Context& context, const Rect&) {
    const Rect b = bounds();
    if (showsSelection()) {
        context.drawLinearGradient(Color::rgba(0.02f, 0.55f, 0.96f), Color::rgba(0.0f, 0.37f, 0.9f),
                                   Point{0, b.minY()}, Point{0, b.maxY()});
    }
    // The separator is drawn after the gradient, so it also shows on highlighted and selected
    // rows.
    context.setFillColor(Color::white(0.88f));
    context.fillRect(Rect(0, b.maxY() - 1, b.width(), 1));
}

void TableViewCell::touchesBegan(const TouchSet&, const Event&) {
    setHighlighted(true);
}

void TableViewCell::touchesMoved(const TouchSet& touches, const Event&) {
    if (!touches.empty()) {
        // Only the first touch counts: sliding off the cell drops the highlight and sliding back
        // restores it.
        setHighlighted(bounds().contains(touches.front()->locationInView(this)));
    }
}

void TableViewCell::touchesEnded(const TouchSet& touches, const Event&) {
    const bool inside =
        !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    setHighlighted(false);
    // A touch that ends outside the cell only clears the highlight and reports nothing to the
    // table.
    if (!inside) {
        return;
    }
    // The cell may be handed out again by the table while the delegate acts: keep it.
    auto self = shared_from_this();
    if (auto table = tableView()) {
        table->cellWasTapped(*this);
    }
}

void TableViewCell::touchesCancelled(const TouchSet&, const Event&) {
    setHighlighted(false);
}

} // namespace zindle
