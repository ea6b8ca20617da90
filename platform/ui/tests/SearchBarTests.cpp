/*
 * Checks the search bar's editing life: becoming or resigning first responder raises or lowers the
 * shared keyboard with its four notifications; keys and host-typed text change the bar's text and
 * call its delegate; the field and cancel button split taps; and the bar draws its text. The
 * fixture puts a 480 x 48 bar with a cancel button across the top of the window and logs delegate
 * calls as text lines in BarLog. It records each keyboard notification name and its user info in
 * parallel vectors, so notes[i] and infos[i] belong together. TearDown removes those observers
 * before the base fixture resets the application.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SearchBar.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zindle {
namespace {

using Lines = std::vector<std::string>;

class BarLog : public SearchBarDelegate {
public:
    // The answer is mayBegin, so a test can refuse editing by setting it false.
    bool searchBarShouldBeginEditing(SearchBar&) override { return mayBegin; }
    void searchBarTextDidBeginEditing(SearchBar&) override { events.push_back("begin"); }
    void searchBarTextDidEndEditing(SearchBar&) override { events.push_back("end"); }
    // Each line carries the whole text after the change, so a deletion shows up as a shorter line.
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        events.push_back("change " + text);
    }
    void searchBarSearchButtonClicked(SearchBar& bar) override {
        events.push_back("search " + bar.text());
    }
    void searchBarCancelButtonClicked(SearchBar&) override { events.push_back("cancel"); }
    bool mayBegin = true;
    Lines events;
};

// A search bar across the top of the screen, and the keyboard notifications it causes.
class SearchBarTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        bar = std::make_shared<SearchBar>(Rect(0, 0, 480, 48));
        bar->setPlaceholder("Search the web");
        bar->setShowsCancelButton(true);
        log = std::make_shared<BarLog>();
        bar->setDelegate(log);
        window->addSubview(bar);
        // The observers capture this. Their tokens are kept so TearDown can remove them before the
        // fixture is destroyed; otherwise a later notification would run on a dead fixture.
        for (const char* name : {Keyboard::WillShowNotification, Keyboard::DidShowNotification,
                                 Keyboard::WillHideNotification, Keyboard::DidHideNotification}) {
            tokens.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, [this](const Notification& n) {
                    notes.push_back(n.name);
                    infos.push_back(n.userInfo);
                }));
        }
    }
    void TearDown() override {
        for (int token : tokens) {
            NotificationCenter::defaultCenter()->removeObserver(token);
        }
        test::ScreenTest::TearDown();
    }

    // The keyboard counts as on screen while its window is among the application's windows, which
    // stays true while it slides away.
    bool keyboardOnScreen() const {
        auto windows = app->windows();
        return std::find(windows.begin(), windows.end(), Keyboard::shared()) != windows.end();
    }
    // Taps the keyboard key with the title, as a finger on the screen would.
    void tapKey(const std::string& title) {
        auto keyboard = Keyboard::shared();
        for (const auto& key : keyboard->keys()) {
            if (key.title == title) {
                app->tap(keyboard->convertPointToScreen({key.rect.midX(), key.rect.midY()}));
                return;
            }
        }
        ADD_FAILURE() << "no key " << title;
    }

    std::shared_ptr<SearchBar> bar;
    std::shared_ptr<BarLog> log;
    std::vector<int> tokens;
    Lines notes;
    std::vector<Value> infos;
};

TEST_F(SearchBarTest, KeyboardSlidesUpWithTheFirstResponderAndAwayAfterIt) {
    // (200, 24) lies inside the bar's field.
    app->tap({200, 24});
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(log->events, Lines{"begin"});
    auto keyboard = Keyboard::shared();
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_TRUE(keyboardOnScreen());
    ASSERT_EQ(notes, Lines{Keyboard::WillShowNotification});
    // After 0.2 s only will-show has come; did-show arrives by 0.4 s.
    RunLoop::main().advanceBy(0.2);
    EXPECT_EQ(notes.size(), 1u) << "did-show comes when the slide ends";
    RunLoop::main().advanceBy(0.2);
    ASSERT_EQ(notes, (Lines{Keyboard::WillShowNotification, Keyboard::DidShowNotification}));

    // The keyboard is 162 high, so its top is at 320 - 162 = 158. Its centre ends at y 158 + 81 =
    // 239 and starts at 320 + 81 = 401, just below the screen.
    const auto bounds = Keyboard::rectFromValue(infos[1][Keyboard::BoundsUserInfoKey]);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, Rect(0, 0, 480, 162));
    EXPECT_EQ(keyboard->frame(), Rect(0, 158, 480, 162));
    EXPECT_EQ(Keyboard::pointFromValue(infos[1][Keyboard::CenterEndUserInfoKey]),
              (Point{240, 239}));
    EXPECT_EQ(Keyboard::pointFromValue(infos[0][Keyboard::CenterBeginUserInfoKey]),
              (Point{240, 401}));
    EXPECT_EQ(keyboard->describeTree()["returnKey"].string(), "Search");

    // A second text input takes over without the keyboard going down.
    auto other = std::make_shared<SearchBar>(Rect(0, 60, 480, 48));
    window->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_EQ(log->events, (Lines{"begin", "end"}));
    EXPECT_EQ(notes.size(), 2u);

    // Resigning hides the keyboard at once, but its window stays until the 0.5 s step lets the
    // slide finish and the two hide notifications arrive.
    other->resignFirstResponder();
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_TRUE(keyboardOnScreen()) << "still sliding away";
    RunLoop::main().advanceBy(0.5);
    EXPECT_EQ(notes, (Lines{Keyboard::WillShowNotification, Keyboard::DidShowNotification,
                            Keyboard::WillHideNotification, Keyboard::DidHideNotification}));
    EXPECT_FALSE(keyboardOnScreen());
}

// Show, hide after 0.1 s, show again after another 0.1 s. Every will- notification is posted, but
// only the final slide posts its did- notification.
TEST_F(SearchBarTest, AnInterruptedSlideReportsOnlyTheLastOne) {
    ASSERT_TRUE(bar->becomeFirstResponder());
    RunLoop::main().advanceBy(0.1);
    bar->resignFirstResponder();
    RunLoop::main().advanceBy(0.1);
    bar->becomeFirstResponder();
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(notes, (Lines{Keyboard::WillShowNotification, Keyboard::WillHideNotification,
                            Keyboard::WillShowNotification, Keyboard::DidShowNotification}));
    EXPECT_TRUE(keyboardOnScreen());
    EXPECT_EQ(Keyboard::shared()->center(), (Point{240, 239}));

    // Taking the bar off the screen ends its editing, and the keyboard goes.
    bar->removeFromSuperview();
    EXPECT_FALSE(bar->isFirstResponder());
    RunLoop::main().advanceBy(1);
    EXPECT_FALSE(keyboardOnScreen());
    EXPECT_EQ(notes.back(), Keyboard::DidHideNotification);
}

// With capitalisation off, "c" stays lowercase. Shift makes the next key titled "X", and delete
// removes it again, leaving "caf ".
TEST_F(SearchBarTest, KeysTypeIntoTheBar) {
    bar->setAutocapitalizationType(TextAutocapitalizationType::None);
    bar->becomeFirstResponder();
    RunLoop::main().advanceBy(1);
    for (const char* key : {"c", "a", "f", "space", "shift", "X", "delete"}) {
        tapKey(key);
    }
    EXPECT_EQ(bar->text(), "caf ");
    // ".?123" switches to the numbers layout for "4" and "&". "ABC" switches back before Search
    // reports the text.
    tapKey(".?123");
    EXPECT_EQ(Keyboard::shared()->layout(), Keyboard::Layout::Numbers);
    tapKey("4");
    tapKey("&");
    tapKey("ABC");
    tapKey("Search");
    EXPECT_EQ(log->events,
              (Lines{"begin", "change c", "change ca", "change caf", "change caf ", "change caf X",
                     "change caf ", "change caf 4", "change caf 4&", "search caf 4&"}));
    // The host keyboard's text goes the same way.
    app->typeText("!");
    EXPECT_EQ(bar->text(), "caf 4&!");
}

TEST_F(SearchBarTest, TypedTextIsCleanedCapitalisedAndDeletedByCharacter) {
    bar->becomeFirstResponder();
    log->events.clear();
    // Return in the middle of typed text presses search between the two pieces; other
    // control characters are dropped.
    app->typeText("ab\tc\ndé");
    EXPECT_EQ(log->events, (Lines{"change Abc", "search Abc", "change Abcdé"}));
    // Deleting removes the whole two-byte é, leaving "Abcd". That is the fourth event, and the
    // next two calls add none.
    bar->deleteBackward();
    EXPECT_EQ(bar->text(), "Abcd");
    bar->setText("");
    bar->deleteBackward();
    EXPECT_EQ(log->events.size(), 4u) << "setText and deleting nothing do not report";

    struct Case {
        TextAutocapitalizationType type;
        const char* typed;
        const char* result;
    } cases[] = {
        {TextAutocapitalizationType::None, "hello world. again", "hello world. again"},
        {TextAutocapitalizationType::Words, "hello world. again", "Hello World. Again"},
        {TextAutocapitalizationType::Sentences, "hello world. again", "Hello world. Again"},
        {TextAutocapitalizationType::Sentences, "a.b", "A.b"},
        {TextAutocapitalizationType::AllCharacters, "at&t é", "AT&T é"},
    };
    for (const auto& c : cases) {
        bar->setText("");
        bar->setAutocapitalizationType(c.type);
        // One character at a time, as keys arrive.
        for (const char* p = c.typed; *p;) {
            // A lead byte of 0xC0 or more starts a two-byte UTF-8 character, which is enough for
            // the é in these cases.
            const size_t length = (static_cast<unsigned char>(*p) >= 0xc0) ? 2 : 1;
            bar->insertText(std::string_view(p, length));
            p += length;
        }
        EXPECT_EQ(bar->text(), c.result) << c.typed;
    }
}

// The cancel button ends 5 points from the right edge (475), and the field ends one Margin before
// the button begins.
TEST_F(SearchBarTest, TapsReachTheFieldOrTheCancelButton) {
    const Rect cancel = bar->cancelButtonRect();
    EXPECT_EQ(cancel.maxX(), 475);
    EXPECT_EQ(bar->fieldRect().maxX() + SearchBar::Margin, cancel.x());
    app->tap({cancel.midX(), cancel.midY()});
    EXPECT_EQ(log->events, Lines{"cancel"});
    EXPECT_FALSE(bar->isFirstResponder());

    // A finger that slides off the button before lifting does nothing.
    app->dispatchTouches(TouchPhase::Began, {{cancel.midX(), cancel.midY()}});
    app->dispatchTouches(TouchPhase::Moved, {{200, 24}});
    app->dispatchTouches(TouchPhase::Ended, {{200, 24}});
    EXPECT_EQ(log->events, Lines{"cancel"});

    // A delegate may refuse editing.
    log->mayBegin = false;
    app->tap({100, 24});
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared()->isVisible());

    // Without its cancel button the field takes the whole width.
    log->mayBegin = true;
    // Without the cancel button the field spans x 5..475. The old cancel point now falls on the
    // field, and tapping it begins editing.
    bar->setShowsCancelButton(false);
    EXPECT_EQ(bar->fieldRect(), Rect(5, 9, 470, 31));
    app->tap({cancel.midX(), cancel.midY()});
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(log->events, (Lines{"cancel", "begin"}));
}

TEST_F(SearchBarTest, DrawsPlaceholderOrTextAndTheCaretWhileEditing) {
    // Draws the bar into a recording context. Returns each drawn text with its fill colour, plus
    // the number of filled rectangles.
    auto texts = [&] {
        RecordingContext rec;
        bar->drawRect(rec, bar->bounds());
        std::vector<std::pair<std::string, Color>> drawn;
        for (const auto& op : rec.operations()) {
            if (op.kind == RecordedOperation::Kind::DrawTextAtPoint ||
                op.kind == RecordedOperation::Kind::DrawTextInRect) {
                drawn.emplace_back(op.text, op.fillColor);
            }
        }
        return std::make_pair(drawn, rec.count(RecordedOperation::Kind::FillRect));
    };
    // When idle the bar draws two texts: the placeholder in grey 0.6 and the button's "Cancel".
    auto [idle, idleRects] = texts();
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[0].first, "Search the web");
    EXPECT_EQ(idle[0].second, Color::white(0.6f));
    EXPECT_EQ(idle[1].first, "Cancel");

    bar->becomeFirstResponder();
    bar->insertText("pizza");
    // The inserted "pizza" is drawn capitalised and in black. The one extra filled rectangle is
    // the caret.
    auto [editing, editingRects] = texts();
    EXPECT_EQ(editing[0].first, "Pizza");
    EXPECT_EQ(editing[0].second, Color::black());
    EXPECT_EQ(editingRects, idleRects + 1) << "the caret";

    const Value tree = bar->describeTree();
    EXPECT_EQ(tree["class"].string(), "SearchBar");
    EXPECT_EQ(tree["text"].string(), "Pizza");
    EXPECT_TRUE(tree["firstResponder"].boolValue());
}

} // namespace
} // namespace zindle
