#pragma once
// Layer: the animatable state behind every view. It keeps the model values (what the view's
// properties say) and a list of running animations, each under an optional key; the
// presentation state at any instant is the model with the animations applied in the order
// they were added. Drawing uses the presentation state.
//
//   view->layer()->addAnimation(pulse, "pulse");   // replaces an earlier "pulse"
//   view->layer()->addAnimation(group);            // no key
//   LayerState now = view->layer()->presentation();

#include "platform/foundation/Badge.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/LayerState.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

class Context;
class View;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const LayerState& model() const { return model_; }
    LayerState& mutableModel() { return model_; }

    // The presentation state now (Clock::now()) or at a given instant.
    LayerState presentation() const;
    LayerState presentationAt(double time) const;

    // Adds a copy of the animation; an empty key adds it under no key. An animation under
    // the same key is replaced (its delegate hears that it did not finish). Inside a
    // Transaction the animation starts when the outermost transaction commits.
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key = "");
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // The layer's copy of the animation under a key, or nullptr.
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    size_t animationCount() const { return entries_.size(); }
    // Whether an animation still has time to run (a finished one held by its fill mode
    // does not count).
    bool hasRunningAnimations(double time) const;

    // The view this layer belongs to (nullptr once the view is gone); the view sets it.
    View* view() const { return view_; }
    void setView(Badge<View>, View* view) { view_ = view; }
    // Draws the layer's view and its subviews into a context at the view's own origin.
    void renderInContext(Context& context) const;

    // True while any layer has a running animation (the frame clock keeps drawing).
    static bool anyRunning(double time);

private:
    struct Entry {
        uint64_t id;
        std::string key;
        std::shared_ptr<Animation> animation;
        double startTime;     // not a number until its transaction commits
        ScopedTimer endTimer; // until the animation ends
    };

    void start(uint64_t id, double startTime);
    void finish(uint64_t id);
    // Removes an entry early; its delegate hears finished = false.
    void cancel(std::vector<Entry>::iterator it);

    LayerState model_;
    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
    View* view_ = nullptr;
};

} // namespace zindle
