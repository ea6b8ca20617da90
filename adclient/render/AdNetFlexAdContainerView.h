#pragma once
// AdNetFlexAdContainerView: the root view of a flex ad and the ad's single ad view in the
// banner. It decides what counts as a click (a finger lifted inside its touchable area once
// the initial quiet time after the first drawing has passed), keeps the time base of every
// interaction record of the ad, starts all the ad's animations at its first drawing (in one
// transaction unless told otherwise), asks the ad for its impression pixel, and on a click
// gathers the histories of all its flex views by their tags into the click data:
//
//   {"interactions": {"container": {"touches": [...]}, "scroll": ["1,2.500000"], ...}}
//
// The flex ad owns the container and the container's ad owns the flex ad, so the container
// holds its ad weakly: a swapped-out ad goes at once, its view when the banner lets go of it.

#include "adclient/render/AdNetFlexAdViewProtocol.h"
#include "adclient/render/AdNetSingleAdView.h"
#include "platform/foundation/Date.h"

#include <optional>

namespace zindle {

class AdNetFlexAdContainerView : public AdNetSingleAdView, public AdNetFlexAdViewProtocol {
public:
    static constexpr const char* kDefaultUiTag = "container";

    explicit AdNetFlexAdContainerView(const Rect& frame = Rect());

    std::string className() const override { return "AdNetFlexAdContainerView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    // Seconds of quiet after the first drawing during which no touch counts.
    float initialTouchIgnoreDuration() const { return initialTouchIgnoreDuration_; }
    void setInitialTouchIgnoreDuration(float seconds) { initialTouchIgnoreDuration_ = seconds; }
    // Only touches inside it count (the container's coordinates).
    Rect touchableArea() const { return touchableArea_; }
    void setTouchableArea(const Rect& area) { touchableArea_ = area; }
    // Whether the first viewDidAppear pass runs inside one animation transaction.
    bool useCATransaction() const { return useCATransaction_; }
    void setUseCATransaction(bool use) { useCATransaction_ = use; }
    const std::optional<Date>& dateOfFirstRender() const { return dateOfFirstRender_; }
    void setDateOfFirstRender(std::optional<Date> date) { dateOfFirstRender_ = date; }
    // Seconds since the first drawing; 0 before it. The clock of every record of the ad.
    double timeIntervalSinceFirstRender() const;

    // The first drawing starts the animations; every drawing asks for the impression pixel.
    void drawRect(Context& context, const Rect& rect) override;

    // Depth first, parent before children.
    static void recursivelySendViewDidAppearToView(View& view);
    void recursivelyGatherUserInteractionHistoryFromView(const View& view);
    // Reports a click with every view's history.
    void click();

    bool touchIsInSelf(const Touch& touch) const;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // AdNetFlexAdViewProtocol.
    void setAnimation(std::shared_ptr<Animation> animation) override {
        state_.animation = std::move(animation);
    }
    std::shared_ptr<Animation> animation() const override { return state_.animation; }
    void setUiTag(std::optional<std::string> tag) override { state_.uiTag = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return state_.uiTag; }
    Value userInteractionHistory() const override { return touchHistory(state_); }
    void viewDidAppear() override;

private:
    float initialTouchIgnoreDuration_ = 0;
    Rect touchableArea_;
    std::optional<Date> dateOfFirstRender_;
    bool useCATransaction_ = true;
    State state_;
    // Filled only while a click gathers the histories.
    std::vector<std::pair<std::string, Value>> gatheredUserInteractionHistory_;
};

} // namespace zindle
