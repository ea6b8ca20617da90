#pragma once
// View: a rectangle on screen that draws itself and takes touches. Views form a tree: each
// owns its subviews (drawn in order, the last on top) and knows its superview weakly.
//
// Geometry lives in the view's Layer: center (the layer's position), bounds and transform
// make the frame; alpha is the layer's opacity. Property changes made between
// View::beginAnimations() and View::commitAnimations() animate: the model value changes at
// once and the layer's presentation moves there over the block's duration.
//
//   auto box = std::make_shared<View>(Rect(10, 10, 100, 50));
//   box->setBackgroundColor(Color::rgba(1, 0, 0));
//   window->addSubview(box);
//
// Subclasses draw in drawRect (in their bounds' coordinates), report their className() and
// add their own properties in describe() for the view-tree dump.

#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TimingFunction.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

class Context;
class Layer;
class ViewController;
class Window;

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum class AnimationTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2 };

class View : public Responder {
public:
    explicit View(const Rect& frame = Rect());
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The dump: a class name and the properties this class adds.
    virtual std::string className() const { return "View"; }
    virtual void describe(std::vector<std::pair<std::string, Value>>& properties) const;
    // This view and its subtree as a dictionary: "class", the described properties,
    // "subviews".
    Value describeTree() const;

    // Geometry (model values).
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    Point center() const;
    void setCenter(Point center);
    AffineTransform transform() const;
    void setTransform(const AffineTransform& transform);
    float alpha() const;
    void setAlpha(float alpha);
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    Color backgroundColor() const;
    void setBackgroundColor(const Color& color);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }

    const std::shared_ptr<Layer>& layer() const { return layer_; }

    // Hierarchy.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviewAtIndex(size_t a, size_t b);
    bool isDescendantOfView(const View* view) const;
    // This view or the first descendant (depth first, in subview order) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    // Called around hierarchy changes.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // Layout: layoutSubviews runs before the next drawing after setNeedsLayout or a size
    // change; autoresizing has then already moved the subviews.
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const { return bounds().size; }
    void sizeToFit();

    // Conversion between this view's bounds and another view's (nullptr: the window).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;
    Point convertPointToScreen(Point point) const;
    Point convertPointFromScreen(Point point) const;

    // The deepest visible, interactive descendant containing the point (in this view's
    // bounds), or this view, or nullptr. Hidden views, views with alpha below 0.01 and views
    // with user interaction off are skipped with their subtrees.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Drawing: drawRect paints the view's content in its bounds' coordinates.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect) { setNeedsDisplay(); }
    bool needsDisplay() const { return needsDisplay_; }
    virtual void drawRect(Context& context, const Rect& rect) {}
    // Draws this view and its subtree, with presentation values at `time`, into a context
    // whose origin is the view's bounds origin.
    void renderInContext(Context& context, double time, float alpha = 1);
    void renderInContext(Context& context);
    // Draws this view as seen from its superview: positioned, transformed, faded.
    void renderAsSubview(Context& context, double time, float alpha);
    // Whether this view needs frames to keep moving (a flip, a spinner).
    virtual bool isAnimatingAt(double time) const;

    // A counter that moves whenever something on screen may have changed.
    static uint64_t displayGeneration();
    static void noteDisplayChange();
    // Called at every move of the counter (main thread; keep it cheap): a display that is
    // not polled every turn schedules its next frame from here. One at a time; none clears.
    static void setDisplayChangeHandler(std::function<void()> handler);

    // Responder chain: the view controller whose view this is, else the superview.
    std::shared_ptr<Responder> nextResponder() const override;
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::weak_ptr<ViewController>& controller) {
        viewController_ = controller;
    }

    // Animation blocks. Changes to frame, bounds, center, transform, alpha and background
    // colour between begin and commit animate over the block's duration.
    using DidStopCallback =
        std::function<void(const std::string& animationID, bool finished, const std::any&)>;
    static void beginAnimations(const std::string& animationID, std::any context = {});
    static void commitAnimations();
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationRepeatCount(float count);
    static void setAnimationRepeatAutoreverses(bool autoreverses);
    static void setAnimationBeginsFromCurrentState(bool fromCurrent);
    // Flips the container: its old content turns away and the new turns in.
    static void setAnimationTransition(AnimationTransition transition,
                                       const std::shared_ptr<View>& view, bool cache);
    // The did-stop callback, run by the run loop once the block's time has passed.
    static void setAnimationDidStop(DidStopCallback callback);
    template <class T>
    static void setAnimationDelegate(std::weak_ptr<T> delegate,
                                     void (T::*didStop)(const std::string&, bool,
                                                        const std::any&)) {
        setAnimationDidStop(
            [delegate, didStop](const std::string& id, bool finished, const std::any& context) {
                if (auto strong = delegate.lock()) {
                    ((*strong).*didStop)(id, finished, context);
                }
            });
    }
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    static std::shared_ptr<const TimingFunction> timingFunctionForCurve(AnimationCurve curve);

    // A running flip of this view's content (used by drawing and by the animation block).
    // A timer drops it, with the old subviews it holds, once its time has passed.
    struct Transition {
        AnimationTransition kind = AnimationTransition::None;
        double start = 0;
        double duration = 0;
        std::shared_ptr<const TimingFunction> timing;
        std::vector<std::shared_ptr<View>> oldSubviews;
        std::function<void()> interrupted;
    };
    void startTransition(Transition transition);
    const Transition* transitionAt(double time) const;

protected:
    // Marks a model change of a key path, before it happens (animation blocks record it).
    void willChange(const char* keyPath);
    void drawSubviews(Context& context, double time, float alpha,
                      const std::vector<std::shared_ptr<View>>& views);

private:
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void detach(const std::shared_ptr<View>& view);
    void insertAt(const std::shared_ptr<View>& view, size_t index);
    AffineTransform toSuperview() const;
    AffineTransform toScreen() const;

    std::shared_ptr<Layer> layer_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> viewController_;
    std::unique_ptr<Transition> transition_;
    uint64_t transitionSerial_ = 0; // tells the end timer of a flip whether it is still current
    int tag_ = 0;
    unsigned autoresizingMask_ = AutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool clipsToBounds_ = false;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = false;
    bool needsDisplay_ = true;
};

} // namespace zindle
