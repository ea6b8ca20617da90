/*
 * Tests individual controls and modal views on the ScreenTest fixture. Taps go through a
 * run-loop-spaced helper, while drags use dispatchTouches phase by phase and typing uses the
 * application's key and text calls. Results are observed through action callbacks, delegate
 * recorders, weak pointers for lifetime, layout measurements and the describeTree dump. Alerts and
 * action sheets are also pressed by index through pressAlertButton.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zindle {
namespace {

class ControlTest : public test::ScreenTest {
protected:
    // A tap well apart in time from the previous one.
    void tap(Point p) {
        RunLoop::main().advanceBy(1);
        app->tap(p);
    }
};

// Target for sender-taking actions; each call adds a line naming the sender's tag.
struct ActionLog {
    std::vector<std::string> lines;
    void settingsTapped(Control& sender) { lines.push_back("tag " + std::to_string(sender.tag())); }
};

// Distinguishes touch-up inside, touch-up outside and touch-down, plus disabled buttons and
// expired targets.
TEST_F(ControlTest, ButtonActsOnTouchUpInsideOnly) {
    auto log = std::make_shared<ActionLog>();
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setFrame(Rect(100, 100, 80, 40));
    button->setTag(1);
    button->addTarget<ActionLog>(log, &ActionLog::settingsTapped, ControlEventTouchUpInside);
    int outside = 0, downs = 0;
    button->addAction([&](Control&) { ++outside; }, ControlEventTouchUpOutside);
    // The bool from isHighlighted is added as 0 or 1, so `downs` counts only touch-downs seen
    // while highlighted.
    button->addAction([&](Control& c) { downs += c.isHighlighted(); }, ControlEventTouchDown);
    window->addSubview(button);

    tap({120, 110});
    EXPECT_EQ(log->lines, (std::vector<std::string>{"tag 1"}));
    EXPECT_EQ(downs, 1) << "highlighted while the finger is down";
    EXPECT_FALSE(button->isHighlighted());

    // Dragged far away before lifting: touch-up-outside.
    app->dispatchTouches(TouchPhase::Began, {{120, 110}});
    // Moving to (400, 300), far outside the 80 by 40 button at (100, 100), clears the highlight
    // before the finger lifts.
    app->dispatchTouches(TouchPhase::Moved, {{400, 300}});
    EXPECT_FALSE(button->isHighlighted());
    app->dispatchTouches(TouchPhase::Ended, {{400, 300}});
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(log->lines.size(), 1u);

    // Disabled: no actions, the touch falls through to the window.
    button->setEnabled(false);
    // A disabled button sends nothing, so the log stays at one line.
    tap({120, 110});
    EXPECT_EQ(log->lines.size(), 1u);
    // A target that is gone is skipped.
    button->setEnabled(true);
    // With the log released, this tap must complete without reaching the ActionLog.
    log.reset();
    tap({120, 110});
}

// Three segments across 300 points are 100 wide each, so x 150 selects segment 1 and x 10 selects
// segment 0.
TEST_F(ControlTest, SegmentedControlSelectsTheTouchedSegment) {
    auto control = std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B", "C"});
    control->setFrame(Rect(0, 0, 300, 40));
    std::vector<int> changes;
    control->addAction(
        [&](Control& c) {
            changes.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex());
        },
        ControlEventValueChanged);
    window->addSubview(control);

    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::NoSegment);
    control->setSelectedSegmentIndex(2);
    // Selection set in code fires no ValueChanged action.
    EXPECT_TRUE(changes.empty()) << "setting in code sends nothing";
    tap({150, 20});
    tap({150, 20}); // already selected: no change
    tap({10, 20});
    // Only the two real changes are sent: 2 to 1 and 1 to 0. The repeated tap on 1 is silent.
    EXPECT_EQ(changes, (std::vector<int>{1, 0}));
    // Index 3 is out of range for three segments and leaves no segment selected.
    control->setSelectedSegmentIndex(3);
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::NoSegment);
    // Inserting at 0 shifts the existing segments up and raises the count to 4.
    control->insertSegmentWithTitle("Z", 0);
    EXPECT_EQ(control->titleForSegmentAtIndex(0), "Z");
    EXPECT_EQ(control->numberOfSegments(), 4);
}

// One delegate for both alerts and sheets, logging each click as "title:index".
class AlertRecorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        clicks.push_back(alert.title() + ":" + std::to_string(index));
        // The test expects true here, so the delegate is told before the alert leaves the screen.
        alertVisibleDuringClick = alert.isVisible();
    }
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        clicks.push_back(sheet.title() + ":" + std::to_string(index));
    }
    std::vector<std::string> clicks;
    bool alertVisibleDuringClick = false;
};

// Follows an alert from creation through display, window order, a tap on a button, release, and
// presses by index.
TEST_F(ControlTest, AlertShowsAboveEverythingAndDismissesOnPress) {
    auto recorder = std::make_shared<AlertRecorder>();
    std::weak_ptr<AlertView> weakAlert;
    {
        // The cancel title "OK" takes index 0, and the other titles follow from 1.
        auto alert = std::make_shared<AlertView>("Disclaimer", "Just for fun.", recorder, "OK",
                                                 std::vector<std::string>{"Don't show"});
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Don't show");
        alert->show();
        weakAlert = alert;
    } // the creator lets go once it is shown
    // The alert outlives the creator's only shared_ptr, so showing it keeps it alive until
    // dismissal.
    ASSERT_FALSE(weakAlert.expired());
    auto windows = app->windows();
    // Showing the alert adds a second window at alert level without taking key status from the
    // app's window.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.back()->windowLevel(), Window::LevelAlert);
    EXPECT_EQ(app->keyWindow(), window) << "the app's window stays key";

    // A window shown later still stays below the alert.
    auto later = std::make_shared<Window>(Rect(0, 0, 480, 320));
    later->makeKeyAndVisible();
    // Even after another window is made key and visible, the alert's window is still last in the
    // list.
    EXPECT_EQ(app->windows().back()->subviews().front(), weakAlert.lock());

    // There are only buttons 0 and 1, so pressing 2 fails and leaves the alert up.
    EXPECT_FALSE(app->pressAlertButton(2));
    EXPECT_FALSE(weakAlert.expired());

    // A finger on the "Don't show" button (right of the two).
    auto alert = weakAlert.lock();
    // The alert's buttons carry their index as tag, so tag 1 is "Don't show".
    auto dontShow = alert->viewWithTag(1);
    ASSERT_NE(dontShow, nullptr);
    Rect r = dontShow->convertRectToView(dontShow->bounds(), nullptr);
    Point screenPoint = alert->window()->convertPointToScreen({r.midX(), r.midY()});
    // Local strong pointers are dropped before the tap, so weakAlert's expiry afterwards shows the
    // alert was released.
    alert.reset();
    dontShow.reset();
    tap(screenPoint);
    EXPECT_EQ(recorder->clicks, (std::vector<std::string>{"Disclaimer:1"}));
    EXPECT_TRUE(recorder->alertVisibleDuringClick);
    EXPECT_TRUE(weakAlert.expired()) << "dismissed and released";
    // The two windows left are the app's window and `later`; the alert's window is gone.
    EXPECT_EQ(app->windows().size(), 2u);

    // Without a cancel button the others count from 0; pressing by index for scripts.
    auto plain = std::make_shared<AlertView>("Plain", "", recorder, "",
                                             std::vector<std::string>{"One", "Two", "Three"});
    // An empty cancel title means no cancel button: index -1, with "One" at 0.
    EXPECT_EQ(plain->cancelButtonIndex(), -1);
    plain->show();
    EXPECT_TRUE(app->pressAlertButton(2));
    // After the press at 2 ("Three"), the alert is gone, so a further press finds nothing.
    EXPECT_FALSE(app->pressAlertButton(0)) << "nothing left to press";
    EXPECT_EQ(recorder->clicks.back(), "Plain:2");
}

// Numbering runs destructive first (Delete 0), then the others (Mail 1, Call 2), then cancel (3).
TEST_F(ControlTest, ActionSheetNumbersDestructiveOthersThenCancel) {
    auto recorder = std::make_shared<AlertRecorder>();
    auto sheet = std::make_shared<ActionSheet>("Share", recorder, "Cancel", "Delete",
                                               std::vector<std::string>{"Mail", "Call"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Mail");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(window);
    EXPECT_TRUE(sheet->isVisible());
    // Pressing the cancel index hides the sheet and reports index 3 to the delegate.
    EXPECT_TRUE(app->pressAlertButton(3));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(recorder->clicks, (std::vector<std::string>{"Share:3"}));
}

// Typing reaches only an editable text view that was tapped, and moves with the first responder.
TEST_F(ControlTest, TypingGoesToTheTappedEditableTextView) {
    auto text = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    auto fixed = std::make_shared<TextView>(Rect(200, 0, 200, 100));
    fixed->setEditable(false);
    window->addSubview(text);
    window->addSubview(fixed);
    int changes = 0;
    text->setOnChange([&](TextView&) { ++changes; });

    // Typed before any view is first responder, this text is dropped.
    app->typeText("lost"); // nobody is first responder yet
    // Tapping the non-editable view leaves no first responder.
    tap({250, 50});
    EXPECT_EQ(app->firstResponder(), nullptr);
    tap({50, 50});
    EXPECT_TRUE(text->isFirstResponder());
    // "Caf" plus a two-byte character. Return adds something, the first delete takes it back, and
    // the second removes the two-byte character, leaving "Caf"; typing "e!" gives "Cafe!".
    app->typeText("Caf\xC3\xA9");
    app->sendReturnKey();
    app->sendDeleteKey();
    app->sendDeleteKey(); // removes the two-byte character whole
    app->typeText("e!");
    EXPECT_EQ(text->text(), "Cafe!");
    // Five changes: one each for the two typeText calls, the return and the two deletes.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(fixed->text(), "");

    // Removing the view from the window also resigns its first responder.
    text->removeFromSuperview();
    EXPECT_EQ(app->firstResponder(), nullptr) << "leaving the screen gives up typing";
}

// A 60-wide label at 20 points shrinks only when asked, never below its minimum, and grows back
// for short text.
TEST_F(ControlTest, LabelShrinksToFitDownToItsMinimum) {
    auto label = std::make_shared<Label>(Rect(0, 0, 60, 30));
    label->setText("A rather long answer");
    label->setFont(Font::fontWithName("Helvetica", 20));
    EXPECT_EQ(label->fittedFont()->pointSize(), 20) << "no shrinking unless asked";
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(8);
    // The text does not fit even at 8, and the minimum is still used.
    EXPECT_EQ(label->fittedFont()->pointSize(), 8) << "too long even at the minimum";
    label->setText("Yes");
    EXPECT_EQ(label->fittedFont()->pointSize(), 20);
    label->setText("Ask again");
    const float fitted = label->fittedFont()->pointSize();
    EXPECT_LT(fitted, 20);
    EXPECT_GT(fitted, 8);
    // sizeThatFits with an empty size measures with the fitted font, so the width stays within 60.
    EXPECT_LE(label->sizeThatFits({}).width, 60);

    label->setAdjustsFontSizeToFitWidth(false);
    label->setNumberOfLines(2);
    // At width 60 the long text wraps onto a second line when two are allowed, so it measures
    // taller than with one.
    const Size two = label->sizeThatFits({60, 0});
    label->setNumberOfLines(1);
    const Size one = label->sizeThatFits({60, 0});
    EXPECT_GT(two.height, one.height);
    EXPECT_LE(two.width, 60);
}

// From any size, the fitted font is the largest of the sizes a point apart that fits, or the
// minimum when none does.
TEST_F(ControlTest, LabelShrinksToTheLargestSizeThatFits) {
    // Starting font size, minimum size, label width and text for one run.
    struct Case {
        float size, minimum, width;
        const char* text;
    };
    // Cases: a large start forced down a long way, a fractional start, a very wide label, and a
    // label too narrow even at a minimum of 40.
    for (const Case& c :
         {Case{1000, 8, 212, "Tap to get it today"}, Case{20.5f, 8, 60, "Ask again"},
          Case{1000, 8, 3000, "Tap to get it today"}, Case{300, 40, 10, "Wide"}}) {
        SCOPED_TRACE(std::to_string(c.size) + " pt in " + std::to_string(c.width));
        auto label = std::make_shared<Label>(Rect(0, 0, c.width, 30));
        label->setText(c.text);
        label->setFont(Font::fontWithName("Helvetica", c.size));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(c.minimum);
        const float fitted = label->fittedFont()->pointSize();
        const auto widthAt = [&](float size) {
            return TextLayout::sizeOfLine(c.text, *Font::fontWithName("Helvetica", size)).width;
        };
        // At the minimum, the only check is that one point above it is already too wide.
        if (fitted == c.minimum) {
            EXPECT_GT(widthAt(c.minimum + 1), c.width);
            continue;
        }
        EXPECT_LE(widthAt(fitted), c.width);
        // Steps are whole points from the start, so starting at 20.5 allows 19.5, 18.5 and so on.
        EXPECT_EQ(std::fmod(c.size - fitted, 1.0f), 0) << "a whole number of points below";
        if (fitted < c.size) {
            // A point larger than the fitted size, one step up, is already too wide, so the fitted
            // size is the largest that fits.
            EXPECT_GT(widthAt(fitted + 1), c.width) << "a point larger would have fitted";
        }
    }
}

// A WhiteLarge spinner is 37 by 37, hidden until started, and asks the renderer for frames only
// while it animates.
TEST_F(ControlTest, ActivityIndicatorShowsOnlyWhileSpinning) {
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
    window->addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(Renderer::needsFrames(Clock::now()));
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(Renderer::needsFrames(Clock::now()));
    // The test pins the leading spoke half a clock unit ahead to 6.
    EXPECT_EQ(spinner->leadingSpokeAt(Clock::now() + 0.5), 6);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(Renderer::needsFrames(Clock::now()));
}

// The dump names each view's class, its position among the subviews and its class-specific
// properties.
TEST_F(ControlTest, ViewTreeDumpNamesClassesAndTheirProperties) {
    auto label = std::make_shared<Label>(Rect(10, 10, 100, 20));
    label->setText("Hello");
    label->setFont(Font::fontWithName("Trebuchet MS", 24));
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Shake", "Touch"});
    segments->setSelectedSegmentIndex(1);
    auto image = std::make_shared<ImageView>(Image::filled(30, 20, Color::black()));
    image->setTag(5);
    window->addSubview(label);
    window->addSubview(segments);
    window->addSubview(image);

    const Value tree = window->describeTree();
    EXPECT_EQ(tree["class"].string(), "Window");
    const Value subs = tree["subviews"];
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0]["class"].string(), "Label");
    EXPECT_EQ(subs[0]["text"].string(), "Hello");
    EXPECT_EQ(subs[0]["fontName"].string(), "Trebuchet MS");
    EXPECT_EQ(subs[0]["fontSize"].doubleValue(), 24);
    // A frame is dumped as a four-number array: x, y, width, height.
    EXPECT_EQ(subs[0]["frame"], Value::array({Value::number(10), Value::number(10),
                                              Value::number(100), Value::number(20)}));
    EXPECT_EQ(subs[1]["class"].string(), "SegmentedControl");
    EXPECT_EQ(subs[1]["selectedSegment"].intValue(), 1);
    EXPECT_EQ(subs[1]["segments"][1].string(), "Touch");
    EXPECT_EQ(subs[2]["class"].string(), "ImageView");
    EXPECT_EQ(subs[2]["tag"].intValue(), 5);
    // The image entry is an array whose first number is the image width, 30.
    EXPECT_EQ(subs[2]["image"][0].doubleValue(), 30);
}

} // namespace
} // namespace zindle
