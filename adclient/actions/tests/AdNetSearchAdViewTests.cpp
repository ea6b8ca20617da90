/*
 * Tests the banner view that shows search ads. It checks the static helpers that place the
 * attribution label and the search bar, and the single composed picture the view shows in place of
 * subviews. It also checks the one-time stamp of the first render with its impression, and the tap
 * that opens the search screen without reporting a click. Tests that need a live banner go through
 * SearchFixture: queueAnswer supplies the ad server's answer, showBanner puts the banner on
 * screen, and searchView reaches the view through the controller.
 */
#include "adclient/actions/AdNetSearchAdView.h"

#include "adclient/actions/AdNetSearchViewController.h"
#include "adclient/actions/tests/SearchFixture.h"
#include "adclient/core/AdNetAd.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

class AdNetSearchAdViewTest : public test::SearchFixture {
protected:
    // Null when the controller currently shows any other kind of ad view, since the dynamic cast
    // then fails; callers assert on it before use.
    std::shared_ptr<AdNetSearchAdView> searchView() {
        return std::dynamic_pointer_cast<AdNetSearchAdView>(controller()->currentAdView());
    }
};

TEST_F(AdNetSearchAdViewTest, AttributionEndsFourPointsFromTheEdgeAndTheBarEndsWhereItBegins) {
    const Rect b(0, 0, 320, 48);
    const auto font =
        Font::fontWithName(AdNetSearchAdView::kLabelFontName, AdNetSearchAdView::kLabelFontSize);
    ASSERT_TRUE(font);
    // The text is measured inside a 40 by 48 box, so "Ads by AdNet" has to wrap; a height above 12
    // points shows it took more than one line.
    const Size label = TextLayout::sizeConstrained("Ads by AdNet", *font, Size{40, 48});
    EXPECT_LE(label.width, 40) << "the attribution wraps within 40 points";
    EXPECT_GT(label.height, 12) << "in two lines";

    // The label's right edge lands at 320 - 4 = 316 and it is centred vertically in the 48-point
    // bounds. Its frame is 2.2 times the measured text height, compared as a float because the
    // product is computed in double.
    const Rect labelFrame = AdNetSearchAdView::labelRect(b, label);
    EXPECT_FLOAT_EQ(labelFrame.x() + labelFrame.width(), 316);
    EXPECT_FLOAT_EQ(labelFrame.y(), (48 - label.height) * 0.5f);
    EXPECT_FLOAT_EQ(labelFrame.height(), static_cast<float>(label.height * 2.2));

    const auto tile = Image::filled(30, 30, Color::black());
    // The tile rectangle for a 30-point tile is derived from the image and the bounds, and the bar
    // is then placed between that rectangle and the label.
    const Rect tileRect = AdNetOldSchoolSingleAdView::rectForTileImage(tile.get(), b);
    const Rect bar = AdNetSearchAdView::searchBarRect(b, tileRect, label);
    // The bar begins 31 points past x 6, where the tile rectangle starts, and runs up to the label
    // with no gap, over the full 48-point height.
    EXPECT_FLOAT_EQ(bar.x(), 6 + 31);
    EXPECT_FLOAT_EQ(bar.x() + bar.width(), labelFrame.x());
    EXPECT_EQ(bar.y(), 0);
    EXPECT_EQ(bar.height(), 48);
}

TEST_F(AdNetSearchAdViewTest, SearchAdShowsItsComposedPictureWithoutActionIcon) {
    // suggestionMember adds the member that gives the ad a suggestion URL; searchAnswer alone
    // leaves it out.
    queueAnswer(searchAnswer("s1", suggestionMember()));
    showBanner();
    auto view = searchView();
    ASSERT_TRUE(view) << "a search ad gets the search banner";
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 48));
    ASSERT_TRUE(view->searchAdImage());
    ASSERT_TRUE(view->searchAdImage()->image());
    EXPECT_EQ(view->searchAdImage()->image()->size(), Size(320, 48));
    // The tile sits at x 6 over the bar's background; the field is white further right.
    const auto picture = view->searchAdImage()->image();
    // x 6 + 15 is the middle of a 30-point tile placed at x 6, and y 24 is the middle row of 48.
    // The tolerance of 0.02 allows for compositing.
    const Color tilePixel = picture->pixelAt(6 + 15, 24);
    EXPECT_NEAR(tilePixel.r, 0.9f, 0.02f) << "the tile in its tile rectangle";
    EXPECT_NEAR(tilePixel.g, 0.5f, 0.02f);
    EXPECT_NEAR(tilePixel.b, 0.1f, 0.02f);
    EXPECT_TRUE(view->subviews().empty()) << "no action icon";
    EXPECT_FALSE(view->clickAnimationView());
    // An action icon can be set, but the search view adds no subview for it.
    view->setActionIcon(Image::filled(20, 20, Color::black()));
    EXPECT_TRUE(view->subviews().empty()) << "setting an action icon shows nothing";
}

TEST_F(AdNetSearchAdViewTest, FirstDrawStampsTheRenderTimeOnceAndCountsTheImpression) {
    queueAnswer(searchAnswer("s1", suggestionMember()));
    showBanner();
    auto view = searchView();
    ASSERT_TRUE(view);
    // Nothing is stamped before the first draw.
    EXPECT_FALSE(view->dateOfFirstRender());

    RecordingContext first;
    view->drawRect(first, view->bounds());
    ASSERT_TRUE(view->dateOfFirstRender());
    const Date stamp = *view->dateOfFirstRender();
    // The whole banner is drawn as one image; the label text is part of the picture and is not
    // drawn on its own.
    EXPECT_EQ(first.count(RecordedOperation::Kind::DrawImageInRect), 1u)
        << "drawing shows the composed picture only";
    EXPECT_EQ(first.count(RecordedOperation::Kind::DrawTextInRect), 0u);

    // Time moves on, so a second stamp would differ from the first if drawing took one again.
    advance(5);
    RecordingContext second;
    view->drawRect(second, view->bounds());
    EXPECT_EQ(view->dateOfFirstRender()->timeIntervalSince1970(), stamp.timeIntervalSince1970());
    settle();
    // Two draws still send a single impression, counted by the fixture in pixels.
    EXPECT_EQ(pixels, 1) << "the impression is sent once";
}

TEST_F(AdNetSearchAdViewTest, TapOpensTheSearchScreenWithThePlaceholderAndReportsNoClick) {
    struct Case {
        std::string extra;
        std::optional<std::string> placeholder;
        std::optional<std::string> help;
    };
    // In the first case, members 21 and 22 give the placeholder and the help URL. In the second,
    // the placeholder falls back to "Search for answers" and there is no help URL.
    const std::vector<Case> cases{
        {R"(,"21":"Ask the archive","22":"http://127.0.0.1:1/help")", "Ask the archive",
         "http://127.0.0.1:1/help"},
        {"", "Search for answers", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        // Each case gets a fresh banner, so the previous case's banner is taken off screen first.
        if (banner) {
            banner->removeFromSuperview();
        }
        queueAnswer(searchAnswer("s1", c.extra));
        showBanner();
        // Point (240, 296) lies inside the banner as the fixture places it on the 480 by 320
        // screen.
        app->tap(Point{240, 296});
        auto search = controller()->searchController();
        ASSERT_TRUE(search);
        EXPECT_EQ(search->placeholderText(), c.placeholder);
        EXPECT_EQ(search->webpageURL(), c.help);
        EXPECT_EQ(search->searchBarHeight(), 48);
        EXPECT_EQ(search->tileImage(), controller()->currentlyDisplayedAd()->userImage());
        EXPECT_EQ(search->originalAd(), controller()->currentlyDisplayedAd());
        EXPECT_EQ(search->originalAdView(), banner);
        EXPECT_TRUE(searchView()->storedTouches().empty())
            << "touches no click reports are not kept";
        // Time passes so that any delayed click report would have arrived before the check.
        advance(2);
        EXPECT_TRUE(receivedClicks().empty()) << "opening the search screen is no click";
        EXPECT_NE(controller()->currentlyDisplayedAd()->state(), AdNetAd::Clicking);
        // The screen is given back so the next case starts from the plain app window.
        search->relinquishScreen();
        advance(2);
    }
}

} // namespace
} // namespace zindle
