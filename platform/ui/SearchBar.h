#pragma once
// SearchBar: a bar holding a rounded text field with a magnifier, its text or a grey
// placeholder, and an optional cancel button at the right, drawn in a bar style and tint.
// A tap on the field makes the bar the first responder: the on-screen keyboard comes up, with
// "Search" on its return key, and typed text goes into the field (the delegate hears every
// change; setText does not report). Return presses the search button. Typed text is
// capitalised as asked; autocorrection is only recorded (there is no dictionary).
//
//   auto bar = std::make_shared<SearchBar>(Rect(0, 0, 480, 48));
//   bar->setPlaceholder("Search");
//   bar->setShowsCancelButton(true);
//   bar->setDelegate(weakSelf);
//   bar->becomeFirstResponder();

#include "platform/graphics/Color.h"
#include "platform/ui/BarStyle.h"
#include "platform/ui/SearchBarDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };

class SearchBar : public View {
public:
    static constexpr float FieldHeight = 31;
    static constexpr float Margin = 5;

    explicit SearchBar(const Rect& frame = Rect(0, 0, 320, 44));

    std::string className() const override { return "SearchBar"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> tint);
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }

    // The field and the cancel button in the bar's bounds (an empty rectangle when hidden).
    Rect fieldRect() const;
    Rect cancelButtonRect() const;

    bool canBecomeFirstResponder() const override;
    bool usesKeyboard() const override { return true; }
    std::string returnKeyTitle() const override { return "Search"; }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void insertText(std::string_view text) override;
    void deleteBackward() override;

    void willMoveToWindow(Window* newWindow) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void drawRect(Context& context, const Rect& rect) override;

private:
    enum class Target { None, Field, Cancel };
    Target targetAt(Point point) const;
    float cancelButtonWidth() const;
    // The typed piece as the capitalisation setting makes it, given the text before it.
    std::string capitalized(std::string_view piece) const;
    void textDidChange();

    std::weak_ptr<SearchBarDelegate> delegate_;
    std::string text_;
    std::string placeholder_;
    bool showsCancelButton_ = false;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    Target tracking_ = Target::None;
    bool cancelPressed_ = false;
};

} // namespace zindle
