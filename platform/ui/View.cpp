/*
 * Implements views whose geometry is stored entirely in the layer's model. Getters read the model,
 * and the animatable setters first call willChange so an open animation block can record the key
 * path, then write the model and call noteDisplayChange. The frame is derived from position,
 * bounds size and transform. A size change made through setFrame or setBounds marks layout as
 * needed and autoresizes subviews by their masks. Hierarchy edits funnel through insertAt and
 * detach, which fire the will/did callbacks around the change. Coordinate conversion composes each
 * view's toSuperview up the chain to screen space, and hitTest walks subviews from front to back.
 */
#include "platform/ui/View.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TreeDepthGuard.h"
#include "platform/ui/ViewAnimationBlock.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// Per-thread nesting counters for hitTest and describeTree, each paired with a TreeDepthGuard.
thread_local int hitDepth = 0;
thread_local int dumpDepth = 0;

// Wraps a list of doubles as a Value array, e.g. {1, 2} becomes an array of two number Values.
Value numbers(std::initializer_list<double> items) {
    std::vector<Value> values;
    for (double d : items) {
        values.push_back(Value::number(d));
    }
    return Value::array(values);
}

// Axis-aligned box around the rect's four transformed corners. E.g. Rect(0, 0, 10, 20) under a
// rotation mapping (x, y) to (-y, x) has corners (0,0), (0,10), (-20,0), (-20,10), which give the
// box (-20, 0, 20, 10).
Rect boundingBox(const Rect& rect, const AffineTransform& t) {
    const Point corners[4] = {
        t.apply({rect.minX(), rect.minY()}), t.apply({rect.maxX(), rect.minY()}),
        t.apply({rect.minX(), rect.maxY()}), t.apply({rect.maxX(), rect.maxY()})};
    // Seeded from the first corner, so min and max start inside the point set rather than at zero.
    float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const auto& p : corners) {
        x0 = std::fmin(x0, p.x);
        x1 = std::fmax(x1, p.x);
        y0 = std::fmin(y0, p.y);
        y1 = std::fmax(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Shares a size change among the flexible parts of one axis, in proportion to their sizes
// (equally when they are all zero).
void distribute(float delta, float* parts[3], const bool flexible[3]) {
    float total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            total += *parts[i];
            ++count;
        }
    }
    // With no flexible part the axis keeps its sizes, and the superview's change is not absorbed.
    if (count == 0) {
        return;
    }
    // E.g. left 10, width 80 and right 10, all flexible, with delta 20: total is 100, so the parts
    // become 12, 96 and 12.
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            *parts[i] += total > 0 ? delta * (*parts[i] / total) : delta / count;
        }
    }
}

} // namespace

// The frame is split into bounds with a zero origin and the frame's size, plus a position at the
// frame's midpoint; the layer gets a raw pointer back to this view.
View::View(const Rect& frame) : layer_(std::make_shared<Layer>()) {
    layer_->setView({}, this);
    auto& model = layer_->mutableModel();
    model.bounds = Rect(0, 0, frame.size.width, frame.size.height);
    model.position = {frame.midX(), frame.midY()};
}

View::~View() {
    // Clears the layer's back-pointer, because the shared layer can outlive this view through
    // layer().
    layer_->setView({}, nullptr);
}

void View::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    const Rect f = frame();
    properties.emplace_back("frame", numbers({f.x(), f.y(), f.width(), f.height()}));
    const Color c = backgroundColor();
    properties.emplace_back("backgroundColor", numbers({c.r, c.g, c.b, c.a}));
    properties.emplace_back("alpha", Value::number(alpha()));
    properties.emplace_back("hidden", Value::boolean(isHidden()));
    properties.emplace_back("tag", Value::integer(tag_));
    properties.emplace_back("userInteractionEnabled", Value::boolean(userInteractionEnabled_));
    // A flip under way: its kind, how far it has run, and how many outgoing subviews it still
    // draws (the model already holds the new ones).
    const double now = Clock::now();
    if (const Transition* flip = transitionAt(now)) {
        // A zero duration reports progress 1; e.g. a flip started 0.25 s ago with duration 1
        // reports 0.25.
        const double progress = flip->duration > 0 ? (now - flip->start) / flip->duration : 1;
        properties.emplace_back(
            "transition",
            Value::dictionary(
                {{"kind",
                  Value::string(flip->kind == AnimationTransition::FlipFromLeft ? "flipFromLeft"
                                                                                : "flipFromRight")},
                 {"progress", Value::number(progress)},
                 {"outgoingSubviews",
                  Value::integer(static_cast<int64_t>(flip->oldSubviews.size()))}}));
    }
}

Value View::describeTree() const {
    std::vector<std::pair<std::string, Value>> properties;
    properties.emplace_back("class", Value::string(className()));
    describe(properties);
    std::vector<Value> children;
    // The guard stays in scope while the children are described, so each recursion level counts
    // once. Past kMaxTreeDepth, a node is emitted with an empty subviews array.
    const TreeDepthGuard guard(dumpDepth);
    if (!guard.tooDeep()) {
        children.reserve(subviews_.size());
        for (const auto& sub : subviews_) {
            children.push_back(sub->describeTree());
        }
    }
    properties.emplace_back("subviews", Value::array(children));
    return Value::dictionary(properties);
}

// ---- geometry ----

Rect View::frame() const {
    // Centers a bounds-sized rect on the origin, applies the transform around that center, then
    // moves it to position. E.g. size 100×50 at position (60, 35) gives the frame (10, 10, 100,
    // 50).
    const auto& m = layer_->model();
    const Size size = m.bounds.size;
    Rect local(-size.width / 2, -size.height / 2, size.width, size.height);
    if (m.transform.isIdentity()) {
        return local.offsetBy(m.position.x, m.position.y);
    }
    // Under a transform the frame is the bounding box, so it can be larger than the bounds.
    return boundingBox(local, m.transform.affine()).offsetBy(m.position.x, m.position.y);
}

void View::setFrame(const Rect& frame) {
    // The old bounds are captured first, so the sizes can be compared after the model is written.
    const Rect old = bounds();
    willChange("position");
    willChange("bounds");
    auto& m = layer_->mutableModel();
    m.position = {frame.midX(), frame.midY()};
    // Under a non-identity transform only the center follows the new frame, and the bounds size
    // stays as it was.
    if (m.transform.isIdentity()) {
        m.bounds.size = frame.size;
    }
    noteDisplayChange();
    // Only a real size change marks layout and autoresizes subviews; a pure move does neither.
    if (m.bounds.size != old.size) {
        resizeSubviews(old.size);
    }
}

Rect View::bounds() const {
    return layer_->model().bounds;
}

// The bounds origin may change too, which shifts where subviews appear through toSuperview, but
// only a size change triggers autoresizing.
void View::setBounds(const Rect& bounds) {
    const Rect old = this->bounds();
    willChange("bounds");
    layer_->mutableModel().bounds = bounds;
    noteDisplayChange();
    if (bounds.size != old.size) {
        resizeSubviews(old.size);
    }
}

Point View::center() const {
    return layer_->model().position;
}

void View::setCenter(Point center) {
    willChange("position");
    layer_->mutableModel().position = center;
    noteDisplayChange();
}

AffineTransform View::transform() const {
    return layer_->model().transform.affine();
}

void View::setTransform(const AffineTransform& transform) {
    willChange("transform");
    layer_->mutableModel().transform = Transform3D::fromAffine(transform);
    noteDisplayChange();
}

float View::alpha() const {
    return layer_->model().opacity;
}

void View::setAlpha(float alpha) {
    willChange("opacity");
    // NaN becomes 0 and other values are clamped to [0, 1]; e.g. 1.5 stores 1.
    layer_->mutableModel().opacity = std::isnan(alpha) ? 0.f : std::clamp(alpha, 0.f, 1.f);
    noteDisplayChange();
}

bool View::isHidden() const {
    return layer_->model().hidden;
}

void View::setHidden(bool hidden) {
    // No willChange call here, so an animation block does not record hiding.
    layer_->mutableModel().hidden = hidden;
    noteDisplayChange();
}

Color View::backgroundColor() const {
    return layer_->model().backgroundColor;
}

void View::setBackgroundColor(const Color& color) {
    willChange("backgroundColor");
    layer_->mutableModel().backgroundColor = color;
    noteDisplayChange();
}

void View::willChange(const char* keyPath) {
    ViewAnimationBlock::recordChange(*this, keyPath);
}

// Layout is marked even when autoresizing is off, so layoutSubviews still runs.
void View::resizeSubviews(Size oldSize) {
    needsLayout_ = true;
    if (!autoresizesSubviews_) {
        return;
    }
    const Size newSize = bounds().size;
    for (const auto& sub : subviews_) {
        sub->autoresize(oldSize, newSize);
    }
}

void View::autoresize(Size oldSuper, Size newSuper) {
    const unsigned mask = autoresizingMask_;
    if (mask == AutoresizingNone) {
        return;
    }
    Rect f = frame();
    // Each axis becomes margin, size and margin measured against the old superview size. E.g. x 10
    // and width 80 in a 100-wide superview, with only width flexible: when the superview grows to
    // 150, the parts go from 10, 80, 10 to 10, 130, 10.
    float left = f.x(), width = f.width(), right = oldSuper.width - f.maxX();
    float* hParts[3] = {&left, &width, &right};
    const bool hFlex[3] = {(mask & AutoresizingFlexibleLeftMargin) != 0,
                           (mask & AutoresizingFlexibleWidth) != 0,
                           (mask & AutoresizingFlexibleRightMargin) != 0};
    distribute(newSuper.width - oldSuper.width, hParts, hFlex);
    float top = f.y(), height = f.height(), bottom = oldSuper.height - f.maxY();
    float* vParts[3] = {&top, &height, &bottom};
    const bool vFlex[3] = {(mask & AutoresizingFlexibleTopMargin) != 0,
                           (mask & AutoresizingFlexibleHeight) != 0,
                           (mask & AutoresizingFlexibleBottomMargin) != 0};
    distribute(newSuper.height - oldSuper.height, vParts, vFlex);
    // Sizes pushed negative by shrinking are clamped to zero. setFrame runs only on an actual
    // change, and it may in turn autoresize this view's own subviews.
    const Rect next(left, top, std::fmax(width, 0.f), std::fmax(height, 0.f));
    if (next != f) {
        setFrame(next);
    }
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before layoutSubviews, so a layout that sets it again leaves it set for a later
        // pass.
        needsLayout_ = false;
        layoutSubviews();
    }
}

void View::sizeToFit() {
    // Keeps the frame origin and replaces only the size; the base sizeThatFits returns the current
    // size.
    const Size fit = sizeThatFits(bounds().size);
    Rect f = frame();
    f.size = fit;
    setFrame(f);
}

// ---- hierarchy ----

std::shared_ptr<Window> View::window() const {
    // Starts at this view itself, so a Window returns itself. Each parent is locked into a local
    // so the pointer stays valid for the next step.
    for (const View* v = this; v;) {
        if (auto w = dynamic_cast<const Window*>(v)) {
            return std::const_pointer_cast<Window>(w->sharedAs<const Window>());
        }
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    return nullptr;
}

bool View::isDescendantOfView(const View* view) const {
    if (!view) {
        return false;
    }
    // A view counts as its own descendant, since the walk starts at this view.
    for (const View* v = this; v;) {
        if (v == view) {
            return true;
        }
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    return false;
}

void View::insertAt(const std::shared_ptr<View>& view, size_t index) {
    // A view cannot hold itself or one of its ancestors.
    if (!view || isDescendantOfView(view.get())) {
        return;
    }
    // `view` may refer to a pointer owned by the old superview's list; this copy keeps the object
    // alive while it is removed from there.
    auto keep = view;
    // Already a subview here: it is only reordered, and no move callbacks fire. The index applies
    // after the erase, e.g. [A, B, C] moving A to 2 gives [B, C] and then [B, C, A].
    if (view->superview_.lock().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        noteDisplayChange();
        return;
    }
    view->removeFromSuperview();
    // The window is looked up from this view's chain before insertion. superview_ is set between
    // the will and did callbacks, and an index past the end appends.
    auto newWindow = window();
    view->willMoveToSuperview(this);
    view->willMoveToWindow(newWindow.get());
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = std::static_pointer_cast<View>(shared_from_this());
    view->didMoveToSuperview();
    view->didMoveToWindow();
    didAddSubview(view.get());
    noteDisplayChange();
}

// Appends at the end, so re-adding an existing subview moves it to the top of the drawing order.
void View::addSubview(const std::shared_ptr<View>& view) {
    if (view && view->superview_.lock().get() == this) {
        insertAt(view, subviews_.size());
        return;
    }
    insertAt(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    insertAt(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [sibling](const auto& v) { return v.get() == sibling; });
    // An unknown sibling appends the view.
    if (it == subviews_.end()) {
        addSubview(view);
        return;
    }
    size_t index = static_cast<size_t>(it - subviews_.begin()) + 1;
    // When the view already sits before the sibling, its own removal shifts the sibling down one.
    // E.g. [A, B, C] putting A above B gives index 2, reduced to 1, so [B, C] becomes [B, A, C].
    if (view && view->superview_.lock().get() == this) {
        auto cur = std::find(subviews_.begin(), subviews_.end(), view);
        if (cur - subviews_.begin() < it - subviews_.begin()) {
            --index;
        }
    }
    insertAt(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [sibling](const auto& v) { return v.get() == sibling; });
    // An unknown sibling sends the view to the back.
    if (it == subviews_.end()) {
        insertAt(view, 0);
        return;
    }
    size_t index = static_cast<size_t>(it - subviews_.begin());
    // Same shift as above: in [A, B, C], putting A below C gives index 2, reduced to 1, which
    // yields [B, A, C].
    if (view && view->superview_.lock().get() == this) {
        auto cur = std::find(subviews_.begin(), subviews_.end(), view);
        if (cur - subviews_.begin() < it - subviews_.begin()) {
            --index;
        }
    }
    insertAt(view, index);
}

void View::removeFromSuperview() {
    auto parent = superview_.lock();
    // A view with no live superview is left unchanged.
    if (!parent) {
        return;
    }
    auto self = std::static_pointer_cast<View>(shared_from_this());
    parent->detach(self);
}

void View::detach(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) {
        return;
    }
    // These callbacks run while the view is still in the list and still linked to this superview.
    willRemoveSubview(view.get());
    view->willMoveToSuperview(nullptr);
    view->willMoveToWindow(nullptr);
    // A view leaving the screen gives up typing.
    if (auto responder = Application::shared()->firstResponder()) {
        if (auto rv = std::dynamic_pointer_cast<View>(responder);
            rv && rv->isDescendantOfView(view.get())) {
            rv->resignFirstResponder();
        }
    }
    // Searched again because the callbacks and the resign may have changed subviews_, which
    // invalidates the earlier iterator.
    it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it != subviews_.end()) {
        subviews_.erase(it);
    }
    // Cleared before the did-callbacks, so didMoveToSuperview sees no superview.
    view->superview_.reset();
    view->didMoveToSuperview();
    view->didMoveToWindow();
    noteDisplayChange();
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [view](const auto& v) { return v.get() == view; });
    if (it != subviews_.end()) {
        // Moves the element to the end and keeps the others in order; e.g. bringing A forward in
        // [A, B, C] gives [B, C, A].
        std::rotate(it, it + 1, subviews_.end());
        noteDisplayChange();
    }
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [view](const auto& v) { return v.get() == view; });
    if (it != subviews_.end()) {
        // E.g. sending C back in [A, B, C] gives [C, A, B].
        std::rotate(subviews_.begin(), it, it + 1);
        noteDisplayChange();
    }
}

void View::exchangeSubviewAtIndex(size_t a, size_t b) {
    // Out-of-range indices are ignored.
    if (a < subviews_.size() && b < subviews_.size()) {
        std::swap(subviews_[a], subviews_[b]);
        noteDisplayChange();
    }
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // This view is checked before its subviews, so searching for 0 returns this view unless its
    // tag was changed.
    if (tag_ == tag) {
        return std::static_pointer_cast<View>(shared_from_this());
    }
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

std::shared_ptr<Responder> View::nextResponder() const {
    if (auto controller = viewController_.lock()) {
        // The controller is next only while its loaded view is this view; otherwise the chain goes
        // to the superview.
        if (controller->viewIfLoaded().get() == this) {
            return controller;
        }
    }
    return superview_.lock();
}

// ---- coordinates ----

AffineTransform View::toSuperview() const {
    // Maps bounds coordinates to superview coordinates: move the bounds center to the origin,
    // apply the transform, then move to position. E.g. bounds (0, 0, 100, 50) at position (60, 35)
    // maps (0, 0) to (-50, -25), then to (10, 10).
    const auto& m = layer_->model();
    const Rect& b = m.bounds;
    AffineTransform t = AffineTransform::makeTranslation(-b.origin.x - b.size.width / 2,
                                                         -b.origin.y - b.size.height / 2);
    if (!m.transform.isIdentity()) {
        t = t.concat(m.transform.affine());
    }
    return t.concat(AffineTransform::makeTranslation(m.position.x, m.position.y));
}

AffineTransform View::toScreen() const {
    AffineTransform t = toSuperview();
    // Each parent's step is appended after the child's, so a point passes from this view up to the
    // root.
    for (auto parent = superview_.lock(); parent; parent = parent->superview_.lock()) {
        t = t.concat(parent->toSuperview());
    }
    return t;
}

Point View::convertPointToScreen(Point point) const {
    return toScreen().apply(point);
}

Point View::convertPointFromScreen(Point point) const {
    return toScreen().inverted().apply(point);
}

Point View::convertPointToView(Point point, const View* view) const {
    // The conversion goes through screen space; with no view and no window, the screen point is
    // returned.
    Point screen = convertPointToScreen(point);
    if (!view) {
        auto w = window();
        return w ? w->convertPointFromScreen(screen) : screen;
    }
    return view->convertPointFromScreen(screen);
}

Point View::convertPointFromView(Point point, const View* view) const {
    Point screen;
    if (!view) {
        auto w = window();
        screen = w ? w->convertPointToScreen(point) : point;
    } else {
        screen = view->convertPointToScreen(point);
    }
    return convertPointFromScreen(screen);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    // One composed transform is boxed once, so a rotated rect gives a single bounding box rather
    // than one per step.
    AffineTransform t = toScreen();
    if (!view) {
        if (auto w = window()) {
            t = t.concat(w->toScreen().inverted());
        }
    } else {
        t = t.concat(view->toScreen().inverted());
    }
    return boundingBox(rect, t);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    AffineTransform t;
    if (!view) {
        if (auto w = window()) {
            t = w->toScreen();
        }
    } else {
        t = view->toScreen();
    }
    // The source's transform to screen is followed by the inverse of this view's.
    return boundingBox(rect, t.concat(toScreen().inverted()));
}

// ---- hit testing ----

bool View::pointInside(Point point, const Event*) const {
    // The point is in bounds coordinates, so a nonzero bounds origin shifts the hit area.
    return bounds().contains(point);
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01f) {
        return nullptr;
    }
    // A point outside this view rejects the whole subtree, even subviews that are drawn outside
    // its bounds.
    if (!pointInside(point, event)) {
        return nullptr;
    }
    const TreeDepthGuard guard(hitDepth);
    // Checked after the cheap tests; beyond the depth limit the view and its subtree give no hit.
    if (guard.tooDeep()) {
        return nullptr;
    }
    // Front to back; copy, since a hit test may change the tree.
    auto subviews = subviews_;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        // The inverse of toSuperview puts the point in the subview's bounds coordinates.
        Point inSub = (*it)->toSuperview().inverted().apply(point);
        if (auto hit = (*it)->hitTest(inSub, event)) {
            return hit;
        }
    }
    // No subview took the point, so this view is the hit.
    return std::static_pointer_cast<View>(shared_from_this());
}

} // namespace zindle
