#pragma once
// PageControl: a row of dots, one per page, the current page's dot opaque and the others
// translucent (all white, so it sits on dark or busy content). A tap on the left half goes
// back a page, on the right half forward, and sends ValueChanged; setting the page in code
// sends nothing. With hidesForSinglePage it shows nothing (and takes no touches) while there
// is one page or none.
//
//   auto dots = std::make_shared<PageControl>();
//   dots->setNumberOfPages(3);
//   dots->setFrame(Rect(Point{}, dots->sizeForNumberOfPages(3)));
//   dots->addTarget<Pager>(weakSelf, &Pager::pageChanged, ControlEventValueChanged);

#include "platform/ui/Control.h"

namespace zindle {

class PageControl : public Control {
public:
    static constexpr float DotDiameter = 6;
    // From the start of one dot to the start of the next.
    static constexpr float DotStep = 16;
    static constexpr float PreferredHeight = 36;
    static constexpr float OtherDotAlpha = 0.3f;

    explicit PageControl(const Rect& frame = Rect());

    std::string className() const override { return "PageControl"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    int numberOfPages() const { return numberOfPages_; }
    // Negative counts are none; the current page stays within the pages.
    void setNumberOfPages(int count);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    // Whether the dots show at all (there are pages, and not just one that hides).
    bool showsDots() const;
    // The size that holds the dots of that many pages.
    Size sizeForNumberOfPages(int count) const;
    // Where the dot of a page lies, in the control's coordinates.
    Rect rectForDot(int page) const;

    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    Size sizeThatFits(Size size) const override { return sizeForNumberOfPages(numberOfPages_); }
    void drawRect(Context& context, const Rect& rect) override;

protected:
    void endTracking(Point point, bool inside) override;

private:
    double dotX(int page) const;

    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
};

} // namespace zindle
