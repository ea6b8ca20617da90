/*
 * Runs a search bar: it keeps the typed text, draws the bar, and turns touches and keyboard input
 * into delegate calls. Keyboard input arrives through insertText and deleteBackward. Each call
 * capitalises and cleans the text, appends it to text_, and reports it through textDidChange; a
 * newline reports a search press instead. The touch handlers share tracking_ and cancelPressed_: a
 * touch is tied to the target it began on, and acts only if it ends on that same target. Before
 * calling the delegate, the bar holds a shared pointer to itself, so a delegate that drops the bar
 * cannot destroy it mid-call.
 */
#include "platform/ui/SearchBar.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ControlDrawing.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// Keeps the text clear of the magnifier, whose handle ends 20 points into the field.
constexpr float kTextInset = 26;
const char* const kCancelTitle = "Cancel";

std::shared_ptr<Font> textFont() {
    return Font::systemFontOfSize(14);
}
std::shared_ptr<Font> buttonFont() {
    return Font::boldSystemFontOfSize(12);
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char toUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

} // namespace

SearchBar::SearchBar(const Rect& frame) : View(frame) {}

void SearchBar::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("text", Value::string(text_));
    properties.emplace_back("placeholder", Value::string(placeholder_));
    properties.emplace_back("showsCancelButton", Value::boolean(showsCancelButton_));
    properties.emplace_back("barStyle", Value::integer(int(barStyle_)));
    properties.emplace_back("firstResponder", Value::boolean(isFirstResponder()));
}

// Reports nothing to the delegate, unlike typed text, which goes through textDidChange.
void SearchBar::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void SearchBar::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

// Clears any press highlight, so a button shown or hidden mid-touch does not come back drawn
// pressed.
void SearchBar::setShowsCancelButton(bool shows) {
    showsCancelButton_ = shows;
    cancelPressed_ = false;
    setNeedsDisplay();
}

void SearchBar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
}

void SearchBar::setTintColor(std::optional<Color> tint) {
    tint_ = tint;
    setNeedsDisplay();
}

float SearchBar::cancelButtonWidth() const {
    // The title width plus 20 points of padding, but never under 60 points.
    return std::max(60.0f, TextLayout::sizeOfLine(kCancelTitle, *buttonFont()).width + 20);
}

// For a 320x44 bar without the cancel button: height is min(31, 40) = 31, y is round(6.5) = 7, and
// width is 320 - 10 = 310. With a 60-point button, 65 more comes off, leaving 245.
Rect SearchBar::fieldRect() const {
    const Rect b = bounds();
    const float height = std::max(0.0f, std::min(FieldHeight, b.height() - 4));
    float width = b.width() - 2 * Margin;
    if (showsCancelButton_) {
        width -= cancelButtonWidth() + Margin;
    }
    return Rect(Margin, std::round((b.height() - height) / 2), std::max(0.0f, width), height);
}

Rect SearchBar::cancelButtonRect() const {
    if (!showsCancelButton_) {
        return Rect();
    }
    const Rect b = bounds();
    const float width = cancelButtonWidth();
    // Same vertical centring as the field, but 30 points high; on a 320x44 bar with a 60-point
    // button the rectangle is (255, 7, 60, 30).
    const float height = std::max(0.0f, std::min(30.0f, b.height() - 4));
    return Rect(b.width() - Margin - width, std::round((b.height() - height) / 2), width, height);
}

bool SearchBar::canBecomeFirstResponder() const {
    auto d = delegate();
    // With no delegate, editing may always begin; the const_cast is needed because the delegate
    // takes a non-const bar.
    return !d || d->searchBarShouldBeginEditing(const_cast<SearchBar&>(*this));
}

void SearchBar::didBecomeFirstResponder() {
    setNeedsDisplay();
    // Holds the bar alive while the delegate runs, even if the delegate releases it.
    auto self = shared_from_this();
    if (auto d = delegate()) {
        d->searchBarTextDidBeginEditing(*this);
    }
}

void SearchBar::didResignFirstResponder() {
    setNeedsDisplay();
    auto self = shared_from_this();
    if (auto d = delegate()) {
        d->searchBarTextDidEndEditing(*this);
    }
}

void SearchBar::willMoveToWindow(Window* newWindow) {
    // A bar taken off the screen stops taking text (and the keyboard goes).
    if (!newWindow && isFirstResponder()) {
        resignFirstResponder();
    }
}

// Decides each character on its own, looking at text_ plus the characters of this piece already
// produced in out. Only ASCII letters change; all other bytes pass through.
std::string SearchBar::capitalized(std::string_view piece) const {
    std::string out;
    out.reserve(piece.size());
    for (char c : piece) {
        bool upper = false;
        switch (autocapitalization_) {
        case TextAutocapitalizationType::None:
            break;
        case TextAutocapitalizationType::AllCharacters:
            upper = true;
            break;
        case TextAutocapitalizationType::Words:
            // The piece's first character looks at the end of text_; later characters look at the
            // previous output character.
            upper = out.empty() ? (text_.empty() || text_.back() == ' ') : out.back() == ' ';
            break;
        case TextAutocapitalizationType::Sentences: {
            // At the start, or after an end mark and blanks.
            const std::string all = text_ + out;
            // Example: with text "Hi." and "x" typed, end is 2 and end + 1 is not below 3, so x
            // stays lower. With "Hi. " it becomes "X". Empty or all-blank text also capitalises.
            const size_t end = all.find_last_not_of(' ');
            upper =
                end == std::string::npos ||
                ((all[end] == '.' || all[end] == '!' || all[end] == '?') && end + 1 < all.size());
            break;
        }
        }
        out.push_back(upper && isLetter(c) ? toUpper(c) : c);
    }
    return out;
}

void SearchBar::insertText(std::string_view text) {
    auto self = shared_from_this();
    size_t start = 0;
    // Splits the input at each newline. For "ab\ncd", "ab" is appended and reported, the search
    // button is reported, then "cd" is appended and reported. A trailing newline leaves an empty
    // last piece that only ends the loop.
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        const std::string_view piece = text.substr(
            start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        // Other control characters are not text.
        std::string clean;
        for (char c : piece) {
            // Drops bytes below space (including tab) and DEL; bytes from 0x80 up are kept, so
            // UTF-8 text passes through.
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
                clean.push_back(c);
            }
        }
        // A piece left empty after cleaning changes nothing and reports nothing.
        if (!clean.empty()) {
            text_ += capitalized(clean);
            textDidChange();
        }
        if (newline == std::string_view::npos) {
            break;
        }
        if (auto d = delegate()) {
            d->searchBarSearchButtonClicked(*this);
        }
        start = newline + 1;
    }
}

void SearchBar::deleteBackward() {
    if (text_.empty()) {
        return;
    }
    // One character: the last lead byte and the continuation bytes after it.
    size_t cut = text_.size() - 1;
    // For a two-byte character at the end, cut starts on its second byte, steps back once to the
    // lead byte, and erase drops both. The loop stops at 0, so text made only of continuation
    // bytes is cleared whole.
    while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xc0) == 0x80) {
        --cut;
    }
    text_.erase(cut);
    auto self = shared_from_this();
    textDidChange();
}

void SearchBar::textDidChange() {
    setNeedsDisplay();
    if (auto d = delegate()) {
        // The delegate always gets the whole text, not the change.
        d->searchBarTextDidChange(*this, text_);
    }
}

SearchBar::Target SearchBar::targetAt(Point point) const {
    // The cancel button is tested first, grown by 4 points on every side. Any other point in the
    // bounds counts as the field, including the bar around it.
    if (showsCancelButton_ && cancelButtonRect().insetBy(-4, -4).contains(point)) {
        return Target::Cancel;
    }
    return bounds().contains(point) ? Target::Field : Target::None;
}

void SearchBar::touchesBegan(const TouchSet& touches, const Event&) {
    // Only the first touch of the set is followed.
    tracking_ = touches.empty() ? Target::None : targetAt(touches.front()->locationInView(this));
    cancelPressed_ = tracking_ == Target::Cancel;
    setNeedsDisplay();
}

void SearchBar::touchesMoved(const TouchSet& touches, const Event&) {
    if (tracking_ == Target::Cancel && !touches.empty()) {
        const bool inside = targetAt(touches.front()->locationInView(this)) == Target::Cancel;
        // Only a press that began on the cancel button tracks the finger, redrawing just when it
        // crosses the button's edge.
        if (inside != cancelPressed_) {
            cancelPressed_ = inside;
            setNeedsDisplay();
        }
    }
}

void SearchBar::touchesEnded(const TouchSet& touches, const Event&) {
    // The state is cleared before the early return, so a touch that ends elsewhere still redraws
    // unpressed.
    const Target began = tracking_;
    tracking_ = Target::None;
    cancelPressed_ = false;
    setNeedsDisplay();
    // A touch that began on the field and ended on the cancel button, or the reverse, does
    // nothing.
    if (touches.empty() || targetAt(touches.front()->locationInView(this)) != began) {
        return;
    }
    auto self = shared_from_this();
    if (began == Target::Cancel) {
        if (auto d = delegate()) {
            d->searchBarCancelButtonClicked(*this);
        }
    } else if (began == Target::Field) {
        becomeFirstResponder();
    }
}

void SearchBar::touchesCancelled(const TouchSet&, const Event&) {
    tracking_ = Target::None;
    cancelPressed_ = false;
    setNeedsDisplay();
}

void SearchBar::drawRect(Context& context, const Rect&) {
    const Rect b = bounds();
    ControlDrawing::drawBarBackground(context, b, barStyle_, tint_);

    const Rect field = fieldRect();
    const float radius = field.height() / 2;
    ControlDrawing::fillRoundedRect(context, field, radius, Color::whiteColor());
    ControlDrawing::strokeRoundedRect(context, field, radius, Color::white(0.4f));

    // The magnifier: a ring and its handle.
    const Color glyph = Color::white(0.45f);
    // Magnifier centre: 13 points into the field and 1.5 above its middle; the ring has radius
    // 4.5.
    const float cx = field.x() + 13, cy = field.midY() - 1.5f;
    context.setStrokeColor(glyph);
    context.setLineWidth(1.5f);
    context.beginPath();
    context.addArc(cx, cy, 4.5f, 0, float(2 * M_PI), false);
    context.strokePath();
    context.setLineWidth(2);
    context.beginPath();
    context.moveToPoint(cx + 3.3f, cy + 3.3f);
    context.addLineToPoint(cx + 7, cy + 7);
    context.strokePath();

    const auto font = textFont();
    // Runs from the text inset to a quarter of the field height short of its right end, keeping
    // text off the rounded cap.
    const Rect textBox(field.x() + kTextInset, field.y(),
                       std::max(0.0f, field.width() - kTextInset - radius / 2), field.height());
    const bool editing = isFirstResponder();
    const std::string& shown = text_.empty() ? placeholder_ : text_;
    // Measuring a single space when there is neither text nor placeholder still gives a line
    // height for the caret.
    const Size size = TextLayout::sizeOfLine(shown.empty() ? " " : shown, *font);
    // A text longer than the field shows its end, where the caret is.
    float x = textBox.x();
    if (!text_.empty() && size.width > textBox.width() - 3) {
        // Example: a 250-point text in a 200-point box starts 50 points left of the box's
        // right-hand limit, less 3, so its end sits 3 points before the right edge and the clip
        // hides its start.
        x = textBox.maxX() - 3 - size.width;
    }
    const float y = field.midY() - size.height / 2;
    context.saveGState();
    // The clip is saved and restored so it covers only the text and caret, not the cancel button
    // drawn after.
    context.clipToRect(textBox);
    if (!shown.empty()) {
        context.setFillColor(text_.empty() ? Color::white(0.6f) : Color::black());
        context.drawTextAtPoint(shown, *font, Point{x, y});
    }
    if (editing) {
        // Placed 1 point after the text, or at the box start when empty. The min keeps a 2-point
        // caret inside the clip.
        const float caretX = text_.empty() ? textBox.x() : x + size.width + 1;
        context.setFillColor(ControlDrawing::tint());
        context.fillRect(Rect(std::min(caretX, textBox.maxX() - 2), y + 1, 2, size.height - 2));
    }
    context.restoreGState();

    if (showsCancelButton_) {
        const Rect button = cancelButtonRect();
        // Drawn in its pressed look while cancelPressed_ is set by the touch handlers.
        ControlDrawing::drawBorderedButton(context, button,
                                           ControlDrawing::barButtonColor(barStyle_, tint_, false),
                                           cancelPressed_);
        const auto bold = buttonFont();
        const Size title = TextLayout::sizeOfLine(kCancelTitle, *bold);
        context.setFillColor(Color::whiteColor());
        context.drawTextInRect(
            kCancelTitle, *bold,
            Rect(button.x(), button.midY() - title.height / 2, button.width(), title.height),
            TextAlignment::Center);
    }
}

} // namespace zindle
