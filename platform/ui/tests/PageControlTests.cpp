/*
 * Tests PageControl: tapping either half steps the current page by one within the ends, and values
 * set in code are clamped without sending an action. A single page can hide the dots, and drawing
 * places white dots centred, with the current one opaque and only as many as fit. The fixture puts
 * a three-page control at (140, 200, 200, 36) in the window and records currentPage into changes
 * on each ValueChanged action. Its tap helper advances the run loop one second before each tap so
 * successive taps never count as repeats.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/PageControl.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zindle {
namespace {

using Kind = RecordedOperation::Kind;

class PageControlTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        dots = std::make_shared<PageControl>(Rect(140, 200, 200, 36));
        dots->setNumberOfPages(3);
        // The cast holds because this action is registered only on dots.
        dots->addAction(
            [this](Control& c) { changes.push_back(static_cast<PageControl&>(c).currentPage()); },
            ControlEventValueChanged);
        window->addSubview(dots);
    }
    void tap(Point p) {
        RunLoop::main().advanceBy(1);
        app->tap(p);
    }
    std::shared_ptr<PageControl> dots;
    std::vector<int> changes;
};

// The control spans x 140 to 340, so taps at 150 and 160 fall in its left half and 330 in its
// right. From page 0 the left tap does nothing, two right taps send 1 and 2, a third at the last
// page sends nothing, and the left tap sends 1.
TEST_F(PageControlTest, TapsOnEitherHalfMoveOnePageWithinTheEnds) {
    tap({150, 218}); // left half on the first page: nothing
    tap({330, 218});
    tap({330, 218});
    tap({330, 218}); // the last page: nothing
    tap({160, 218});
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(dots->currentPage(), 1);

    // In code: clamped, and nothing is sent.
    dots->setCurrentPage(7);
    EXPECT_EQ(dots->currentPage(), 2);
    dots->setCurrentPage(-3);
    EXPECT_EQ(dots->currentPage(), 0);
    dots->setNumberOfPages(5);
    dots->setCurrentPage(4);
    // Cutting the count to 2 pulls page 4 in to page 1; a negative count becomes 0.
    dots->setNumberOfPages(2);
    EXPECT_EQ(dots->currentPage(), 1) << "fewer pages pull the current one in";
    dots->setNumberOfPages(-1);
    EXPECT_EQ(dots->numberOfPages(), 0);
    // Only the three taps produced actions.
    EXPECT_EQ(changes.size(), 3u);
}

// With one page the dots still show until hidesForSinglePage is set. While hidden, the control is
// skipped by hitTest at its middle (240, 218), fills no paths and reports showsDots false; a
// second page shows it again.
TEST_F(PageControlTest, SinglePageHidesOnlyWhenAsked) {
    dots->setNumberOfPages(1);
    EXPECT_TRUE(dots->showsDots());
    dots->setHidesForSinglePage(true);
    EXPECT_FALSE(dots->showsDots());
    EXPECT_NE(app->hitTest({240, 218}), dots) << "takes no touches while it shows nothing";
    RecordingContext rec;
    dots->drawRect(rec, dots->bounds());
    EXPECT_EQ(rec.count(Kind::FillPath), 0u);
    EXPECT_FALSE(dots->describeTree()["showsDots"].boolValue());
    dots->setNumberOfPages(2);
    EXPECT_TRUE(dots->showsDots());
    EXPECT_EQ(app->hitTest({240, 218}), dots);
}

// Three dots in a 200-wide bounds are centred on x 100, spaced DotStep apart, at half the 36-point
// height (18). The current page 1 is opaque white and the others use OtherDotAlpha.
TEST_F(PageControlTest, DotsAreWhiteCentredTheCurrentOneOpaque) {
    dots->setCurrentPage(1);
    RecordingContext rec;
    dots->drawRect(rec, dots->bounds());
    const auto fills = rec.operationsOfKind(Kind::FillPath);
    ASSERT_EQ(fills.size(), 3u);
    const float alphas[] = {PageControl::OtherDotAlpha, 1, PageControl::OtherDotAlpha};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fills[i].fillColor, Color::whiteColor().withAlpha(alphas[i]));
        const auto& path = fills[i].path;
        const auto arcIt = std::find_if(path.begin(), path.end(), [](const PathElement& e) {
            return e.kind == PathElement::Kind::Arc;
        });
        ASSERT_NE(arcIt, path.end());
        const PathElement& arc = *arcIt;
        EXPECT_EQ(arc.radius, PageControl::DotDiameter / 2);
        EXPECT_FLOAT_EQ(arc.centre.x, 100 + (static_cast<float>(i) - 1) * PageControl::DotStep);
        EXPECT_FLOAT_EQ(arc.centre.y, 18);
    }
    EXPECT_EQ(dots->sizeForNumberOfPages(3), (Size{48, PageControl::PreferredHeight}));

    // However many pages there are, only those inside the bounds are drawn.
    dots->setNumberOfPages(2'000'000'000);
    dots->setCurrentPage(1'000'000'000);
    RecordingContext many;
    dots->drawRect(many, dots->bounds());
    const size_t drawn = many.count(Kind::FillPath);
    EXPECT_GT(drawn, 10u);
    EXPECT_LE(drawn, 14u);
    const Value tree = dots->describeTree();
    EXPECT_EQ(tree["numberOfPages"].intValue(), 2'000'000'000);
    EXPECT_EQ(tree["currentPage"].intValue(), 1'000'000'000);
}

} // namespace
} // namespace zindle
