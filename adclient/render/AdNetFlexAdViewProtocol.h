#pragma once
// AdNetFlexAdViewProtocol: what every view of a flex ad offers. The flex ad gives each view
// its animation and interaction tag when it builds it; the container view starts every
// animation at its first drawing (viewDidAppear) and, on a click, gathers each view's
// interaction history under its tag.
//
//   if (auto* flexView = dynamic_cast<AdNetFlexAdViewProtocol*>(view.get())) {
//       flexView->viewDidAppear();
//   }

#include "platform/foundation/Value.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class AdNetFlexAdContainerView;
class View;

class AdNetFlexAdViewProtocol {
public:
    virtual ~AdNetFlexAdViewProtocol() = default;

    // The view's animation (a group built from the markup), started by viewDidAppear.
    virtual void setAnimation(std::shared_ptr<Animation> animation) = 0;
    virtual std::shared_ptr<Animation> animation() const = 0;
    // The tag under which the view's history goes with a click; none: not sent.
    virtual void setUiTag(std::optional<std::string> tag) = 0;
    virtual const std::optional<std::string>& uiTag() const = 0;
    // What the user did with the view (touch or scroll records); none when nothing to send.
    virtual Value userInteractionHistory() const = 0;
    // The view has been shown for the first time: its animation starts.
    virtual void viewDidAppear() = 0;
    // The flex ad's root view, the time base of the view's records (held weakly). Views that
    // record nothing ignore it.
    virtual void setContainerView(const std::weak_ptr<AdNetFlexAdContainerView>& container) {}

    // The state every flex view keeps, and the parts of their work they share.
    struct State {
        std::shared_ptr<Animation> animation;
        std::optional<std::string> uiTag;
        std::weak_ptr<AdNetFlexAdContainerView> containerView;
        // Touch records; none until the first touch.
        std::optional<std::vector<std::string>> storedTouches;
    };
    // Adds the animation (if any) to the view's layer under no key.
    static void startAnimation(View& view, const std::shared_ptr<Animation>& animation);
    // Seconds since the container's first drawing (0 without a container).
    static double timeSinceFirstRender(const State& state);
    // Appends a record of the first touch of the set, in the view's coordinates, at a time.
    static void recordTouch(const TouchSet& touches, bool isTouchEnd, const View& view, double time,
                            State& state);
    // Records with the time of the view's container, as label, image and plain views do.
    static void recordTouch(const TouchSet& touches, bool isTouchEnd, const View& view,
                            State& state) {
        recordTouch(touches, isTouchEnd, view, timeSinceFirstRender(state), state);
    }
    // {"touches": records}, or none before the first touch.
    static Value touchHistory(const State& state);
};

} // namespace zindle
