#pragma once
// SegmentedControl: a row of titled segments of equal width, one of which may be selected.
// Touching a segment selects it and sends ValueChanged (a momentary control selects nothing
// but still sends it). Setting selectedSegmentIndex in code sends nothing.

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

#include <string>
#include <vector>

namespace zindle {

class SegmentedControl : public Control {
public:
    static constexpr int NoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> items = {});

    std::string className() const override { return "SegmentedControl"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    int numberOfSegments() const { return static_cast<int>(titles_.size()); }
    std::string titleForSegmentAtIndex(int index) const;
    void setTitle(std::string title, int index);
    void insertSegmentWithTitle(std::string title, int index);
    void removeSegmentAtIndex(int index);
    void removeAllSegments();

    int selectedSegmentIndex() const { return selected_; }
    // An index out of range selects nothing.
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }

    // The segment under a point in the control's coordinates (NoSegment outside).
    int segmentAtPoint(Point point) const;
    void drawRect(Context& context, const Rect& rect) override;

protected:
    void beginTracking(Point point) override;

private:
    std::vector<std::string> titles_;
    int selected_ = NoSegment;
    bool momentary_ = false;
    std::shared_ptr<Font> font_;
};

} // namespace zindle
