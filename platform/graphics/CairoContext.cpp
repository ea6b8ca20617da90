#include "platform/graphics/CairoContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TangentArc.h"
#include "platform/graphics/TextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

bool finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool finiteRect(const Rect& r) {
    return finite({r.x(), r.y(), r.width(), r.height()});
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

bool invertible(const AffineTransform& t) {
    const double det = double(t.a) * t.d - double(t.b) * t.c;
    return finite({t.a, t.b, t.c, t.d, t.tx, t.ty}) && std::fabs(det) > 1e-12;
}

float clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Keeps the current path across an operation that needs the path for itself (painting a
// rectangle, clipping to one, text, gradients): the phone's equivalents leave it alone.
class PathKeeper {
public:
    explicit PathKeeper(cairo_t* cr) : cr_(cr) {
        if (cairo_has_current_point(cr_)) {
            path_ = cairo_copy_path(cr_);
        }
        cairo_new_path(cr_);
    }
    ~PathKeeper() {
        cairo_new_path(cr_);
        if (path_) {
            cairo_append_path(cr_, path_);
            cairo_path_destroy(path_);
        }
    }
    PathKeeper(const PathKeeper&) = delete;
    PathKeeper& operator=(const PathKeeper&) = delete;

private:
    cairo_t* cr_;
    cairo_path_t* path_ = nullptr;
};

} // namespace

CairoContext::CairoContext(Size size, float scale)
    : size_(size), scale_(std::isfinite(scale) && scale > 0 ? std::min(scale, 8.0f) : 1) {
    auto pixels = [&](float points) {
        if (!std::isfinite(points) || points <= 0) {
            return 0;
        }
        return int(std::min(std::ceil(points * scale_), float(Image::maxDimension)));
    };
    surface_ =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(size.width), pixels(size.height));
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
    cairo_set_line_width(cr_, 1);
    state_.ctm = AffineTransform::makeScale(scale_, scale_);
}

CairoContext::CairoContext(cairo_t* cr, Size size, float scale)
    : cr_(cairo_reference(cr)), size_(size), scale_(scale) {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    state_.ctm = {float(m.xx), float(m.yx), float(m.xy), float(m.yy), float(m.x0), float(m.y0)};
    cairo_set_line_width(cr_, 1);
}

CairoContext::~CairoContext() {
    cairo_destroy(cr_);
    if (surface_) {
        cairo_surface_destroy(surface_);
    }
}

std::shared_ptr<Image> CairoContext::image() const {
    cairo_surface_t* target = surface_ ? surface_ : cairo_get_target(cr_);
    return Image::fromCairoSurface(target, scale_);
}

void CairoContext::saveGState() {
    cairo_save(cr_);
    saved_.push_back(state_);
}

void CairoContext::restoreGState() {
    // An unbalanced restore would put cairo into a permanent error state.
    if (saved_.empty()) {
        return;
    }
    cairo_restore(cr_);
    state_ = saved_.back();
    saved_.pop_back();
}

void CairoContext::applyTransform(const AffineTransform& t) {
    const AffineTransform next = t.concat(state_.ctm);
    state_.ctm = next;
    if (state_.degenerate) {
        return;
    }
    if (!invertible(next)) {
        // A scale of zero (common at the start of a zoom animation) draws nothing; cairo
        // would refuse the matrix and stop drawing for good.
        state_.degenerate = true;
        return;
    }
    const cairo_matrix_t m = toCairo(t);
    cairo_transform(cr_, &m);
}

void CairoContext::translateCTM(float tx, float ty) {
    applyTransform(AffineTransform::makeTranslation(tx, ty));
}

void CairoContext::scaleCTM(float sx, float sy) {
    applyTransform(AffineTransform::makeScale(sx, sy));
}

void CairoContext::concatCTM(const AffineTransform& t) {
    applyTransform(t);
}

AffineTransform CairoContext::ctm() const {
    return state_.ctm;
}

void CairoContext::setAlpha(float alpha) {
    state_.alpha = clamp01(alpha);
}

void CairoContext::setSource(const Color& color) const {
    cairo_set_source_rgba(cr_, clamp01(color.r), clamp01(color.g), clamp01(color.b),
                          clamp01(color.a) * state_.alpha);
}

void CairoContext::beginPath() {
    cairo_new_path(cr_);
}

void CairoContext::moveToPoint(float x, float y) {
    if (canDraw() && finite({x, y})) {
        cairo_move_to(cr_, x, y);
    }
}

void CairoContext::addLineToPoint(float x, float y) {
    if (canDraw() && finite({x, y})) {
        cairo_line_to(cr_, x, y);
    }
}

void CairoContext::addArcToPoint(float x1, float y1, float x2, float y2, float radius) {
    if (!canDraw() || !finite({x1, y1, x2, y2, radius})) {
        return;
    }
    if (!cairo_has_current_point(cr_)) {
        cairo_move_to(cr_, x1, y1);
        return;
    }
    double cx = 0, cy = 0;
    cairo_get_current_point(cr_, &cx, &cy);
    const auto arc = TangentArc::compute({float(cx), float(cy)}, {x1, y1}, {x2, y2}, radius);
    if (!arc) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    cairo_line_to(cr_, arc->tangent1.x, arc->tangent1.y);
    if (arc->clockwise == 0) {
        cairo_arc(cr_, arc->centre.x, arc->centre.y, arc->radius, arc->startAngle, arc->endAngle);
    } else {
        cairo_arc_negative(cr_, arc->centre.x, arc->centre.y, arc->radius, arc->startAngle,
                           arc->endAngle);
    }
}

void CairoContext::addArc(float x, float y, float radius, float startAngle, float endAngle,
                          int clockwise) {
    if (!canDraw() || !finite({x, y, radius, startAngle, endAngle}) || radius < 0) {
        return;
    }
    // cairo_arc runs through increasing angles, which in this y-down space is clockwise on
    // screen: the flag's 0.
    if (clockwise == 0) {
        cairo_arc(cr_, x, y, radius, startAngle, endAngle);
    } else {
        cairo_arc_negative(cr_, x, y, radius, startAngle, endAngle);
    }
}

void CairoContext::addRect(const Rect& rect) {
    if (canDraw() && finiteRect(rect)) {
        cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    }
}

void CairoContext::closePath() {
    if (canDraw()) {
        cairo_close_path(cr_);
    }
}

void CairoContext::clip() {
    if (canDraw()) {
        cairo_clip(cr_);
    } else {
        cairo_new_path(cr_);
    }
}

void CairoContext::clipToRect(const Rect& rect) {
    if (!canDraw() || !finiteRect(rect)) {
        return;
    }
    PathKeeper keep(cr_);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr_);
}

void CairoContext::strokePath() {
    if (!canDraw()) {
        cairo_new_path(cr_);
        return;
    }
    setSource(state_.stroke);
    cairo_stroke(cr_);
}

void CairoContext::fillPath() {
    if (!canDraw()) {
        cairo_new_path(cr_);
        return;
    }
    setSource(state_.fill);
    cairo_fill(cr_);
}

void CairoContext::setLineWidth(float width) {
    cairo_set_line_width(cr_, std::isfinite(width) ? std::max(width, 0.0f) : 1.0f);
}

void CairoContext::setStrokeColor(const Color& color) {
    state_.stroke = color;
}

void CairoContext::setFillColor(const Color& color) {
    state_.fill = color;
}

void CairoContext::fillRect(const Rect& rect) {
    if (!canDraw() || !finiteRect(rect)) {
        return;
    }
    PathKeeper keep(cr_);
    setSource(state_.fill);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr_);
}

void CairoContext::strokeRect(const Rect& rect) {
    if (!canDraw() || !finiteRect(rect)) {
        return;
    }
    PathKeeper keep(cr_);
    setSource(state_.stroke);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_stroke(cr_);
}

void CairoContext::clearRect(const Rect& rect) {
    if (!canDraw() || !finiteRect(rect)) {
        return;
    }
    PathKeeper keep(cr_);
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CairoContext::drawLinearGradient(const Color& start, const Color& end, Point startPoint,
                                      Point endPoint) {
    if (!canDraw() || !finite({startPoint.x, startPoint.y, endPoint.x, endPoint.y})) {
        return;
    }
    const double dx = double(endPoint.x) - startPoint.x, dy = double(endPoint.y) - startPoint.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) {
        return;
    }
    PathKeeper keep(cr_);
    cairo_save(cr_);
    // Nothing before the start: clip to the half-plane on the end side of the line through the
    // start point, perpendicular to the gradient. The half-plane is cut down to a polygon big
    // enough to cover the current clip.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    double reach = 1;
    for (const double cx : {x1, x2}) {
        for (const double cy : {y1, y2}) {
            reach = std::max(reach, std::hypot(cx - startPoint.x, cy - startPoint.y) + 1);
        }
    }
    const double ux = dx / length, uy = dy / length;
    const double nx = -uy, ny = ux;
    cairo_move_to(cr_, startPoint.x + nx * reach, startPoint.y + ny * reach);
    cairo_line_to(cr_, startPoint.x - nx * reach, startPoint.y - ny * reach);
    cairo_line_to(cr_, startPoint.x - nx * reach + ux * reach,
                  startPoint.y - ny * reach + uy * reach);
    cairo_line_to(cr_, startPoint.x + nx * reach + ux * reach,
                  startPoint.y + ny * reach + uy * reach);
    cairo_close_path(cr_);
    cairo_clip(cr_);

    cairo_pattern_t* pattern =
        cairo_pattern_create_linear(startPoint.x, startPoint.y, endPoint.x, endPoint.y);
    cairo_pattern_add_color_stop_rgba(pattern, 0, clamp01(start.r), clamp01(start.g),
                                      clamp01(start.b), clamp01(start.a) * state_.alpha);
    cairo_pattern_add_color_stop_rgba(pattern, 1, clamp01(end.r), clamp01(end.g), clamp01(end.b),
                                      clamp01(end.a) * state_.alpha);
    // Past the end the end colour continues.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr_);
}

void CairoContext::paintImage(const Image& image, const Rect& rect, float alpha, bool flipped) {
    const float opacity = clamp01(alpha) * state_.alpha;
    if (!canDraw() || !finiteRect(rect) || rect.width() == 0 || rect.height() == 0 ||
        opacity <= 0) {
        return;
    }
    PathKeeper keep(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, rect.x(), rect.y());
    const double pw = image.pixelWidth(), ph = image.pixelHeight();
    cairo_scale(cr_, rect.width() / pw, rect.height() / ph);
    if (flipped) {
        // Bottom-up: the first row of the picture lands at the rectangle's bottom.
        cairo_translate(cr_, 0, ph);
        cairo_scale(cr_, 1, -1);
    }
    cairo_set_source_surface(cr_, image.cairoSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    // Scaled pictures keep solid edges instead of fading into the transparent outside.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr_, 0, 0, pw, ph);
    if (opacity >= 1) {
        cairo_fill(cr_);
    } else {
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, opacity);
    }
    cairo_restore(cr_);
}

void CairoContext::drawImageAtPoint(const Image& image, Point point, float alpha) {
    paintImage(image, Rect(point, image.size()), alpha, false);
}

void CairoContext::drawImageInRect(const Image& image, const Rect& rect, float alpha) {
    paintImage(image, rect, alpha, false);
}

void CairoContext::drawImageRaw(const Image& image, const Rect& rect) {
    paintImage(image, rect, 1, true);
}

Size CairoContext::drawTextInRect(std::string_view text, const Font& font, const Rect& rect,
                                  TextAlignment alignment) {
    if (!finiteRect(rect)) {
        return {0, 0};
    }
    if (!canDraw()) {
        return TextLayout::sizeConstrained(text, font, rect.size);
    }
    PathKeeper keep(cr_);
    return TextLayout::drawInRect(cr_, text, font, rect, alignment,
                                  state_.fill.withAlpha(clamp01(state_.fill.a) * state_.alpha));
}

Size CairoContext::drawTextAtPoint(std::string_view text, const Font& font, Point point) {
    if (!finite({point.x, point.y})) {
        return {0, 0};
    }
    if (!canDraw()) {
        return TextLayout::sizeOfLine(text, font);
    }
    PathKeeper keep(cr_);
    return TextLayout::drawAtPoint(cr_, text, font, point,
                                   state_.fill.withAlpha(clamp01(state_.fill.a) * state_.alpha));
}

} // namespace zindle
