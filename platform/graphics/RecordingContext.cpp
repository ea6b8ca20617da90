/*
 * Records each Context call as a RecordedOperation instead of drawing it. record() copies state_
 * (CTM, colours, line width and alpha) into every operation. CTM and state setters change state_
 * before recording, so their entries show the state after the call. Path calls append PathElements
 * to path_, each stamped with the CTM of that moment, and they track currentPoint_ and
 * subpathStart_. clip, strokePath and fillPath move path_ into their own operation and reset it.
 * Rectangle, gradient, image and text calls leave path_ alone.
 */
#include "platform/graphics/RecordingContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>

namespace zindle {

const char* RecordedOperation::name(Kind kind) {
    switch (kind) {
    case Kind::SaveGState:
        return "saveGState";
    case Kind::RestoreGState:
        return "restoreGState";
    case Kind::TranslateCTM:
        return "translateCTM";
    case Kind::ScaleCTM:
        return "scaleCTM";
    case Kind::ConcatCTM:
        return "concatCTM";
    case Kind::SetAlpha:
        return "setAlpha";
    case Kind::BeginPath:
        return "beginPath";
    case Kind::MoveToPoint:
        return "moveToPoint";
    case Kind::AddLineToPoint:
        return "addLineToPoint";
    case Kind::AddArcToPoint:
        return "addArcToPoint";
    case Kind::AddArc:
        return "addArc";
    case Kind::AddRect:
        return "addRect";
    case Kind::ClosePath:
        return "closePath";
    case Kind::Clip:
        return "clip";
    case Kind::ClipToRect:
        return "clipToRect";
    case Kind::StrokePath:
        return "strokePath";
    case Kind::FillPath:
        return "fillPath";
    case Kind::SetLineWidth:
        return "setLineWidth";
    case Kind::SetStrokeColor:
        return "setStrokeColor";
    case Kind::SetFillColor:
        return "setFillColor";
    case Kind::FillRect:
        return "fillRect";
    case Kind::StrokeRect:
        return "strokeRect";
    case Kind::ClearRect:
        return "clearRect";
    case Kind::DrawLinearGradient:
        return "drawLinearGradient";
    case Kind::DrawImageAtPoint:
        return "drawImageAtPoint";
    case Kind::DrawImageInRect:
        return "drawImageInRect";
    case Kind::DrawImageRaw:
        return "drawImageRaw";
    case Kind::DrawTextInRect:
        return "drawTextInRect";
    case Kind::DrawTextAtPoint:
        return "drawTextAtPoint";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to Kind.
    return "?";
}

using Kind = RecordedOperation::Kind;

// Only the CTM is taken from the caller; fill and stroke start black, line width 1 and alpha 1,
// from State's defaults.
RecordingContext::RecordingContext(const AffineTransform& base) {
    state_.ctm = base;
}

// Returns copies in recorded order, or an empty vector when nothing matches.
std::vector<RecordedOperation> RecordingContext::operationsOfKind(Kind kind) const {
    std::vector<RecordedOperation> out;
    std::copy_if(operations_.begin(), operations_.end(), std::back_inserter(out),
                 [kind](const RecordedOperation& op) { return op.kind == kind; });
    return out;
}

size_t RecordingContext::count(Kind kind) const {
    return size_t(std::count_if(operations_.begin(), operations_.end(),
                                [kind](const RecordedOperation& op) { return op.kind == kind; }));
}

// Drops only the recorded list; the graphics state, the save stack and the current path stay as
// they were.
void RecordingContext::clear() {
    operations_.clear();
}

// The returned reference points into operations_, so it stays valid only until the next record
// call, whose push_back may reallocate. Callers fill their extra fields right away.
RecordedOperation& RecordingContext::record(Kind kind, std::vector<float> args) {
    RecordedOperation op;
    op.kind = kind;
    op.args = std::move(args);
    op.ctm = state_.ctm;
    op.fillColor = state_.fill;
    op.strokeColor = state_.stroke;
    op.lineWidth = state_.lineWidth;
    op.alpha = state_.alpha;
    operations_.push_back(std::move(op));
    return operations_.back();
}

// Stamping the CTM here means later CTM changes do not alter elements already added.
void RecordingContext::addElement(PathElement element) {
    element.ctm = state_.ctm;
    path_.push_back(element);
}

void RecordingContext::consumePath(RecordedOperation& op) {
    // A moved-from vector is valid but unspecified, so clearing it guarantees the next path starts
    // empty. Resetting both points makes the next segment open a new subpath with a MoveTo.
    op.path = std::move(path_);
    path_.clear();
    currentPoint_.reset();
    subpathStart_.reset();
}

void RecordingContext::saveGState() {
    record(Kind::SaveGState);
    saved_.push_back(state_);
}

// A restore with nothing saved leaves the state unchanged but is still recorded.
void RecordingContext::restoreGState() {
    if (!saved_.empty()) {
        state_ = saved_.back();
        saved_.pop_back();
    }
    record(Kind::RestoreGState);
}

void RecordingContext::translateCTM(float tx, float ty) {
    state_.ctm = AffineTransform::makeTranslation(tx, ty).concat(state_.ctm);
    record(Kind::TranslateCTM, {tx, ty});
}

void RecordingContext::scaleCTM(float sx, float sy) {
    state_.ctm = AffineTransform::makeScale(sx, sy).concat(state_.ctm);
    record(Kind::ScaleCTM, {sx, sy});
}

void RecordingContext::concatCTM(const AffineTransform& t) {
    state_.ctm = t.concat(state_.ctm);
    // The six matrix entries appear in args in a, b, c, d, tx, ty order.
    record(Kind::ConcatCTM, {t.a, t.b, t.c, t.d, t.tx, t.ty});
}

void RecordingContext::setAlpha(float alpha) {
    state_.alpha = alpha;
    record(Kind::SetAlpha, {alpha});
}

void RecordingContext::beginPath() {
    // Any unpainted elements are discarded without being recorded in an operation.
    path_.clear();
    currentPoint_.reset();
    subpathStart_.reset();
    record(Kind::BeginPath);
}

void RecordingContext::moveToPoint(float x, float y) {
    PathElement e;
    e.kind = PathElement::Kind::MoveTo;
    e.point = {x, y};
    addElement(e);
    currentPoint_ = subpathStart_ = Point{x, y};
    record(Kind::MoveToPoint, {x, y});
}

void RecordingContext::addLineToPoint(float x, float y) {
    PathElement e;
    // With no current point, a line starts the path instead. For example, the first
    // addLineToPoint(5, 5) on an empty path adds MoveTo (5, 5) and makes it the subpath start.
    e.kind = currentPoint_ ? PathElement::Kind::LineTo : PathElement::Kind::MoveTo;
    e.point = {x, y};
    addElement(e);
    if (!subpathStart_) {
        subpathStart_ = Point{x, y};
    }
    currentPoint_ = Point{x, y};
    record(Kind::AddLineToPoint, {x, y});
}

void RecordingContext::addArcToPoint(float x1, float y1, float x2, float y2, float radius) {
    // Recording first gives a place to store the computed tangent arc. With no current point there
    // is only a MoveTo to (x1, y1), and tangentArc stays empty.
    auto& op = record(Kind::AddArcToPoint, {x1, y1, x2, y2, radius});
    if (!currentPoint_) {
        PathElement e;
        e.kind = PathElement::Kind::MoveTo;
        e.point = {x1, y1};
        addElement(e);
        currentPoint_ = subpathStart_ = Point{x1, y1};
        return;
    }
    op.tangentArc = TangentArc::compute(*currentPoint_, {x1, y1}, {x2, y2}, radius);
    PathElement line;
    line.kind = PathElement::Kind::LineTo;
    // When compute finds no arc, the path runs straight to the corner (x1, y1).
    if (!op.tangentArc) {
        line.point = {x1, y1};
        addElement(line);
        currentPoint_ = line.point;
        return;
    }
    // The path runs straight to the first tangent point, then along the arc; the second tangent
    // point becomes the current point.
    const TangentArc& arc = *op.tangentArc;
    line.point = arc.tangent1;
    addElement(line);
    PathElement e;
    e.kind = PathElement::Kind::Arc;
    e.point = arc.tangent2;
    e.centre = arc.centre;
    e.radius = arc.radius;
    e.startAngle = arc.startAngle;
    e.endAngle = arc.endAngle;
    e.clockwise = arc.clockwise;
    addElement(e);
    currentPoint_ = arc.tangent2;
}

void RecordingContext::addArc(float x, float y, float radius, float startAngle, float endAngle,
                              int clockwise) {
    record(Kind::AddArc, {x, y, radius, startAngle, endAngle, float(clockwise)});
    // This is the point on the circle at startAngle: for example, centre (10, 10), radius 5 and
    // startAngle 0 give (15, 10).
    const Point start{x + radius * std::cos(startAngle), y + radius * std::sin(startAngle)};
    PathElement line;
    // An existing path is joined to the arc's start by a line; otherwise the arc starts a new
    // subpath.
    line.kind = currentPoint_ ? PathElement::Kind::LineTo : PathElement::Kind::MoveTo;
    line.point = start;
    addElement(line);
    if (!subpathStart_) {
        subpathStart_ = start;
    }
    PathElement e;
    e.kind = PathElement::Kind::Arc;
    e.point = {x + radius * std::cos(endAngle), y + radius * std::sin(endAngle)};
    e.centre = {x, y};
    e.radius = radius;
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    addElement(e);
    currentPoint_ = e.point;
}

void RecordingContext::addRect(const Rect& rect) {
    auto& op = record(Kind::AddRect, {rect.x(), rect.y(), rect.width(), rect.height()});
    op.rect = rect;
    PathElement e;
    e.kind = PathElement::Kind::Rect;
    e.rect = rect;
    e.point = rect.origin;
    addElement(e);
    // The rectangle's origin becomes both the current point and the subpath start.
    currentPoint_ = subpathStart_ = rect.origin;
}

void RecordingContext::closePath() {
    record(Kind::ClosePath);
    // On an empty path only the call itself is recorded.
    if (!currentPoint_) {
        return;
    }
    PathElement e;
    e.kind = PathElement::Kind::Close;
    // The Close element carries the point it returns to, and that point becomes the current point
    // for whatever follows.
    e.point = subpathStart_.value_or(*currentPoint_);
    addElement(e);
    currentPoint_ = e.point;
}

void RecordingContext::clip() {
    // Recording first lets consumePath move the path into this Clip operation.
    consumePath(record(Kind::Clip));
}

void RecordingContext::clipToRect(const Rect& rect) {
    // Unlike clip, this neither reads nor resets the current path.
    record(Kind::ClipToRect, {rect.x(), rect.y(), rect.width(), rect.height()}).rect = rect;
}

void RecordingContext::strokePath() {
    consumePath(record(Kind::StrokePath));
}

void RecordingContext::fillPath() {
    consumePath(record(Kind::FillPath));
}

void RecordingContext::setLineWidth(float width) {
    state_.lineWidth = width;
    record(Kind::SetLineWidth, {width});
}

void RecordingContext::setStrokeColor(const Color& color) {
    state_.stroke = color;
    // The colour is kept both as four floats in args and as a Color in colors.
    record(Kind::SetStrokeColor, {color.r, color.g, color.b, color.a}).colors = {color};
}

void RecordingContext::setFillColor(const Color& color) {
    state_.fill = color;
    record(Kind::SetFillColor, {color.r, color.g, color.b, color.a}).colors = {color};
}

void RecordingContext::fillRect(const Rect& rect) {
    record(Kind::FillRect, {rect.x(), rect.y(), rect.width(), rect.height()}).rect = rect;
}

void RecordingContext::strokeRect(const Rect& rect) {
    record(Kind::StrokeRect, {rect.x(), rect.y(), rect.width(), rect.height()}).rect = rect;
}

void RecordingContext::clearRect(const Rect& rect) {
    record(Kind::ClearRect, {rect.x(), rect.y(), rect.width(), rect.height()}).rect = rect;
}

void RecordingContext::drawLinearGradient(const Color& start, const Color& end, Point startPoint,
                                          Point endPoint) {
    auto& op =
        record(Kind::DrawLinearGradient, {startPoint.x, startPoint.y, endPoint.x, endPoint.y});
    op.colors = {start, end};
    op.points = {startPoint, endPoint};
}

void RecordingContext::recordImage(RecordedOperation& op, const Image& image) {
    // weak_from_this().lock() yields a pointer only when the image is already owned by a
    // shared_ptr; otherwise op.image stays empty, while imageSize is still kept.
    op.image = image.weak_from_this().lock();
    op.imageSize = image.size();
}

void RecordingContext::drawImageAtPoint(const Image& image, Point point, float alpha) {
    auto& op = record(Kind::DrawImageAtPoint, {point.x, point.y, alpha});
    op.points = {point};
    // The rectangle takes the image's own size at the given point.
    op.rect = Rect(point, image.size());
    recordImage(op, image);
}

void RecordingContext::drawImageInRect(const Image& image, const Rect& rect, float alpha) {
    auto& op =
        record(Kind::DrawImageInRect, {rect.x(), rect.y(), rect.width(), rect.height(), alpha});
    op.rect = rect;
    recordImage(op, image);
}

// Unlike the other image draws, this takes no alpha argument.
void RecordingContext::drawImageRaw(const Image& image, const Rect& rect) {
    auto& op = record(Kind::DrawImageRaw, {rect.x(), rect.y(), rect.width(), rect.height()});
    op.rect = rect;
    recordImage(op, image);
}

Size RecordingContext::drawTextInRect(std::string_view text, const Font& font, const Rect& rect,
                                      TextAlignment alignment) {
    auto& op = record(Kind::DrawTextInRect, {rect.x(), rect.y(), rect.width(), rect.height()});
    op.rect = rect;
    op.text = std::string(text);
    op.fontName = font.fontName();
    op.fontSize = font.pointSize();
    op.alignment = alignment;
    // Lines that would end below rect's height are left out, so textSize measures only the text
    // that fits. Empty text or a non-positive width or height gives no lines and a size of zero.
    op.lines = TextLayout::linesInRect(text, font, rect.size, alignment);
    op.textSize = TextLayout::sizeOfLines(op.lines);
    return op.textSize;
}

Size RecordingContext::drawTextAtPoint(std::string_view text, const Font& font, Point point) {
    auto& op = record(Kind::DrawTextAtPoint, {point.x, point.y});
    op.points = {point};
    op.text = std::string(text);
    op.fontName = font.fontName();
    op.fontSize = font.pointSize();
    // The 2e6 box is wider than TextLayout's 1e6 limit, so the text is never wrapped, and it is
    // tall enough to keep every line. The rectangle is formed from the point and the single-line
    // size.
    op.textSize = TextLayout::sizeOfLine(text, font);
    op.lines = TextLayout::linesInRect(text, font, {2e6f, 2e6f});
    op.rect = Rect(point, op.textSize);
    return op.textSize;
}

} // namespace zindle
