/*
 * Tests AdNetSearchBar, a view that wraps a platform search bar beside an optional tile picture.
 * create lays out the tile image view and the inner bar from the frame and the tile's size. The
 * wrapper passes placeholder, text, cancel button, delegate and first-responder calls through to
 * the inner bar. Listener records the text changes the delegate is told of.
 */
#include "adclient/actions/AdNetSearchBar.h"

#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "testing/TestScreen.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

// Keeps every text it is notified of, in arrival order, so a test can check both the count and the
// content of change notifications.
class Listener : public SearchBarDelegate {
public:
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        texts.push_back(text);
    }
    std::vector<std::string> texts;
};

TEST(AdNetSearchBar, TheTileTakesTheLeftAndThePlatformBarTheRest) {
    struct Case {
        std::shared_ptr<Image> tile;
        Rect inner;
    };
    // Worked cases: a 38-wide tile puts the inner bar at x 45 (480 - 45 = 435 wide), and a 20-wide
    // tile puts it at x 27 (453 wide), both 7 points past the tile. Without a tile the bar takes
    // all 480 points.
    const std::vector<Case> cases{
        {Image::filled(38, 38, Color::black()), Rect(45, 0, 435, 48)},
        {Image::filled(20, 30, Color::black()), Rect(27, 0, 453, 48)},
        {nullptr, Rect(0, 0, 480, 48)},
    };
    for (const auto& c : cases) {
        // Each case is traced by its tile width, or 0 when there is no tile.
        SCOPED_TRACE(c.tile ? c.tile->size().width : 0);
        auto bar = AdNetSearchBar::create(Rect(0, 0, 480, 48), c.tile, BarStyle::Black,
                                          Color::rgba(0.1f, 0.2f, 0.3f));
        EXPECT_EQ(bar->searchBar()->frame(), c.inner);
        EXPECT_EQ(bar->searchBar()->barStyle(), BarStyle::Black);
        EXPECT_EQ(bar->searchBar()->tintColor(), Color::rgba(0.1f, 0.2f, 0.3f));
        EXPECT_EQ(bar->searchBar()->autoresizingMask(), AutoresizingFlexibleWidth);
        ASSERT_FALSE(bar->subviews().empty());
        // The inner bar is the last subview, so it is drawn above the tile view.
        EXPECT_EQ(bar->subviews().back(), bar->searchBar()) << "the bar lies over the tile";
        if (c.tile) {
            ASSERT_TRUE(bar->tileImageView());
            // The tile view covers the whole bar, and its image is sized to the bar (480 by 48),
            // not to the tile.
            EXPECT_EQ(bar->tileImageView()->frame(), Rect(0, 0, 480, 48));
            ASSERT_TRUE(bar->tileImageView()->image());
            EXPECT_EQ(bar->tileImageView()->image()->size(), Size(480, 48));
        } else {
            EXPECT_FALSE(bar->tileImageView());
            EXPECT_EQ(bar->subviews().size(), 1u);
        }
    }
}

TEST(AdNetSearchBar, ForwardsToThePlatformBar) {
    auto app = Application::shared();
    auto window = test::TestScreen::keyWindow(false);
    auto bar =
        AdNetSearchBar::create(Rect(0, 0, 480, 48), nullptr, BarStyle::Default, std::nullopt);
    window->addSubview(bar);
    auto listener = std::make_shared<Listener>();
    bar->setDelegate(listener);
    EXPECT_EQ(bar->delegate(), listener);
    bar->setPlaceholder("Ask");
    EXPECT_EQ(bar->searchBar()->placeholder(), "Ask");
    bar->setText("set");
    EXPECT_EQ(bar->searchBar()->text(), "set");
    // The cancel button is shown by default.
    EXPECT_TRUE(bar->searchBar()->showsCancelButton());
    bar->setShowsCancelButton(false);
    EXPECT_FALSE(bar->searchBar()->showsCancelButton());

    // Made first responder as a whole or through the forward, the platform bar takes text.
    EXPECT_TRUE(bar->canBecomeFirstResponder());
    // The call goes through the Responder base, so the wrapper must hand first responder to the
    // inner bar even when it is reached as a plain responder.
    static_cast<Responder&>(*bar).becomeFirstResponder();
    EXPECT_TRUE(bar->searchBar()->isFirstResponder());
    app->typeText("Ab");
    // The typed "Ab" is appended to the existing "set" unchanged.
    EXPECT_EQ(bar->text(), "setAb") << "no capitals added";
    // The listener hears one change carrying the full text, not one change per typed character.
    EXPECT_EQ(listener->texts, std::vector<std::string>{"setAb"});
    bar->resignFirstResponder();
    EXPECT_FALSE(bar->searchBar()->isFirstResponder());
    EXPECT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->searchBar()->isFirstResponder());
    // The shared application is reset so that focus and typing state do not leak into later tests.
    app->reset();
}

} // namespace
} // namespace zindle
