/*
 * Tests how the simulated app handles openURL: ordinary links are logged and shown as a short
 * notice window, while tel: links go to a calling screen instead. The fixture installs
 * OpenURLNotice's handler on the app and sets the device to system 2.2.1, where a phone link dials
 * at once; tests that need the asking path raise the version to 3.x themselves. TearDown clears
 * the version and calls OpenURLNotice::reset so no notice carries into the next test. The texts
 * helper reads the labels of a window so tests can compare what the screen says.
 */
#include "sim/OpenURLNotice.h"

#include "platform/device/Device.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "sim/CallingScreen.h"
#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

class OpenURLNoticeTest : public test::ScreenTest {
protected:
    // Set in the constructor so the value is in place before ScreenTest::SetUp runs and builds the
    // screen.
    OpenURLNoticeTest() { statusBarHidden_ = false; }
    void SetUp() override {
        test::ScreenTest::SetUp();
        app->setOpenURLHandler(OpenURLNotice::handler());
        // A 2.x version selects the path where a phone link dials without asking first.
        Device::currentDevice()->setSystemVersion("2.2.1");
    }
    void TearDown() override {
        // Restore the version first, then drop any notice left on screen, before the base fixture
        // tears the app down.
        Device::currentDevice()->setSystemVersion("");
        OpenURLNotice::reset();
        test::ScreenTest::TearDown();
    }
    // Only direct subviews that are Labels are read, in subview order; labels nested deeper are
    // not collected.
    static std::vector<std::string> texts(const std::shared_ptr<Window>& w) {
        std::vector<std::string> out;
        for (const auto& view : w->subviews()) {
            if (auto label = std::dynamic_pointer_cast<Label>(view)) {
                out.push_back(label->text());
            }
        }
        return out;
    }
};

TEST_F(OpenURLNoticeTest, AnOpenedURLIsLoggedAndNotedBrieflyWithoutTakingTouches) {
    Log::Capture log;
    EXPECT_TRUE(app->openURL("http://shop.example/ball"));
    // Exactly one log line per openURL, made of "open URL " followed by the link as given.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"open URL http://shop.example/ball"});
    auto notice = OpenURLNotice::window();
    ASSERT_TRUE(notice);
    EXPECT_EQ(texts(notice), std::vector<std::string>{"Opening http://shop.example/ball"});
    // The app's own window stays key, so typing and focus are not moved to the notice.
    EXPECT_EQ(app->keyWindow(), window) << "the notice takes no focus";
    // A point near the top of the screen still resolves to the app's window, so the notice lets
    // touches pass through.
    EXPECT_EQ(app->hitTest({240, 10}), window) << "touches go through the notice";

    // A second URL replaces the notice; it goes a few seconds later.
    app->openURL("mailto:a@example.com");
    EXPECT_EQ(texts(OpenURLNotice::window()),
              std::vector<std::string>{"Opening mailto:a@example.com"});
    // Two windows, the app's and one notice: the second link replaced the first notice rather than
    // stacking another.
    EXPECT_EQ(app->windows().size(), 2u);
    // Going 0.1 seconds past kShowSeconds makes sure the hide time has passed without depending on
    // exact timing.
    RunLoop::main().advanceBy(OpenURLNotice::kShowSeconds + 0.1);
    EXPECT_FALSE(OpenURLNotice::window());
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
}

TEST_F(OpenURLNoticeTest, APhoneLinkShowsTheCallingScreenUntilTheCallIsEnded) {
    // A 2.x system dials at once: the app asks before it opens the link.
    Log::Capture log;
    // Under 2.2.1 the calling screen appears at once, with no question shown first.
    app->openURL("tel:555-0123");
    auto call = CallingScreen::current();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->number(), "555-0123");
    EXPECT_EQ(app->keyWindow(), call->window());
    EXPECT_EQ(texts(call->window()), (std::vector<std::string>{"Calling", "555-0123"}));
    EXPECT_FALSE(OpenURLNotice::window()) << "the calling screen says it all";

    // The end button gives the screen back.
    std::shared_ptr<Button> end;
    // The last Button among the calling window's direct subviews is taken as the end button.
    for (const auto& view : call->window()->subviews()) {
        if (auto button = std::dynamic_pointer_cast<Button>(view)) {
            end = button;
        }
    }
    ASSERT_TRUE(end);
    const Rect f = end->frame();
    // Tap the middle of the button's frame, as a finger would.
    app->tap({f.midX(), f.midY()});
    EXPECT_FALSE(CallingScreen::current());
    EXPECT_EQ(app->keyWindow(), window);
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
    // Three lines in order: the link was opened, dialled, then ended, each with the number taken
    // from the link.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"open URL tel:555-0123", "calling 555-0123",
                                                     "call ended 555-0123"}));
}

TEST_F(OpenURLNoticeTest, ANewerSystemAsksBeforeItDials) {
    Device::currentDevice()->setSystemVersion("3.1");
    // The same flow runs once with index 0 (Cancel) and once with index 1 (Call); the cancel pass
    // leaves no calling screen, so the second pass starts clean.
    for (const int button : {0, 1}) {
        Log::Capture log;
        app->openURL("tel:555-0142");
        auto call = CallingScreen::current();
        ASSERT_TRUE(call);
        auto question = call->question();
        ASSERT_TRUE(question) << "nothing is dialled before the user says so";
        // While the question is up there is no calling window yet.
        EXPECT_FALSE(call->window());
        EXPECT_EQ(question->title(), "555-0142");
        EXPECT_EQ(question->buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(question->buttonTitleAtIndex(1), "Call");
        ASSERT_TRUE(app->pressAlertButton(button));
        EXPECT_FALSE(call->question());
        if (button == 0) {
            EXPECT_FALSE(CallingScreen::current());
            EXPECT_EQ(app->keyWindow(), window);
            EXPECT_EQ(log.lines(), (std::vector<std::string>{"open URL tel:555-0142",
                                                             "call cancelled 555-0142"}));
        } else {
            // Accepting keeps the same CallingScreen object and only then gives it a window.
            ASSERT_EQ(CallingScreen::current(), call);
            ASSERT_TRUE(call->window());
            EXPECT_EQ(app->keyWindow(), call->window());
            EXPECT_EQ(texts(call->window()), (std::vector<std::string>{"Calling", "555-0142"}));
            EXPECT_EQ(log.lines(),
                      (std::vector<std::string>{"open URL tel:555-0142", "calling 555-0142"}));
        }
    }
}

TEST_F(OpenURLNoticeTest, ASecondLinkReplacesAnUnansweredQuestion) {
    // Any 3.x version takes the asking path.
    Device::currentDevice()->setSystemVersion("3.0");
    app->openURL("tel:111");
    auto first = CallingScreen::current();
    app->openURL("tel:222");
    auto second = CallingScreen::current();
    ASSERT_TRUE(first && second);
    // The first screen's question is gone even though no button was pressed.
    EXPECT_FALSE(first->question()) << "the older question has gone";
    ASSERT_TRUE(second->question());
    EXPECT_EQ(second->question()->title(), "222");
    EXPECT_EQ(app->windows().size(), 2u) << "the app's window and one question";
}

TEST_F(OpenURLNoticeTest, TheNumberIsTheLinksTextAfterItsScheme) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tel:555-0123", "555-0123"}, {"TEL:555", "555"},
        {"tel://555", "555"},         {"tel:%2B49%2030%20123", "+49 30 123"},
        {"tel:555;ext=12", "555"},    {"tel:555?x=1#f", "555"},
        {"tel:%ZZ", "%ZZ"},           {"tel:", ""},
    };
    // For example "%2B49%2030%20123" gives "+49 30 123" after percent escapes are decoded,
    // ";ext=12", "?x=1" and "#f" are dropped, a bad escape such as "%ZZ" is kept as written, and
    // "tel:" alone gives an empty number.
    for (const auto& [url, number] : cases) {
        EXPECT_EQ(CallingScreen::numberOf(url), number) << url;
    }
}

} // namespace
} // namespace zindle
