/*
 * Tests the classic single-ad banner: how it lays out and draws the shine, the bevelled icon, the
 * text, the caption and the action icon; the picture-banner variant; the time base set by the
 * first render; touch tracking and click reports; the pulse on click; the tree dump; and a real
 * raster render. The fixture readies an ad, shows it in a banner, moves a test clock with runTo
 * and sends touches through the app; draw records one drawRect. The static helpers for the
 * bevelled picture are also tested on their own, down to their exact path arguments.
 */
#include "adclient/render/AdNetOldSchoolSingleAdView.h"
#include "adclient/render/tests/RenderFixture.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace zindle::test {
namespace {

using Kind = RecordedOperation::Kind;

// An app that chooses the classic ad's colours.
class ColorDelegate : public AdNetDelegate {
public:
    // Answers the publisher id, the background colour and the primary text colour, and leaves the
    // other answers to AdNetDelegate.
    std::optional<std::string> publisherId() override { return "pub"; }
    AdNetDelegateAnswer<Color> adBackgroundColor() override {
        return Color::rgba(0.2f, 0.3f, 0.4f);
    }
    AdNetDelegateAnswer<Color> primaryTextColor() override { return Color::rgba(1.0f, 0.9f, 0.1f); }
};

// Fixture helpers for drawing a banner into a recording and for sending taps in banner
// coordinates.
class ClassicBannerTest : public RenderFixture {
protected:
    RecordingContext draw(const std::shared_ptr<AdNetOldSchoolSingleAdView>& view) {
        // Each call records into a new context, so operations from earlier drawings never mix in.
        RecordingContext rec;
        view->drawRect(rec, view->bounds());
        return rec;
    }
    static std::vector<RecordedOperation> texts(const RecordingContext& rec) {
        return rec.operationsOfKind(Kind::DrawTextInRect);
    }
    std::vector<Point> tapPoints(Point inBanner) { return {onScreen(inBanner)}; }
    // A full click: Began and then Ended at the same point, with no move between.
    void tap(Point inBanner) {
        app->dispatchTouches(TouchPhase::Began, tapPoints(inBanner));
        app->dispatchTouches(TouchPhase::Ended, tapPoints(inBanner));
    }
};

TEST_F(ClassicBannerTest, OneLineTextGetsTheCaptionRightAlignedUnderIt) {
    auto delegate = std::make_shared<ColorDelegate>();
    // Text short enough for one line, so the caption fits under it.
    auto ad = readyAd(AdNetAd::ClassicAd, "Free answers today");
    // The delegate is set before the banner is shown, so the first drawing already uses its
    // colours.
    ad->setDelegate(delegate);
    auto view = showBanner(ad);
    auto rec = draw(view);

    // Shine: white, then the gradient from half the base colour to the base colour over the
    // top 43.75 % (21 of 48 points).
    auto fills = rec.operationsOfKind(Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, Rect(0, 0, 320, 48));
    EXPECT_EQ(fills[0].fillColor, Color::whiteColor());
    auto gradients = rec.operationsOfKind(Kind::DrawLinearGradient);
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0].colors, (std::vector<Color>{Color::rgba(0.2f, 0.3f, 0.4f, 0.5f),
                                                       Color::rgba(0.2f, 0.3f, 0.4f)}));
    EXPECT_EQ(gradients[0].points, (std::vector<Point>{{160, 0}, {160, 21}}));

    // The 38 x 38 icon with its bevel (39 x 39) centred at the left margin.
    auto images = rec.operationsOfKind(Kind::DrawImageAtPoint);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, ad->userImage());
    // The icon with its bevel is 39 high, so it sits at y (48 - 39) / 2 = 4.5 and x 4.
    EXPECT_EQ(images[0].points[0], (Point{4, 4.5f}));
    // The three strokes are the bevel around the icon.
    EXPECT_EQ(rec.count(Kind::StrokePath), 3u);

    // Text from x 51 (39 + 4 + 8) in a text area ending at 286 (320 - 4 - 22 - 8); the caption
    // ends there too, 4 points under the text; text and caption are centred as one block.
    auto drawn = texts(rec);
    ASSERT_EQ(drawn.size(), 2u);
    const auto& text = drawn[0];
    const auto& caption = drawn[1];
    EXPECT_EQ(text.text, "Free answers today");
    EXPECT_EQ(text.fontName, "Helvetica-Bold");
    EXPECT_FLOAT_EQ(text.fontSize, 13);
    EXPECT_FLOAT_EQ(text.rect.x(), 51);
    EXPECT_LE(text.rect.width(), 235);
    EXPECT_GT(text.rect.height(), 0);
    EXPECT_LE(text.rect.height(), 24);
    ASSERT_EQ(text.lines.size(), 1u);
    EXPECT_EQ(text.fillColor, Color::rgba(1.0f, 0.9f, 0.1f));

    EXPECT_EQ(caption.text, "Ads by AdNet");
    EXPECT_EQ(caption.fontName, "Helvetica");
    EXPECT_FLOAT_EQ(caption.fontSize, 9.5f);
    auto captionFont = Font::fontWithName("Helvetica", 9.5f);
    ASSERT_NE(captionFont, nullptr);
    EXPECT_EQ(caption.rect.size, TextLayout::sizeOfLine("Ads by AdNet", *captionFont));
    EXPECT_FLOAT_EQ(caption.rect.maxX(), 286);
    EXPECT_FLOAT_EQ(caption.rect.y(), text.rect.maxY() + 4);
    EXPECT_EQ(caption.fillColor, Color::rgba(1.0f, 0.9f, 0.1f));
    const float block = text.rect.height() + 4 + caption.rect.height();
    EXPECT_FLOAT_EQ(text.rect.y(), (48 - block) * 0.5f);

    // Drawing a ready ad loads the accounting pixel.
    EXPECT_TRUE(ad->accountingPixelLoaded());
}

TEST_F(ClassicBannerTest, TwoLineTextIsCentredAloneWithoutCaption) {
    auto view =
        showBanner(readyAd(AdNetAd::ClassicAd, "Ask the ball anything: it answers with wisdom"));
    auto rec = draw(view);
    auto drawn = texts(rec);
    ASSERT_EQ(drawn.size(), 1u);
    // Two lines are taller than 24 points, so the caption is dropped and the text alone is
    // centred.
    EXPECT_EQ(drawn[0].lines.size(), 2u);
    EXPECT_GT(drawn[0].rect.height(), 24);
    EXPECT_FLOAT_EQ(drawn[0].rect.y(), (48 - drawn[0].rect.height()) * 0.5f);
    EXPECT_EQ(drawn[0].fillColor, Color::whiteColor()); // the default text colour
    EXPECT_EQ(rec.operationsOfKind(Kind::DrawLinearGradient)[0].colors[1],
              Color::rgba(0.443f, 0.514f, 0.631f, 1.0f)); // the default background
}

TEST_F(ClassicBannerTest, TextTooLongForTheBannerIsCutAtWholeLines) {
    // 40 copies of a 14-character phrase: 560 characters, far more than 48 points can hold.
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "endless words ";
    }
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, text));
    auto drawn = texts(draw(view));
    ASSERT_EQ(drawn.size(), 1u);
    // Whole lines are dropped until the block fits inside the banner and starts at or below its
    // top.
    EXPECT_LE(drawn[0].rect.height(), 48);
    EXPECT_GE(drawn[0].rect.y(), 0);
    EXPECT_FALSE(drawn[0].lines.empty());
}

TEST_F(ClassicBannerTest, CaptionComesFromTheLocalizer) {
    // German is set as the preferred language, and the localizer is reset so that it reads the
    // setting again.
    UserDefaults::standard()->setObject(Value::array({Value::string("de")}), "AppleLanguages");
    AdNetLocalizer::resetForTesting();
    const auto path = AdNetLocalizer::stringsPathForLanguage("de");
    ASSERT_TRUE(path);
    ASSERT_TRUE(FileManager::createDirectory(AdNetLocalizer::localizationCacheDirectory()));
    // The strings file is written into the cache directory before the banner is drawn, so the
    // caption lookup finds it.
    ASSERT_TRUE(FileManager::writeFile(*path, "\"Ads by AdNet\" = \"Werbung von AdNet\";\n"));

    auto drawn = texts(draw(showBanner(readyAd(AdNetAd::ClassicAd, "Short"))));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].text, "Werbung von AdNet");
    // The translated caption still ends at the text area's right edge.
    EXPECT_FLOAT_EQ(drawn[1].rect.maxX(), 286);
}

TEST_F(ClassicBannerTest, PictureBannerIsOnlyItsPictureAndAsksForThePixelOnEveryDraw) {
    // A picture banner with no text and a picture of exactly 320 x 48.
    auto ad = readyAd(AdNetAd::PictureBanner, std::nullopt, {320, 48});
    auto view = showBanner(ad);
    // Drawing twice shows that each drawing, not only the first, draws the picture and loads the
    // pixel.
    for (int i = 0; i < 2; ++i) {
        auto rec = draw(view);
        ASSERT_FALSE(rec.operations().empty());
        EXPECT_EQ(rec.operations().front().kind, Kind::DrawImageAtPoint);
        EXPECT_EQ(rec.operations().front().image, ad->userImage());
        EXPECT_EQ(rec.operations().front().points[0], (Point{0, 0}));
        EXPECT_EQ(rec.operations().size(), 1u) << "no shine, no bevel, no text";
        EXPECT_TRUE(ad->accountingPixelLoaded());
    }
    // The action icon stays on top of the picture.
    auto icon = view->clickAnimationView();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->superview(), view);
}

// An ad that was never readied leaves the banner blank and gives the touch times no base.
TEST_F(ClassicBannerTest, AdNotReadyDrawsNothingAndLeavesTheTimeBaseUnset) {
    auto ad = AdNetAd::create(0);
    auto view = showBanner(ad);
    EXPECT_TRUE(draw(view).operations().empty());
    EXPECT_FALSE(view->dateOfFirstRender());
    EXPECT_FALSE(ad->accountingPixelLoaded());
    // With no first render, the interval stays 0 however far the clock moves.
    runTo(3);
    EXPECT_EQ(view->timeIntervalSinceFirstRender(), 0.0);

    // Once ready, the first drawing is the zero of the touch times; later ones keep it.
    ad->setReadyContentForTesting(AdNetAd::ClassicAd, "Now ready", nullptr, nullptr);
    draw(view);
    runTo(5);
    draw(view);
    EXPECT_DOUBLE_EQ(view->timeIntervalSinceFirstRender(), 2.0);
}

TEST_F(ClassicBannerTest, MissingPicturesCountAsSizeZero) {
    // Both the icon and the action picture are 0 x 0.
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, "No pictures", {0, 0}, {0, 0}));
    auto icon = view->clickAnimationView();
    ASSERT_NE(icon, nullptr);
    // The action icon sits at the right margin, 320 - 4 = 316, and halfway down, 48 / 2 = 24.
    EXPECT_EQ(icon->frame(), Rect(316, 24, 0, 0));

    auto rec = draw(view);
    EXPECT_EQ(rec.count(Kind::DrawImageAtPoint), 0u);
    EXPECT_EQ(rec.count(Kind::StrokePath), 0u);
    auto drawn = texts(rec);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].rect.x(), 13);     // 1 + 4 + 8
    EXPECT_FLOAT_EQ(drawn[1].rect.maxX(), 308); // 320 - 4 - 0 - 8
}

TEST_F(ClassicBannerTest, NewAdReplacesTheActionIcon) {
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, "first"));
    auto first = view->clickAnimationView();
    ASSERT_NE(first, nullptr);
    // The default 22 x 22 action picture: x 320 - 4 - 22 = 294, y (48 - 22) / 2 = 13.
    EXPECT_EQ(first->frame(), Rect(294, 13, 22, 22));
    auto ad = readyAd(AdNetAd::ClassicAd, "second", {38, 38}, {30, 30});
    view->setAd(ad);
    auto second = view->clickAnimationView();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), view);
    // A 30 x 30 action picture: x 320 - 4 - 30 = 286, y (48 - 30) / 2 = 9.
    EXPECT_EQ(second->frame(), Rect(286, 9, 30, 30));
    EXPECT_EQ(std::dynamic_pointer_cast<ImageView>(second)->image(), ad->actionImage());
    // The old icon is removed, so the banner still has a single subview.
    EXPECT_EQ(view->subviews().size(), 1u);
}

TEST(BevelledPictureTest, SizesAndTileRectangles) {
    auto icon = Image::filled(38, 38, Color::black());
    auto wide = Image::filled(60, 20, Color::black());
    struct Case {
        const Image* image;
        Rect parent;
        Size bevelled;
        Rect tile;
    };
    // The bevel adds one point to each dimension (38 to 39, 60 x 20 to 61 x 21), and a null image
    // counts as 0 x 0, giving 1 x 1. Tiles sit at x 6, centred down the parent: (44 - 39) / 2 =
    // 2.5, (48 - 21) / 2 = 13.5, (44 - 1) / 2 = 21.5.
    const Case cases[] = {
        {icon.get(), Rect(0, 0, 320, 44), {39, 39}, Rect(6, 2.5f, 39, 39)},
        {wide.get(), Rect(0, 0, 320, 48), {61, 21}, Rect(6, 13.5f, 61, 21)},
        {nullptr, Rect(0, 0, 320, 44), {1, 1}, Rect(6, 21.5f, 1, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdNetOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(c.image),
                  c.bevelled);
        EXPECT_EQ(AdNetOldSchoolSingleAdView::rectForTileImage(c.image, c.parent), c.tile);
    }
    RecordingContext rec;
    // drawTileImage draws the picture at the tile's origin.
    AdNetOldSchoolSingleAdView::drawTileImage(rec, icon.get(), Rect(6, 2.5f, 39, 39));
    auto images = rec.operationsOfKind(Kind::DrawImageAtPoint);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].points[0], (Point{6, 2.5f}));
    // Radius 6.5: the clip's corners have radius 7.
    auto arcs = rec.operationsOfKind(Kind::AddArcToPoint);
    ASSERT_FALSE(arcs.empty());
    // args[4] is the radius of the arc-to.
    EXPECT_FLOAT_EQ(arcs[0].args[4], 7);
}

TEST(BevelledPictureTest, GeometryOfOneIcon) {
    constexpr double pi = std::numbers::pi;
    const float a90 = float(pi / 2), a135 = float(pi * 3 / 4), a180 = float(pi),
                a270 = float(pi * 3 / 2), a315 = float(pi * 7 / 4), a360 = float(pi * 2);
    auto icon = Image::filled(38, 38, Color::black());
    RecordingContext rec;
    // One 38 x 38 icon at (4, 4.5) with a bevel radius of 6.5.
    AdNetOldSchoolSingleAdView::drawImage(rec, icon.get(), {4, 4.5f}, 6.5f);

    // The path-building and painting calls, in order, with their arguments.
    const std::vector<std::pair<Kind, std::vector<float>>> expected = {
        // Clip: radius 7, corners half a point inside: (4.5, 5) to (42.5, 43).
        {Kind::MoveToPoint, {4.5f, 12}},
        {Kind::AddArcToPoint, {4.5f, 43, 11.5f, 43, 7}},
        {Kind::AddArcToPoint, {42.5f, 43, 42.5f, 36, 7}},
        {Kind::AddArcToPoint, {42.5f, 5, 35.5f, 5, 7}},
        {Kind::AddArcToPoint, {4.5f, 5, 4.5f, 12, 7}},
        {Kind::Clip, {}},
        {Kind::DrawImageAtPoint, {4, 4.5f, 1}},
        // Bevel from (4.25, 4.75) to (42.75, 43.25), corner centres 6.5 inside.
        {Kind::MoveToPoint, {4.25f, 36.75f}},
        {Kind::AddArcToPoint, {4.25f, 4.75f, 10.75f, 4.75f, 6.5f}},
        {Kind::AddArc, {36.25f, 11.25f, 6.5f, a270, a315, 0}},
        {Kind::StrokePath, {}},
        {Kind::AddArc, {36.25f, 11.25f, 6.5f, a315, a360, 0}},
        {Kind::AddArcToPoint, {42.75f, 43.25f, 36.25f, 43.25f, 6.5f}},
        {Kind::AddArc, {10.75f, 36.75f, 6.5f, a90, a135, 0}},
        {Kind::StrokePath, {}},
        {Kind::AddArc, {10.75f, 36.75f, 6.5f, a135, a180, 0}},
        {Kind::StrokePath, {}},
    };
    // Only these kinds are kept, so the state changes between them do not enter the comparison.
    std::vector<std::pair<Kind, std::vector<float>>> actual;
    for (const auto& op : rec.operations()) {
        switch (op.kind) {
        case Kind::MoveToPoint:
        case Kind::AddArcToPoint:
        case Kind::AddArc:
        case Kind::Clip:
        case Kind::DrawImageAtPoint:
        case Kind::StrokePath:
            actual.emplace_back(op.kind, op.args);
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(rec.saveDepth(), 0);

    // The clip is restored before the bevel; dark left and top, light right and bottom.
    auto strokes = rec.operationsOfKind(Kind::StrokePath);
    ASSERT_EQ(strokes.size(), 3u);
    const Color dark = Color::white(0.4f, 1), light = Color::white(0.937f, 1);
    EXPECT_EQ(strokes[0].strokeColor, dark);
    EXPECT_EQ(strokes[1].strokeColor, light);
    EXPECT_EQ(strokes[2].strokeColor, dark);
    for (const auto& s : strokes) {
        EXPECT_FLOAT_EQ(s.lineWidth, 0.5f);
    }
    // The rounded corners: top-left from the dark arc-to, bottom-right from the light one.
    auto arcTos = rec.operationsOfKind(Kind::AddArcToPoint);
    // Four arc-to calls come from the clip and two from the bevel, so indices 4 and 5 are the
    // bevel's corners.
    ASSERT_EQ(arcTos.size(), 6u);
    ASSERT_TRUE(arcTos[4].tangentArc);
    // The dark top-left corner is centred 6.5 inside (4.25, 4.75): (10.75, 11.25).
    EXPECT_NEAR(arcTos[4].tangentArc->centre.x, 10.75f, 1e-4);
    EXPECT_NEAR(arcTos[4].tangentArc->centre.y, 11.25f, 1e-4);
    ASSERT_TRUE(arcTos[5].tangentArc);
    // The light bottom-right corner is centred 6.5 inside (42.75, 43.25): (36.25, 36.75).
    EXPECT_NEAR(arcTos[5].tangentArc->centre.x, 36.25f, 1e-4);
    EXPECT_NEAR(arcTos[5].tangentArc->centre.y, 36.75f, 1e-4);
}

TEST_F(ClassicBannerTest, TapReportsOneClickWithItsTouchRecords) {
    auto handler = std::make_shared<FakeClickHandler>();
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, "Tap me"), handler);
    draw(view); // first drawing at T0
    runTo(2.5);
    // The fractional point is rounded in the records to 152, 20.
    app->dispatchTouches(TouchPhase::Began, {onScreen({151.6f, 20.2f})});
    EXPECT_TRUE(view->isTouched());
    // While touched, the highlight view is the topmost subview.
    EXPECT_EQ(view->subviews().back(), view->highlightView());
    // No click is reported until the touch ends.
    EXPECT_TRUE(handler->clicks.empty());

    runTo(2.75);
    app->dispatchTouches(TouchPhase::Ended, {onScreen({151.6f, 20.2f})});
    EXPECT_FALSE(view->isTouched());
    ASSERT_EQ(handler->clicks.size(), 1u);
    EXPECT_EQ(handler->clicks[0].view.lock(), view);
    // Each record is "phase,x,y,seconds": 0 for began, 1 for ended, with the seconds since the
    // first render given to six decimals.
    const Value expected = Value::dictionary(
        {{"interactions",
          Value::array({Value::string("0,152,20,2.500000"), Value::string("1,152,20,2.750000")})}});
    EXPECT_EQ(handler->clicks[0].data, expected) << handler->clicks[0].data.description();
    EXPECT_TRUE(view->storedTouches().empty()) << "the next click starts a new history";
}

TEST_F(ClassicBannerTest, TouchLeavingTheBannerHighlightsOffAndKeepsItsRecords) {
    auto handler = std::make_shared<FakeClickHandler>();
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, "Tap me"), handler);
    // Not drawn yet: every time is 0.
    app->dispatchTouches(TouchPhase::Began, {onScreen({10, 10})});
    EXPECT_TRUE(view->isTouched());
    // y 60 is below the 48-point banner, so the highlight goes off.
    app->dispatchTouches(TouchPhase::Moved, {onScreen({10, 60})});
    EXPECT_FALSE(view->isTouched());
    // Moving back inside turns the highlight on again.
    app->dispatchTouches(TouchPhase::Moved, {onScreen({10, 40})});
    EXPECT_TRUE(view->isTouched());
    app->dispatchTouches(TouchPhase::Moved, {onScreen({320, 10})}); // the right edge is outside
    EXPECT_FALSE(view->isTouched());
    // Ending outside reports no click, but it still adds a record.
    app->dispatchTouches(TouchPhase::Ended, {onScreen({330, 10})});
    EXPECT_FALSE(view->isTouched());
    EXPECT_TRUE(handler->clicks.empty());
    EXPECT_EQ(view->storedTouches(),
              (std::vector<std::string>{"0,10,10,0.000000", "1,330,10,0.000000"}));

    // A cancelled touch records nothing more than its start.
    app->dispatchTouches(TouchPhase::Began, {onScreen({20, 20})});
    app->dispatchTouches(TouchPhase::Cancelled, {});
    EXPECT_FALSE(view->isTouched());
    // The start of the cancelled touch added one record; the cancel itself added none.
    EXPECT_EQ(view->storedTouches().size(), 3u);

    // A tap inside reports one click with the whole history: the three earlier records plus the
    // two from the tap.
    tap({5, 5});
    ASSERT_EQ(handler->clicks.size(), 1u);
    const Value records = handler->clicks[0].data["interactions"];
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].str(), "0,10,10,0.000000");
    EXPECT_EQ(records[1].str(), "1,330,10,0.000000");
    EXPECT_EQ(records[2].str(), "0,20,20,0.000000");
    EXPECT_EQ(records[3].str(), "0,5,5,0.000000");
    EXPECT_EQ(records[4].str(), "1,5,5,0.000000");
}

TEST_F(ClassicBannerTest, ClickPulsesTheActionIconAndIgnoresTapsUntilRestored) {
    auto handler = std::make_shared<FakeClickHandler>();
    handler->animate = true; // as the controller does
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, "Tap me"), handler);
    auto icon = view->clickAnimationView();
    tap({100, 20});
    ASSERT_EQ(handler->clicks.size(), 1u);
    // The click pulses the icon under the "AdNetPulseAnimation" key.
    EXPECT_NE(icon->layer()->animationForKey("AdNetPulseAnimation"), nullptr);

    // A second tap while the click is under way is ignored.
    tap({100, 20});
    EXPECT_EQ(handler->clicks.size(), 1u) << "taps during the click are not taken";

    // By 0.8 seconds a spinner has taken the icon's place, centred on it.
    runTo(0.8);
    auto spinner = view->spinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->center(), icon->center());
    // After restoring, the spinner is gone by 1.1 seconds and taps are taken again.
    view->restoreAdAfterClickAnimation();
    runTo(1.1);
    EXPECT_EQ(view->spinner(), nullptr);
    tap({100, 20});
    EXPECT_EQ(handler->clicks.size(), 2u);
}

TEST_F(ClassicBannerTest, DumpNamesTheClassAndTheAd) {
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, "Dump me"));
    const Value tree = view->describeTree();
    EXPECT_EQ(tree["class"].str(), "AdNetOldSchoolSingleAdView");
    // A classic ad dumps with medium 0.
    EXPECT_EQ(tree["medium"].intValue(), 0);
    EXPECT_EQ(tree["text"].str(), "Dump me");
    // The first subview is the action icon.
    EXPECT_EQ(tree["subviews"][0]["class"].str(), "ImageView");
}

// Real pixels: the colours land where the layout puts them. Set ZINDLE_BANNER_PNG to a path
// to look at the picture.
TEST_F(ClassicBannerTest, DrawsRealPixels) {
    auto view = showBanner(readyAd(AdNetAd::ClassicAd, "Your fortune, one shake away"));
    // A 320 x 48 raster at scale 1, so a pixel is a point.
    CairoContext ctx({320, 48}, 1);
    view->renderInContext(ctx);
    auto image = ctx.image();
    ASSERT_NE(image, nullptr);
    if (const char* path = std::getenv("ZINDLE_BANNER_PNG")) {
        image->writePNG(path);
    }
    // Each channel may differ by up to 0.02.
    auto near = [](Color a, Color b) {
        return std::fabs(a.r - b.r) < 0.02f && std::fabs(a.g - b.g) < 0.02f &&
               std::fabs(a.b - b.b) < 0.02f && std::fabs(a.a - b.a) < 0.02f;
    };
    const Color base = Color::rgba(0.443f, 0.514f, 0.631f);
    // The shine's first stop is the base colour at half alpha over white, so at the top the result
    // is halfway between white and the base.
    const Color tint = Color::rgba((1 + base.r) / 2, (1 + base.g) / 2, (1 + base.b) / 2);
    EXPECT_TRUE(near(image->pixelAt(300, 1), tint)) << "light tint at the top";
    EXPECT_TRUE(near(image->pixelAt(300, 46), base)) << "base colour below the shine";
    // Inside the icon, in the colour of the fixture's icon picture.
    EXPECT_TRUE(near(image->pixelAt(23, 24), Color::rgba(0.9f, 0.5f, 0.1f))) << "icon";
    EXPECT_TRUE(near(image->pixelAt(305, 24), Color::rgba(0.1f, 0.6f, 0.2f))) << "action icon";
    // The corner pixel lies outside the clip's rounded corner, so the icon colour does not reach
    // it.
    EXPECT_FALSE(near(image->pixelAt(5, 5), Color::rgba(0.9f, 0.5f, 0.1f)))
        << "the icon's corner is rounded off";
    int white = 0;
    // Counts near-white pixels across the text area, from x 51 up to 285.
    for (int y = 0; y < 48; ++y) {
        for (int x = 51; x < 286; ++x) {
            white += near(image->pixelAt(x, y), Color::whiteColor());
        }
    }
    EXPECT_GT(white, 50) << "white text in the text area";
}

} // namespace
} // namespace zindle::test
