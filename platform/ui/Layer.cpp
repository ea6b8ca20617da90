/*
 * Keeps the animations added to a layer as entries, each with its own id, an optional key, the
 * layer's copy of the animation and a start time that stays NaN until the enclosing transaction
 * commits. addAnimation queues a commit callback that calls start. start stamps the time, tells
 * the delegate, and for a finite end time arms a timer that later calls finish. cancel removes an
 * entry early, and presentationAt applies every started entry to the model in the order the
 * entries were added. A static list of weak pointers to every animated layer lets anyRunning ask
 * all of them at once.
 */
#include "platform/ui/Layer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zindle {

namespace {

// Layers that have had animations, for anyRunning(); main thread only.
std::vector<std::weak_ptr<Layer>>& animatedLayers() {
    // Held weakly, so being listed never keeps a layer alive; expired pointers are pruned in
    // addAnimation.
    static std::vector<std::weak_ptr<Layer>> layers;
    return layers;
}

void notifyStop(const std::shared_ptr<Animation>& animation, bool finished) {
    if (auto delegate = animation->delegate()) {
        delegate->animationDidStop(animation, finished);
    }
}

} // namespace

Layer::~Layer() = default;

LayerState Layer::presentation() const {
    return presentationAt(Clock::now());
}

LayerState Layer::presentationAt(double time) const {
    LayerState state = model_;
    for (const auto& entry : entries_) {
        // An entry whose transaction has not committed yet leaves the state as it is.
        if (std::isnan(entry.startTime)) {
            continue;
        }
        // Each animation receives the time elapsed since its own start, and later entries write
        // over earlier ones.
        entry.animation->apply(state, time - entry.startTime);
    }
    return state;
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
    if (!animation) {
        return;
    }
    // An empty key never matches, so animations without a key pile up instead of replacing each
    // other.
    if (!key.empty()) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == key; });
        if (it != entries_.end()) {
            cancel(it);
        }
    }
    const uint64_t id = nextId_++;
    // The stored animation is what copy() returns, so animationForKey hands back that object, not
    // the caller's; NaN marks it as not yet started.
    entries_.push_back({id, key, animation->copy(), std::numeric_limits<double>::quiet_NaN(), {}});

    auto& layers = animatedLayers();
    // Pruning before the duplicate check keeps the registry from growing with dead layers.
    std::erase_if(layers, [](const std::weak_ptr<Layer>& l) { return l.expired(); });
    auto self = weak_from_this();
    if (std::none_of(layers.begin(), layers.end(),
                     [this](const std::weak_ptr<Layer>& l) { return l.lock().get() == this; })) {
        layers.push_back(self);
    }
    // The callback captures the id rather than an iterator, because entries_ may grow or shrink
    // before the commit.
    Transaction::whenCommitted([self, id](double startTime) {
        if (auto layer = self.lock()) {
            layer->start(id, startTime);
        }
    });
    if (view_) {
        View::noteDisplayChange();
    }
}

// Looks the entry up by id, since it may have been replaced or removed between adding and
// committing.
void Layer::start(uint64_t id, double startTime) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) {
        return;
    }
    it->startTime = startTime;
    auto animation = it->animation;
    if (auto delegate = animation->delegate()) {
        delegate->animationDidStart(animation);
    }
    const double end = animation->endTime();
    if (std::isfinite(end)) {
        auto self = weak_from_this();
        // The wait is the time left until the end. For example, a start of 10.0, an end of 0.5 and
        // a current time of 10.2 give 0.3; a late commit gives 0.
        const double wait = std::max(0.0, startTime + end - Clock::now());
        // The entry may have been removed by the delegate above.
        it = std::find_if(entries_.begin(), entries_.end(),
                          [id](const Entry& e) { return e.id == id; });
        if (it == entries_.end()) {
            return;
        }
        it->endTimer = Timer::scheduled(wait, false, [self, id](Timer&) {
            if (auto layer = self.lock()) {
                layer->finish(id);
            }
        });
    }
}

void Layer::finish(uint64_t id) {
    // Holds the layer alive while the delegate runs, because the delegate may drop the last
    // outside owner.
    auto self = shared_from_this();
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) {
        return;
    }
    auto animation = it->animation;
    // A reset timer is what cancel later reads as already finished.
    it->endTimer.reset();
    // An entry that is kept stays in presentationAt, applied with times past its end.
    if (animation->isRemovedOnCompletion()) {
        entries_.erase(it);
    }
    View::noteDisplayChange();
    notifyStop(animation, true);
}

void Layer::cancel(std::vector<Entry>::iterator it) {
    auto animation = it->animation;
    const bool started = !std::isnan(it->startTime);
    // An entry that started, has a finite end and no longer has a timer has already passed through
    // finish, and its delegate has already heard finished = true, so it is not told a second time.
    const bool ended = started && !it->endTimer && std::isfinite(animation->endTime());
    // The animation was copied out first because erase invalidates the iterator.
    entries_.erase(it);
    View::noteDisplayChange();
    if (!ended) {
        notifyStop(animation, false);
    }
}

void Layer::removeAnimationForKey(const std::string& key) {
    if (key.empty()) {
        return;
    }
    // Keeps the layer alive while cancel calls the delegate.
    auto self = shared_from_this();
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.key == key; });
    if (it != entries_.end()) {
        cancel(it);
    }
}

void Layer::removeAllAnimations() {
    auto self = shared_from_this();
    // Each cancel erases the front entry, so the loop ends once the list is empty.
    while (!entries_.empty()) {
        cancel(entries_.begin());
    }
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    for (const auto& entry : entries_) {
        if (!key.empty() && entry.key == key) {
            return entry.animation;
        }
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : entries_) {
        if (!entry.key.empty()) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

bool Layer::hasRunningAnimations(double time) const {
    for (const auto& entry : entries_) {
        // An entry that has not started yet counts as running, and so does one with an infinite
        // end time.
        if (std::isnan(entry.startTime) || time < entry.startTime + entry.animation->endTime()) {
            return true;
        }
    }
    return false;
}

// Expired layers lock to null and are skipped.
bool Layer::anyRunning(double time) {
    for (const auto& weak : animatedLayers()) {
        if (auto layer = weak.lock(); layer && layer->hasRunningAnimations(time)) {
            return true;
        }
    }
    return false;
}

void Layer::renderInContext(Context& context) const {
    if (view_) {
        view_->renderInContext(context);
    }
}

} // namespace zindle
