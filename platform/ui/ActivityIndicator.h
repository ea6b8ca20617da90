#pragma once
// ActivityIndicator: a spinner of twelve spokes that turns while started. Styles: 0 large
// white (37 points), 1 white and 2 grey (20 points). Hidden while stopped unless told not
// to be.

#include "platform/ui/View.h"

namespace zindle {

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

    std::string className() const override { return "ActivityIndicator"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    // The spoke drawn brightest at an instant (the spinner turns once a second).
    int leadingSpokeAt(double time) const;
    bool isAnimatingAt(double time) const override { return animating_ && !isHidden(); }
    void drawRect(Context& context, const Rect& rect) override;

private:
    ActivityIndicatorStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    double startTime_ = 0;
};

} // namespace zindle
