/*
 * Exercises toolbars and navigation bars on the ScreenTest fixture, which supplies `app` and
 * `window`. Each test builds bar items, hands them to a bar directly or through a NavigationItem,
 * and reads back what the bar made. It checks the generated buttons and their frames, the
 * operations recorded by drawing into a RecordingContext, and the Value tree from describeTree.
 * Taps go through the fixture's tap helper, so each one lands apart in time from the last. The
 * final test composes a whole screen, renders it at scale 2, writes a PNG and samples pixels from
 * it.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ControlDrawing.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zindle {
namespace {

using Kind = RecordedOperation::Kind;
using Items = std::vector<std::shared_ptr<BarButtonItem>>;

// A target for item actions, with both kinds of action method.
struct Browser {
    // Counts calls to the no-argument action form, so a test can tell which item fired.
    int reloads = 0;
    // Filled by the sender-taking action form in call order, which shows both which item fired and
    // how often.
    std::vector<int> tappedTags;
    void reload() { ++reloads; }
    void tapped(BarButtonItem& sender) { tappedTags.push_back(sender.tag()); }
};

// Shared helpers for the bar tests; the window and application come from ScreenTest.
class BarTest : public test::ScreenTest {
protected:
    // Advances the main run loop one unit before each tap, so consecutive taps are spaced in time
    // rather than landing together.
    void tap(Point p) {
        RunLoop::main().advanceBy(1);
        app->tap(p);
    }
    // Takes the middle of the view's own bounds and converts it to screen coordinates, so the tap
    // hits the view wherever its superviews place it.
    static Point centreOnScreen(const View& view) {
        const Rect f = view.bounds();
        return view.convertPointToScreen({f.midX(), f.midY()});
    }
    // Shorthand for making a BarButtonItem of a system kind, such as spaces, Refresh, Stop, Action
    // or Done.
    static std::shared_ptr<BarButtonItem> system(BarButtonSystemItem kind) {
        return std::make_shared<BarButtonItem>(kind);
    }
};

// Lays out seven items over a 480-wide toolbar: three flexible spaces between four buttons.
TEST_F(BarTest, ToolbarSpreadsItemsOverFlexibleSpaces) {
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 276, 480, 44));
    window->addSubview(toolbar);
    auto back = std::make_shared<BarButtonItem>(Image::filled(20, 20, Color::whiteColor()),
                                                BarButtonItemStyle::Plain);
    auto forward = std::make_shared<BarButtonItem>(Image::filled(20, 20, Color::whiteColor()),
                                                   BarButtonItemStyle::Plain);
    // The same flexible item is listed three times, and each occurrence is expected to open its
    // own gap.
    auto flexible = system(BarButtonSystemItem::FlexibleSpace);
    toolbar->setItems({back, flexible, forward, flexible, system(BarButtonSystemItem::Refresh),
                       flexible, system(BarButtonSystemItem::Action)});

    const auto& buttons = toolbar->buttons();
    // Space items get a frame but no button, so seven items yield four buttons, and those four are
    // the toolbar's only subviews.
    ASSERT_EQ(buttons.size(), 4u) << "no buttons for spaces";
    EXPECT_EQ(toolbar->subviews().size(), 4u);
    // The outer buttons sit exactly EdgeInset in from each end of the bar.
    EXPECT_EQ(buttons.front()->frame().x(), Toolbar::EdgeInset);
    EXPECT_EQ(buttons.back()->frame().maxX(), 480 - Toolbar::EdgeInset);
    // The first gap is the reference. Three equal flexible gaps share what the four buttons and
    // insets leave of 480, so each is expected to exceed 90.
    const float gap = buttons[1]->frame().x() - buttons[0]->frame().maxX();
    EXPECT_GT(gap, 90);
    for (size_t i = 1; i < buttons.size(); ++i) {
        EXPECT_NEAR(buttons[i]->frame().x() - buttons[i - 1]->frame().maxX(), gap, 1) << i;
        // Frames are in toolbar coordinates, so 22 is half of the 44-point bar height.
        EXPECT_NEAR(buttons[i]->frame().midY(), 22, 0.5f) << "centred in the bar";
    }
    // itemFrames has one entry per item, spaces included; index 1 is the first flexible space, and
    // its width equals the gap.
    EXPECT_NEAR(toolbar->itemFrames()[1].width(), gap, 1);

    // Fixed spaces take their width; neighbouring buttons keep the spacing.
    auto fixed = system(BarButtonSystemItem::FixedSpace);
    // A fixed space contributes exactly this width.
    fixed->setWidth(30);
    auto edit = std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Bordered);
    toolbar->setItems({edit, fixed, back, forward});
    ASSERT_EQ(toolbar->buttons().size(), 3u);
    const Rect e = toolbar->buttons()[0]->frame(), b = toolbar->buttons()[1]->frame(),
               f = toolbar->buttons()[2]->frame();
    // Edit and Back are 30 apart, the fixed width alone, while the adjacent Back and Forward below
    // are ItemSpacing apart.
    EXPECT_NEAR(b.x() - e.maxX(), 30, 0.5f);
    EXPECT_NEAR(f.x() - b.maxX(), Toolbar::ItemSpacing, 0.5f);
    // Bordered style decides the button height and isBordered; the plain image item is not
    // bordered.
    EXPECT_EQ(e.height(), BarButton::BorderedHeight) << "bordered items are bordered height";
    EXPECT_TRUE(toolbar->buttons()[0]->isBordered());
    EXPECT_FALSE(toolbar->buttons()[1]->isBordered());

    // The dump lists what the bar holds.
    const Value tree = toolbar->describeTree();
    // The tree's items list has all four items, including the fixed space, while subviews holds
    // only BarButton views.
    EXPECT_EQ(tree["class"].string(), "Toolbar");
    const Value items = tree["items"];
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]["kind"].string(), "title");
    EXPECT_EQ(items[0]["title"].string(), "Edit");
    EXPECT_EQ(items[1]["kind"].string(), "fixedSpace");
    EXPECT_EQ(items[2]["kind"].string(), "image");
    EXPECT_EQ(tree["subviews"][0]["class"].string(), "BarButton");
}

// Checks action delivery through targets held by the item, enabling after layout, reuse of buttons
// across setItems and expired targets.
TEST_F(BarTest, TapsReachEnabledItemsThroughWeakTargets) {
    auto browser = std::make_shared<Browser>();
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 276, 480, 44));
    window->addSubview(toolbar);
    auto reload = system(BarButtonSystemItem::Refresh);
    // Refresh uses the no-argument action and Back the sender form; Back's tag of 7 shows up in
    // tappedTags.
    reload->setTarget<Browser>(browser, &Browser::reload);
    auto back = std::make_shared<BarButtonItem>("Back", BarButtonItemStyle::Bordered);
    back->setTag(7);
    back->setTarget<Browser>(browser, &Browser::tapped);
    toolbar->setItems({back, system(BarButtonSystemItem::FlexibleSpace), reload});

    // Kept to check that the same button object survives the later setItems.
    const auto backButton = toolbar->buttons()[0];
    // buttons[1] is the Refresh button, because the flexible space between them has no button.
    tap(centreOnScreen(*toolbar->buttons()[1]));
    tap(centreOnScreen(*backButton));
    EXPECT_EQ(browser->reloads, 1);
    EXPECT_EQ(browser->tappedTags, (std::vector<int>{7}));

    // Disabled after the fact: the button follows, and taps do nothing.
    back->setEnabled(false);
    // Disabling the item after layout reaches its existing button and the dump, and taps on it are
    // then ignored.
    EXPECT_FALSE(backButton->isEnabled());
    EXPECT_FALSE(toolbar->describeTree()["items"][0]["enabled"].boolValue());
    tap(centreOnScreen(*backButton));
    EXPECT_EQ(browser->tappedTags.size(), 1u);
    // sendAction reports false while the item is disabled.
    EXPECT_FALSE(back->sendAction());
    // Re-enabling restores delivery, which brings tappedTags to 2.
    back->setEnabled(true);
    tap(centreOnScreen(*backButton));
    EXPECT_EQ(browser->tappedTags.size(), 2u);

    // Swapping reload for stop keeps the other buttons (a finger may be on one).
    auto stop = system(BarButtonSystemItem::Stop);
    // Stop uses a callable instead of a target; the lambda captures `stops` by reference, so it
    // must not outlive the test.
    int stops = 0;
    stop->setAction([&](BarButtonItem&) { ++stops; });
    toolbar->setItems({back, system(BarButtonSystemItem::FlexibleSpace), stop});
    // The Back button object is unchanged, and the Refresh button is replaced by a Stop button,
    // leaving two subviews.
    EXPECT_EQ(toolbar->buttons()[0], backButton);
    EXPECT_EQ(toolbar->subviews().size(), 2u);
    tap(centreOnScreen(*toolbar->buttons()[1]));
    EXPECT_EQ(stops, 1);
    // Reload count stays 1: the tap hit Stop, and the old Refresh button is no longer on screen.
    EXPECT_EQ(browser->reloads, 1);

    // A target that is gone is skipped.
    browser.reset();
    // After the Browser is released, the tap must still complete, and sendAction on the enabled
    // item reports true with no live target.
    tap(centreOnScreen(*backButton));
    EXPECT_TRUE(back->sendAction());
}

// Checks which picture an image button draws when enabled, when disabled with a disabled image and
// when disabled without one.
TEST_F(BarTest, ImageItemsShowTheirDisabledPicture) {
    auto on = Image::filled(20, 20, Color::whiteColor());
    auto off = Image::filled(20, 20, Color::white(0.5f));
    auto item = std::make_shared<BarButtonItem>(on, BarButtonItemStyle::Plain);
    item->setDisabledImage(off);
    auto plainItem = std::make_shared<BarButtonItem>(on, BarButtonItemStyle::Plain);
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 276, 480, 44));
    toolbar->setItems({item, plainItem});
    // Records one button's drawing and returns its only image draw. The const_cast is needed
    // because the lambda receives the button by const reference.
    const auto draw = [&](const BarButton& button) {
        RecordingContext rec;
        const_cast<BarButton&>(button).drawRect(rec, button.bounds());
        auto images = rec.operationsOfKind(Kind::DrawImageInRect);
        EXPECT_EQ(images.size(), 1u);
        // An empty RecordedOperation stands in when no image was drawn, so the callers' field
        // reads stay defined after the failed expectation.
        return images.empty() ? RecordedOperation() : images.front();
    };
    EXPECT_EQ(draw(*toolbar->buttons()[0]).image, on);
    item->setEnabled(false);
    plainItem->setEnabled(false);
    const auto disabled = draw(*toolbar->buttons()[0]);
    EXPECT_EQ(disabled.image, off);
    // The last argument of the image draw is compared against 1: equal for the disabled picture,
    // below 1 for the faded one.
    EXPECT_EQ(disabled.args.back(), 1) << "the disabled picture shows as it is";
    const auto faded = draw(*toolbar->buttons()[1]);
    EXPECT_EQ(faded.image, on);
    EXPECT_LT(faded.args.back(), 1) << "without one, the picture fades";

    // A huge picture is scaled down into the bar.
    auto huge = std::make_shared<BarButtonItem>(Image::filled(400, 300, Color::whiteColor()),
                                                BarButtonItemStyle::Bordered);
    // A 400 by 300 picture must be drawn no taller than MaxImageHeight, and its button no taller
    // than the toolbar.
    toolbar->setItems({huge});
    const Rect shown = draw(*toolbar->buttons()[0]).rect;
    EXPECT_LE(shown.height(), BarButton::MaxImageHeight);
    EXPECT_LE(toolbar->buttons()[0]->frame().height(), Toolbar::Height);
}

// Covers title placement, button frames, title drawing, the dump, clipping of long titles and
// back-button pops.
TEST_F(BarTest, NavigationBarCentresTheTitleBetweenItsButtons) {
    auto browser = std::make_shared<Browser>();
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 480, 44));
    window->addSubview(bar);
    // An empty title yields an empty titleRect, leaving the room to the buttons.
    auto item = std::make_shared<NavigationItem>("");
    auto done = system(BarButtonSystemItem::Done);
    done->setTarget<Browser>(browser, &Browser::reload);
    item->setLeftBarButtonItem(done);
    bar->setItems({item});
    EXPECT_TRUE(bar->titleRect().isEmpty()) << "an empty title takes no room";

    item->setTitle("Welcome");
    const Rect title = bar->titleRect();
    // With a single left button, "Welcome" is still centred on the bar's midpoint, 240 of 480.
    EXPECT_NEAR(title.midX(), 240, 1);
    ASSERT_NE(bar->leftButton(), nullptr);
    const Rect left = bar->leftButton()->frame();
    EXPECT_EQ(left.x(), NavigationBar::EdgeInset);
    EXPECT_EQ(left.height(), BarButton::BorderedHeight);
    // The bordered Done button sits EdgeInset from the left and 7 points down in the 44-point bar.
    EXPECT_EQ(left.y(), 7);
    RecordingContext rec;
    bar->drawRect(rec, bar->bounds());
    const auto texts = rec.operationsOfKind(Kind::DrawTextAtPoint);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Welcome");
    // Only one text draw is expected, the white title; the left button's drawing is not part of
    // the bar's own drawRect here.
    EXPECT_EQ(texts[0].fillColor, Color::whiteColor());

    // Done is wired to Browser::reload, so one tap brings reloads to 1.
    tap(centreOnScreen(*bar->leftButton()));
    EXPECT_EQ(browser->reloads, 1);
    const Value tree = bar->describeTree();
    EXPECT_EQ(tree["title"].string(), "Welcome");
    EXPECT_EQ(tree["leftItem"]["kind"].string(), "done");
    EXPECT_EQ(tree["leftItem"]["title"].string(), "Done");
    // An absent right item is dumped as null rather than omitted.
    EXPECT_TRUE(tree["rightItem"].isNull());

    // A long title is kept clear of both buttons and cut.
    item->setRightBarButtonItem(
        std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Bordered));
    // A 5000-character title must be cut to stay TitleGap clear of both buttons.
    item->setTitle(std::string(5000, 'W'));
    const Rect right = bar->rightButton()->frame();
    EXPECT_EQ(right.maxX(), 480 - NavigationBar::EdgeInset);
    EXPECT_GE(bar->titleRect().minX(), left.maxX() + NavigationBar::TitleGap);
    EXPECT_LE(bar->titleRect().maxX(), right.minX() - NavigationBar::TitleGap);

    // A second item shows a back button named after the first; it pops.
    item->setTitle("Home");
    auto next = std::make_shared<NavigationItem>("Details");
    // Pushing Details makes the bar build a back button titled after the previous top item, here
    // "Home"; Details has no right item.
    bar->pushNavigationItem(next);
    ASSERT_NE(bar->leftButton(), nullptr);
    EXPECT_EQ(bar->leftButton()->item()->title(), "Home");
    EXPECT_EQ(bar->rightButton(), nullptr);
    // The back button pops Details, and the left button shows the restored item's Done again.
    tap(centreOnScreen(*bar->leftButton()));
    EXPECT_EQ(bar->topItem(), item);
    EXPECT_EQ(bar->leftButton()->item(), done);
    // A pop with a single item left returns nullptr and keeps it.
    EXPECT_EQ(bar->popNavigationItem(), nullptr) << "the last item stays";
}

// The colour of each bar is taken as the first stop of the first linear gradient it draws.
TEST_F(BarTest, StylesAndTintColourTheBarsAndButtons) {
    const auto gradientTop = [](View& bar) {
        RecordingContext rec;
        bar.drawRect(rec, bar.bounds());
        auto gradients = rec.operationsOfKind(Kind::DrawLinearGradient);
        EXPECT_FALSE(gradients.empty());
        // A default Color stands in when nothing was drawn, so the caller can compare after the
        // failed check.
        return gradients.empty() ? Color() : gradients.front().colors.front();
    };
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 480, 44));
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 276, 480, 44));
    const Color plain = gradientTop(*bar);
    // The default style is bluer than it is red, and the toolbar shares it.
    EXPECT_GT(plain.b, plain.r) << "blue-grey";
    EXPECT_EQ(gradientTop(*toolbar), plain);
    bar->setBarStyle(BarStyle::Black);
    toolbar->setBarStyle(BarStyle::Black);
    const Color black = gradientTop(*bar);
    // Black style keeps the summed components under 1.5, and both bar kinds agree.
    EXPECT_LT(black.r + black.g + black.b, 1.5f);
    EXPECT_EQ(gradientTop(*toolbar), black);
    bar->setTintColor(Color::rgba(0.8f, 0.1f, 0.1f));
    const Color red = gradientTop(*bar);
    // A red tint overrides the black style, and the dump lists the tint's red component, 0.8,
    // first.
    EXPECT_GT(red.r, red.g + 0.2f) << "the tint replaces the style";
    EXPECT_EQ(bar->describeTree()["tintColor"][0].doubleValue(), 0.8f);

    // The done style is a colour of its own.
    auto doneItem = system(BarButtonSystemItem::Done);
    auto editItem = std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Bordered);
    toolbar->setItems({doneItem, editItem});
    // A Done button's gradient differs from a bordered Edit button's in the same toolbar.
    EXPECT_NE(gradientTop(*toolbar->buttons()[0]), gradientTop(*toolbar->buttons()[1]));
}

// Builds a full screen from a navigation bar, a paged three-page scroll view, page dots and a
// black toolbar, then checks rendered pixels.
TEST_F(BarTest, ScreenWithBarsPagesAndDotsRenders) {
    window->setBackgroundColor(Color::white(0.9f));
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 480, 44));
    auto item = std::make_shared<NavigationItem>("Landing page");
    item->setLeftBarButtonItem(system(BarButtonSystemItem::Done));
    item->setRightBarButtonItem(
        std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Bordered));
    bar->setItems({item});

    auto scroll = std::make_shared<ScrollView>(Rect(0, 44, 480, 232));
    scroll->setPagingEnabled(true);
    // Three 480-wide pages placed side by side, each a coloured Label.
    scroll->setContentSize({480 * 3, 232});
    const Color pageColors[] = {Color::rgba(0.2f, 0.5f, 0.3f), Color::rgba(0.5f, 0.2f, 0.4f),
                                Color::rgba(0.2f, 0.3f, 0.6f)};
    for (int i = 0; i < 3; ++i) {
        auto page = std::make_shared<Label>(Rect(480.f * i, 0, 480, 232));
        page->setBackgroundColor(pageColors[i]);
        page->setText("Page " + std::to_string(i + 1));
        page->setTextColor(Color::whiteColor());
        page->setTextAlignment(TextAlignment::Center);
        scroll->addSubview(page);
    }
    // An offset of one page width shows the second page.
    scroll->setContentOffset({480, 0});
    auto dots = std::make_shared<PageControl>();
    dots->setNumberOfPages(3);
    dots->setCurrentPage(1);
    const Size s = dots->sizeForNumberOfPages(3);
    // The dots are centred horizontally and sit in the 24 points above the toolbar's top at 276.
    dots->setFrame(Rect((480 - s.width) / 2, 276 - 24, s.width, 24));

    auto toolbar = std::make_shared<Toolbar>(Rect(0, 276, 480, 44));
    toolbar->setBarStyle(BarStyle::Black);
    auto flexible = system(BarButtonSystemItem::FlexibleSpace);
    auto disabled = std::make_shared<BarButtonItem>("Back", BarButtonItemStyle::Bordered);
    disabled->setEnabled(false);
    toolbar->setItems({disabled, flexible, system(BarButtonSystemItem::Refresh), flexible,
                       system(BarButtonSystemItem::Stop), flexible,
                       system(BarButtonSystemItem::Action)});
    // Adding in this order stacks the bars and dots above the scroll view.
    for (auto& v : std::vector<std::shared_ptr<View>>{scroll, dots, bar, toolbar}) {
        window->addSubview(v);
    }

    // Rendered at scale 2, so the pixel lambda doubles each point coordinate.
    auto image = Renderer::renderImage(2);
    ASSERT_NE(image, nullptr);
    const char* dir = std::getenv("ZINDLE_TEST_OUTPUT");
    // Output goes under ZINDLE_TEST_OUTPUT when set, else gtest's temp dir; the directory is
    // created first so writePNG can open the file.
    const std::string out = std::string(dir ? dir : ::testing::TempDir()) + "/ui-bars-pages.png";
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    EXPECT_TRUE(image->writePNG(out));

    const auto pixel = [&](float x, float y) {
        return image->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2));
    };
    // Point (240, 40) lies inside the 44-tall navigation bar.
    const Color barPixel = pixel(240, 40);
    EXPECT_GT(barPixel.b, barPixel.r) << "the navigation bar's gradient";
    // Point (100, 100) falls on the second page because of the one-page offset.
    const Color pagePixel = pixel(100, 100);
    EXPECT_NEAR(pagePixel.r, pageColors[1].r, 0.02) << "the second page shows";
    EXPECT_NEAR(pagePixel.b, pageColors[1].b, 0.02);
    // rectForDot is in the dots' coordinates; converting to a null view gives window points, which
    // the pixel lambda then samples.
    const Rect current = dots->convertRectToView(dots->rectForDot(1), nullptr);
    const Rect other = dots->convertRectToView(dots->rectForDot(0), nullptr);
    const Color on = pixel(current.midX(), current.midY());
    const Color off = pixel(other.midX(), other.midY());
    EXPECT_GT(on.g, 0.95f) << "the current dot is opaque white";
    EXPECT_LT(off.g, on.g - 0.2f) << "the others are translucent";
    // Point (240, 300) lies inside the toolbar spanning 276 to 320.
    const Color toolbarPixel = pixel(240, 300);
    EXPECT_LT(toolbarPixel.r, 0.35f) << "the black toolbar";
}

} // namespace
} // namespace zindle
