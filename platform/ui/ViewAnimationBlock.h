#pragma once
// ViewAnimationBlock: one open View::beginAnimations() block. Blocks nest; view property
// changes are recorded by the innermost one. At commit each changed property becomes a
// basic animation on the view's layer (keyed by its key path, so a newer block replaces an
// older one's animation of the same property) from the value before the change to the new
// model value. Internal to the view animation calls of View.

#include "platform/ui/AnimationValue.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

class ViewAnimationBlock {
public:
    // Records the value before a change of a view property (no-op outside a block).
    static void recordChange(View& view, const char* keyPath);

    static void begin(const std::string& animationID, std::any context);
    static void commit();
    // The innermost open block, or nullptr.
    static ViewAnimationBlock* current();
    static bool& enabled();

    std::string animationID;
    std::any context;
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    float repeatCount = 0;
    bool autoreverses = false;
    bool beginsFromCurrentState = false;
    View::DidStopCallback didStop;
    AnimationTransition transition = AnimationTransition::None;
    std::weak_ptr<View> transitionView;
    std::vector<std::shared_ptr<View>> transitionOldSubviews;

private:
    struct Change {
        std::weak_ptr<Layer> layer;
        std::string keyPath;
        AnimationValue from;
    };
    std::vector<Change> changes_;
};

} // namespace zindle
