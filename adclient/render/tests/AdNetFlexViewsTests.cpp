/*
 * Tests the views a flex ad builds from a JSON "v" array: which descriptions yield a view, how
 * shared keys and the keys of each kind (label, image, gradient, paged view) are read, and what
 * some of those views draw. Each test builds a fresh flex ad through the fixture's build helper,
 * hands it named asset bytes, then inspects the returned views or replays drawRect into a
 * RecordingContext and checks the recorded operations. Default colours come from the fixture's app
 * delegate, and one test shows they stay fixed across later flex ads until reset.
 */
#include "adclient/render/AdNetGradientView.h"
#include "adclient/render/AdNetImageView.h"
#include "adclient/render/AdNetLabelView.h"
#include "adclient/render/AdNetPagingScrollView.h"
#include "adclient/render/AdNetPlainView.h"
#include "adclient/render/tests/FlexFixture.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zindle::test {
namespace {

using Kind = RecordedOperation::Kind;

// Fixture that turns a JSON array of view descriptions into views, keeping the flex ad that built
// them so tests can reach its container view afterwards.
class FlexViewsTest : public FlexFixture {
protected:
    // The views of a "v" array built by a flex ad with the given assets.
    std::vector<std::shared_ptr<View>>
    build(std::string_view views, std::map<std::string, std::vector<uint8_t>> assets = {}) {
        // Every call replaces flexAd with a new ad built from an empty description, so flexAd
        // always refers to the views of the most recent build.
        flexAd = makeFlexAd(json("{}"));
        // Assets are set before the array is read, because image descriptions resolve their "$"
        // name against them while the views are built.
        flexAd->setAssets(std::move(assets));
        return flexAd->viewsFromArray(json(views));
    }
    // dynamic_pointer_cast yields null when the view is of another class, so ASSERT_TRUE on the
    // result checks the kind of view that was built.
    template <class T> static std::shared_ptr<T> as(const std::shared_ptr<View>& view) {
        return std::dynamic_pointer_cast<T>(view);
    }

    std::shared_ptr<AdNetFlexAd> flexAd;
};

// Only descriptions that are objects with a known string "t", and whose required inputs resolve,
// produce a view; the rest are dropped without leaving a gap in the result.
TEST_F(FlexViewsTest, DescriptionsThatYieldNoViewAreSkipped) {
    // Survivors are the bare {"t": "l"} and the framed "P". Kinds are case-sensitive ("L" is
    // unknown), an object without "t" or with a number for it is skipped, and so are the image
    // whose asset is absent and the paged view here.
    auto views = build(R"([
        "a string", 5, null, [1, 2],
        {"f": [0, 0, 10, 10]},
        {"t": 7},
        {"t": "l"},
        {"t": "zz", "f": [1, 2, 3, 4]},
        {"t": "L"},
        {"t": "i", "$": "nothing"},
        {"t": "p", "pr": "v"},
        {"t": "P", "f": [0, 0, 10, 10]}
    ])");
    ASSERT_EQ(views.size(), 2u);
    auto label = as<AdNetLabelView>(views[0]);
    ASSERT_TRUE(label);
    // With no "f" the label keeps the zero rect, and with no "x" its text is empty.
    EXPECT_EQ(label->frame(), Rect());
    EXPECT_EQ(label->text(), "");
    auto plain = as<AdNetPlainView>(views[1]);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->frame(), Rect(0, 0, 10, 10));
    // Neither is placed anywhere: the caller adds them.
    EXPECT_FALSE(label->superview());
    EXPECT_FALSE(plain->superview());
}

// Frame, background colour, tag and animation are read in the same way whatever the view's kind.
TEST_F(FlexViewsTest, SharedKeysApplyToEveryKind) {
    // First entry: a four-number "bgc" is r, g, b, a, and an "a" array becomes a group. Second
    // entry: a colour name, a numeric tag and a non-array "a" are all unreadable. Third entry: an
    // "a" array whose only entry cannot be built.
    auto views = build(R"([
        {"t": "P", "f": [1, 2, 30, 40], "bgc": [0, 1, 0, 0.5], "ut": "box",
         "a": [{"t": "B", "kp": "opacity", "vt": "F"}]},
        {"t": "l", "bgc": "green", "ut": 12, "a": {"t": "B"}},
        {"t": "bg", "ut": "shine", "a": [{"t": "nothing"}]}
    ])");
    ASSERT_EQ(views.size(), 3u);
    auto plain = as<AdNetPlainView>(views[0]);
    EXPECT_EQ(plain->frame(), Rect(1, 2, 30, 40));
    EXPECT_EQ(plain->backgroundColor(), Color::rgba(0, 1, 0, 0.5f));
    EXPECT_EQ(plain->uiTag(), std::optional<std::string>("box"));
    // Even a one-element "a" array is wrapped in an AnimationGroup.
    EXPECT_TRUE(std::dynamic_pointer_cast<AnimationGroup>(plain->animation()));

    // Unreadable values: clear, no tag, no animation.
    auto label = as<AdNetLabelView>(views[1]);
    EXPECT_EQ(label->backgroundColor(), Color::clear());
    EXPECT_EQ(label->uiTag(), std::nullopt);
    EXPECT_FALSE(label->animation());

    auto gradient = as<AdNetGradientView>(views[2]);
    EXPECT_EQ(gradient->uiTag(), std::optional<std::string>("shine"));
    EXPECT_FALSE(gradient->animation()); // no buildable animation: no group
}

// The container's click animation view is taken from the view descriptions carrying "cav".
TEST_F(FlexViewsTest, TheLastViewWithCavBecomesTheClickAnimationView) {
    // The image's asset bytes do not decode, so only the plain view and the label are built.
    auto views = build(R"([
        {"t": "P", "cav": true},
        {"t": "l", "cav": false},
        {"t": "i", "$": "broken", "cav": 1}
    ])",
                       {{"broken", {'n', 'o', 'p', 'e'}}});
    // Each later view with the key replaces the earlier choice, so the label displaces the plain
    // view before it.
    ASSERT_EQ(views.size(), 2u);
    // A "cav" even of false counts; the image that decoded to nothing has no say.
    EXPECT_EQ(flexAd->containerView()->clickAnimationView(), views[1]);
}

TEST_F(FlexViewsTest, LabelTextFontAndSizing) {
    // The first label sets every key. "afstfw" 0 turns off fitting to width, and a numeric string
    // in "mfs" is read as a number. The second label has text that is not a string and an unknown
    // face. The last two try out extreme line counts.
    auto views = build(R"([
        {"t": "l", "x": "Hello", "fs": 20, "fn": "Georgia", "afstfw": 0, "mfs": "11", "nol": 3},
        {"t": "l", "x": ["not", "text"], "fn": "No Such Face At All", "fs": "17.5"},
        {"t": "l", "nol": 1e30},
        {"t": "l", "nol": -4}
    ])");
    ASSERT_EQ(views.size(), 4u);
    auto styled = as<AdNetLabelView>(views[0]);
    EXPECT_EQ(styled->text(), "Hello");
    ASSERT_TRUE(styled->font());
    EXPECT_EQ(styled->font()->fontName(), "Georgia");
    EXPECT_FLOAT_EQ(styled->font()->pointSize(), 20);
    EXPECT_FALSE(styled->adjustsFontSizeToFitWidth());
    EXPECT_FLOAT_EQ(styled->minimumFontSize(), 11);
    EXPECT_EQ(styled->numberOfLines(), 3);
    // No key asks for touches, yet labels built this way accept them.
    EXPECT_TRUE(styled->isUserInteractionEnabled());

    // A face that does not exist gives the system font of the size asked for.
    auto fallback = as<AdNetLabelView>(views[1]);
    EXPECT_EQ(fallback->text(), "");
    ASSERT_TRUE(fallback->font());
    EXPECT_EQ(fallback->font()->fontName(), Font::systemFontOfSize(17.5f)->fontName());
    EXPECT_FLOAT_EQ(fallback->font()->pointSize(), 17.5f);
    // Without "afstfw", "mfs" and "nol" the defaults are fitting to width, an 8-point minimum and
    // one line.
    EXPECT_TRUE(fallback->adjustsFontSizeToFitWidth());
    EXPECT_FLOAT_EQ(fallback->minimumFontSize(), 8);
    EXPECT_EQ(fallback->numberOfLines(), 1);
    // With no "fs" at all the point size is the system font size.
    EXPECT_FLOAT_EQ(as<AdNetLabelView>(views[2])->font()->pointSize(), Font::systemFontSize());

    // Line counts beyond any integer saturate; negative ones mean as many as needed.
    EXPECT_EQ(as<AdNetLabelView>(views[2])->numberOfLines(), std::numeric_limits<int>::max());
    EXPECT_EQ(as<AdNetLabelView>(views[3])->numberOfLines(), 0);
}

TEST_F(FlexViewsTest, LabelColourComesFromFcoThenFc) {
    // Primary and secondary are set to distinct colours so that each case shows which of the two
    // was chosen.
    appDelegate->primary = Color::rgba(0.1f, 0.2f, 0.3f);
    appDelegate->secondary = Color::rgba(0.7f, 0.6f, 0.5f);
    struct Case {
        const char* description;
        Color expected;
    };
    // A readable four-number "fco" wins outright. "fc" 1, as a number or a numeric string, picks
    // the secondary colour. "fc" 2, or no key, gives the primary. A three-number "fco" is
    // unreadable and falls through to "fc".
    const Case cases[] = {
        {R"({"t": "l", "fco": [1, 0, 0, 1], "fc": 1})", Color::rgba(1, 0, 0, 1)},
        {R"({"t": "l", "fc": 1})", Color::rgba(0.7f, 0.6f, 0.5f)},
        {R"({"t": "l", "fc": "1"})", Color::rgba(0.7f, 0.6f, 0.5f)},
        {R"({"t": "l", "fc": 2})", Color::rgba(0.1f, 0.2f, 0.3f)},
        {R"({"t": "l"})", Color::rgba(0.1f, 0.2f, 0.3f)},
        {R"({"t": "l", "fco": [1, 0, 0], "fc": 1})", Color::rgba(0.7f, 0.6f, 0.5f)},
    };
    for (const auto& c : cases) {
        // Each case gets its own one-element array and its own flex ad.
        auto views = build(std::string("[") + c.description + "]");
        ASSERT_EQ(views.size(), 1u) << c.description;
        EXPECT_EQ(as<AdNetLabelView>(views[0])->textColor(), c.expected) << c.description;
    }
}

TEST_F(FlexViewsTest, DefaultColoursComeFromTheAppOnceAndAnEmptyAnswerIsTheDefault) {
    // Implemented but answering nothing: the default, never a missing colour.
    appDelegate->primary = std::nullopt;
    appDelegate->secondary = Color::rgba(0, 0, 1);
    appDelegate->background = std::nullopt;
    // This is the first flex ad since the defaults were reset, so it is the one that asks the
    // delegate.
    auto first = makeFlexAd(json("{}"));
    EXPECT_EQ(first->primaryTextColor(), Color::whiteColor());
    EXPECT_EQ(first->secondaryTextColor(), Color::rgba(0, 0, 1));
    EXPECT_EQ(first->adBackgroundColor(), Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));

    // Later flex ads, even of another app delegate, get the same colours.
    auto other = std::make_shared<ColorAppDelegate>();
    other->primary = Color::rgba(1, 0, 0);
    other->secondary = Color::rgba(1, 0, 0);
    other->background = Color::rgba(1, 0, 0);
    auto second = AdNetFlexAd::create(json("{}"), flexDelegate, other, Rect(0, 0, 320, 48));
    EXPECT_EQ(second->primaryTextColor(), Color::whiteColor());
    EXPECT_EQ(second->secondaryTextColor(), Color::rgba(0, 0, 1));
    EXPECT_EQ(second->adBackgroundColor(), Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));

    // Nothing implemented, and no app at all: the defaults.
    AdNetFlexAd::resetDefaultColorsForTesting();
    auto orphan = AdNetFlexAd::create(json("{}"), flexDelegate, {}, Rect(0, 0, 320, 48));
    EXPECT_EQ(orphan->secondaryTextColor(), Color::whiteColor());
    // A fresh ColorAppDelegate with no colour set gives the default background too.
    AdNetFlexAd::resetDefaultColorsForTesting();
    auto plain = AdNetFlexAd::create(json("{}"), flexDelegate, std::make_shared<ColorAppDelegate>(),
                                     Rect(0, 0, 320, 48));
    EXPECT_EQ(plain->adBackgroundColor(), Color::rgba(0.443f, 0.514f, 0.631f, 1.0f));
}

TEST_F(FlexViewsTest, ImagesNeedADecodableAsset) {
    // Only "logo" decodes. A missing asset, bytes that are not an image, the oversized header, a
    // "$" that is not a string and no "$" at all each yield no view.
    auto views =
        build(R"([
        {"t": "i", "$": "logo", "f": [0, 0, 40, 40]},
        {"t": "i", "$": "logo", "b": "yes", "bw": 2, "br": "3", "bcmp": 0.25,
         "bdc": [0, 0, 0, 1], "blc": [1, 1, 1]},
        {"t": "i", "$": "missing"},
        {"t": "i", "$": "garbage"},
        {"t": "i", "$": "huge"},
        {"t": "i", "$": 5},
        {"t": "i"}
    ])",
              {{"logo", png(8, 6)}, {"garbage", {1, 2, 3}}, {"huge", oversizedPngHeader()}});
    ASSERT_EQ(views.size(), 2u);
    auto plain = as<AdNetImageView>(views[0]);
    ASSERT_TRUE(plain && plain->image());
    EXPECT_EQ(plain->image()->size(), (Size{8, 6}));
    // Without "b" the image is not bevelled, and its background stays clear.
    EXPECT_FALSE(plain->isBeveled());
    EXPECT_EQ(plain->backgroundColor(), Color::clear());

    auto bevelled = as<AdNetImageView>(views[1]);
    // "b" as the string "yes" turns the bevel on; "br" as a numeric string is read as a number.
    EXPECT_TRUE(bevelled->isBeveled());
    EXPECT_FLOAT_EQ(bevelled->bevelWidth(), 2);
    EXPECT_FLOAT_EQ(bevelled->bevelRadius(), 3);
    EXPECT_FLOAT_EQ(bevelled->bevelCornerMeetingPoint(), 0.25f);
    EXPECT_EQ(bevelled->bevelDarkColor(), Color::black());
    // An unreadable colour is the default.
    EXPECT_EQ(bevelled->bevelLightColor(), Color::white(0.937f, 1.0f));
    // Both views share one decoded picture.
    EXPECT_EQ(plain->image(), bevelled->image());
}

// Bevel keys are ignored unless "b" turns the bevel on.
TEST_F(FlexViewsTest, BevelKeysAreReadOnlyForABevelledImage) {
    auto views = build(R"([{"t": "i", "$": "logo", "bw": 9, "br": 9, "bdc": [1, 0, 0, 1]}])",
                       {{"logo", png(4, 4)}});
    auto image = as<AdNetImageView>(views.at(0));
    // The 9s asked for are ignored: the width stays half a point, the radius 6.5 and the dark
    // colour 0.4 grey.
    EXPECT_FLOAT_EQ(image->bevelWidth(), 0.5f);
    EXPECT_FLOAT_EQ(image->bevelRadius(), 6.5f);
    EXPECT_EQ(image->bevelDarkColor(), Color::white(0.4f, 1.0f));
}

TEST_F(FlexViewsTest, APlainImageIsDrawnUprightIntoItsBounds) {
    auto views = build(R"([{"t": "i", "$": "logo", "f": [5, 5, 30, 20]}])", {{"logo", png(8, 6)}});
    RecordingContext rec;
    // Drawing uses the view's own bounds, so the picture lands at (0, 0, 30, 20), not at the frame
    // origin (5, 5).
    views.at(0)->drawRect(rec, views.at(0)->bounds());
    auto draws = rec.operationsOfKind(Kind::DrawImageRaw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rect, Rect(0, 0, 30, 20));
    // Flipped around the bounds: y' = 20 - y.
    EXPECT_FLOAT_EQ(draws[0].ctm.d, -1);
    EXPECT_FLOAT_EQ(draws[0].ctm.ty, 20);
    // A depth of zero means every save during drawing was matched by a restore.
    EXPECT_EQ(rec.saveDepth(), 0);
}

TEST_F(FlexViewsTest, ABevelledImageWithTheDefaultsIsTheClassicIconBevel) {
    // A 38 x 38 picture in a 40 x 40 frame, with "b" set and every other bevel key left at its
    // default.
    auto views =
        build(R"([{"t": "i", "$": "logo", "f": [0, 0, 40, 40], "b": 1}])", {{"logo", png(38, 38)}});
    RecordingContext rec;
    views.at(0)->drawRect(rec, views.at(0)->bounds());

    // Clip: the rounded rectangle from (0.5, 0.5) to (39.5, 39.5) with corner radius 7.
    auto clips = rec.operationsOfKind(Kind::Clip);
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_EQ(clips[0].path.size(), 9u); // move-to, then a line and an arc per corner
    // The clip starts on the left edge, 7 below the inset top: 0.5 + 7 = 7.5.
    EXPECT_EQ(clips[0].path[0].point, (Point{0.5f, 7.5f}));
    std::vector<float> radii;
    float minX = 1e9f, maxX = -1e9f;
    // Collects the arc radii and the horizontal extent of the clip, so that all four corners and
    // the half-point inset can be checked at once.
    for (const auto& element : clips[0].path) {
        if (element.kind == PathElement::Kind::Arc) {
            radii.push_back(element.radius);
        }
        minX = std::fmin(minX, element.point.x);
        maxX = std::fmax(maxX, element.point.x);
    }
    EXPECT_EQ(radii, std::vector<float>(4, 7.0f));
    EXPECT_FLOAT_EQ(minX, 0.5f);
    EXPECT_FLOAT_EQ(maxX, 39.5f);

    // The picture fills the inner area.
    auto draws = rec.operationsOfKind(Kind::DrawImageRaw);
    ASSERT_EQ(draws.size(), 1u);
    // The picture is stretched to the bounds inset by half a point on each side: 40 - 2 x 0.5 =
    // 39.
    EXPECT_EQ(draws[0].rect, Rect(0.5f, 0.5f, 39, 39));

    // Three strokes: dark, light, dark, half a point wide; the corner arcs split at the middle.
    auto strokes = rec.operationsOfKind(Kind::StrokePath);
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0].strokeColor, Color::white(0.4f, 1.0f));
    EXPECT_EQ(strokes[1].strokeColor, Color::white(0.937f, 1.0f));
    EXPECT_EQ(strokes[2].strokeColor, Color::white(0.4f, 1.0f));
    EXPECT_FLOAT_EQ(strokes[0].lineWidth, 0.5f);
    const auto pi = static_cast<float>(std::numbers::pi);
    // Two corners are each split into two arcs at their midpoint, giving four AddArc calls.
    auto arcs = rec.operationsOfKind(Kind::AddArc);
    ASSERT_EQ(arcs.size(), 4u);
    // Top-right corner from 3/2 pi to 7/4 pi, centred at (39.75 - 6.5, 0.25 + 6.5).
    EXPECT_FLOAT_EQ(arcs[0].args[0], 33.25f);
    EXPECT_FLOAT_EQ(arcs[0].args[1], 6.75f);
    EXPECT_FLOAT_EQ(arcs[0].args[3], 1.5f * pi);
    EXPECT_FLOAT_EQ(arcs[0].args[4], 1.75f * pi);
    // arcs[3] is the second half of the bottom-left corner, from 3/4 pi to pi.
    EXPECT_FLOAT_EQ(arcs[3].args[3], 0.75f * pi);
    EXPECT_FLOAT_EQ(arcs[3].args[4], pi);
    EXPECT_EQ(rec.saveDepth(), 0);
}

TEST_F(FlexViewsTest, GradientAlphaAndEndPointShareOneKey) {
    // The first view brings its own "bc", so only the second view takes this background colour.
    appDelegate->background = Color::rgba(0.2f, 0.3f, 0.4f);
    auto views = build(R"([
        {"t": "bg", "f": [0, 0, 320, 50], "ia": 0.2, "bc": [1, 0, 0, 1]},
        {"t": "bg", "f": [0, 0, 320, 48]}
    ])");
    ASSERT_EQ(views.size(), 2u);
    auto given = as<AdNetGradientView>(views[0]);
    EXPECT_FLOAT_EQ(given->initialAlpha(), 0.2f);
    // "ia" sets both the starting alpha and the fraction of the height where the gradient ends.
    EXPECT_FLOAT_EQ(given->endPointY(), 0.2f);
    EXPECT_EQ(given->baseGradientColor(), Color::rgba(1, 0, 0, 1));
    EXPECT_TRUE(given->isOpaque());
    RecordingContext rec;
    given->drawRect(rec, given->bounds());
    auto gradients = rec.operationsOfKind(Kind::DrawLinearGradient);
    ASSERT_EQ(gradients.size(), 1u);
    // The gradient runs from the base colour at alpha "ia" to the opaque base colour.
    EXPECT_EQ(gradients[0].colors[0], Color::rgba(1, 0, 0, 0.2f));
    EXPECT_EQ(gradients[0].colors[1], Color::rgba(1, 0, 0, 1));
    EXPECT_EQ(gradients[0].points[0], (Point{160, 0}));
    // It runs down the horizontal centre, 320 / 2 = 160, and ends at 0.2 x 50 = 10.
    EXPECT_EQ(gradients[0].points[1], (Point{160, 10}));

    // Without keys it is the classic shine in the app's background colour.
    auto shine = as<AdNetGradientView>(views[1]);
    EXPECT_FLOAT_EQ(shine->initialAlpha(), 0.5f);
    // 0.4375 x 48 = 21, the end point checked below.
    EXPECT_FLOAT_EQ(shine->endPointY(), 0.4375f);
    EXPECT_EQ(shine->baseGradientColor(), Color::rgba(0.2f, 0.3f, 0.4f));
    RecordingContext classic;
    shine->drawRect(classic, shine->bounds());
    auto fills = classic.operationsOfKind(Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, Rect(0, 0, 320, 48));
    // The classic shine paints the whole view white first, so the half-alpha start of the gradient
    // is laid over white.
    EXPECT_EQ(fills[0].fillColor, Color::whiteColor());
    EXPECT_EQ(classic.operationsOfKind(Kind::DrawLinearGradient)[0].points[1], (Point{160, 21}));
}

TEST_F(FlexViewsTest, PageViewsKeepTheirPlaceWithinTheirPage) {
    // Four page entries: one is not an object and one has a "v" that is not an array. Both still
    // count as pages but add no views. "ip" chooses the initial page.
    auto views = build(R"([{"t": "p", "f": [0, 0, 300, 48], "pr": 7, "ip": 1, "p": [
        {"v": [{"t": "P", "f": [10, 1, 5, 5]}]},
        "not a page",
        {"v": [{"t": "P", "f": [10, 2, 5, 5]}, {"t": "l", "f": [20, 3, 5, 5]}]},
        {"v": "no views"}
    ]}])");
    ASSERT_EQ(views.size(), 1u);
    auto pages = as<AdNetPagingScrollView>(views[0]);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->numberOfPages(), 4);
    EXPECT_EQ(pages->initialPage(), 1);
    // The content is one frame width per page: 4 x 300 = 1200.
    EXPECT_EQ(pages->scrollView()->contentSize(), (Size{1200, 48}));
    const auto& content = pages->touchForwardingView()->subviews();
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]->frame(), Rect(10, 1, 5, 5));
    // Views of page index 2 are moved by 2 x 300 = 600 (10 becomes 610, 20 becomes 620), while
    // page 0 keeps its x.
    EXPECT_EQ(content[1]->frame(), Rect(610, 2, 5, 5));
    EXPECT_EQ(content[2]->frame(), Rect(620, 3, 5, 5));
    // Touches on the page content are forwarded to the flex ad's container view.
    EXPECT_EQ(pages->touchForwardingView()->delegate(),
              std::static_pointer_cast<Responder>(flexAd->containerView()));
    // The paged view carries the tag "scroll" even though its description has no "ut".
    EXPECT_EQ(pages->uiTag(), std::optional<std::string>("scroll"));
}

TEST_F(FlexViewsTest, PagesNestOnlySoDeep) {
    // Six paged views, each the only view of the one page of the one before.
    std::string markup = R"({"t": "P", "ut": "innermost"})";
    // Each pass wraps the markup as the only view of the only page of a new paged view, giving six
    // levels.
    for (int i = 0; i < 6; ++i) {
        markup = R"({"t": "p", "f": [0, 0, 100, 40], "p": [{"v": [)" + markup + "]}]}";
    }
    auto views = build("[" + markup + "]");
    ASSERT_EQ(views.size(), 1u);
    int depth = 0;
    auto pages = as<AdNetPagingScrollView>(views[0]);
    // Walks down through the first subview at each level and counts levels until a view is not
    // paged or a page is empty.
    while (pages) {
        ++depth;
        const auto& content = pages->touchForwardingView()->subviews();
        pages = content.empty() ? nullptr : as<AdNetPagingScrollView>(content[0]);
    }
    // Building keeps no more levels of paged views than the limit allows.
    EXPECT_EQ(depth, AdNetFlexViewBuilder::kMaximumPageNesting);
}

TEST_F(FlexViewsTest, AZeroWidthPagedViewScrollsWithoutDividingByZero) {
    auto views = build(R"([{"t": "p", "f": [0, 0, 0, 48], "p": [{"v": []}, {"v": []}]},
                           {"t": "p", "f": [0, 0, 100, 48], "ip": 1e300, "p": [{}, {}, {}]}])");
    ASSERT_EQ(views.size(), 2u);
    auto empty = as<AdNetPagingScrollView>(views[0]);
    empty->viewDidAppear();
    empty->scrollView()->setContentOffset({50, 0});
    // With a width of zero the page computation gives 0 instead of dividing by the width.
    EXPECT_EQ(empty->pageForContentOffset(), 0);
    // Scrolling the zero-width view stored no scroll.
    EXPECT_TRUE(empty->storedScrolls().empty());

    // A huge initial page shows the last page.
    auto far = as<AdNetPagingScrollView>(views[1]);
    far->viewDidAppear();
    // The last of three pages 100 wide starts at 2 x 100 = 200.
    EXPECT_EQ(far->scrollView()->contentOffset(), (Point{200, 0}));
    EXPECT_EQ(far->pageControl()->currentPage(), 2);
}

} // namespace
} // namespace zindle::test
