#pragma once
// Context: a 2-D drawing context in points, y down. Two back ends implement it: a Cairo
// context (real pixels, CairoContext) and a recorder (RecordingContext: the list of
// operations, so tests can assert exact shapes and colours).
//
// Paths: moveTo / addArcToPoint / addArc / addLineTo / addRect / closePath build the current
// path; strokePath, fillPath and clip consume it.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string_view>

namespace zindle {

class Image;
class Font;

enum class TextAlignment { Left, Center, Right };

class Context {
public:
    virtual ~Context() = default;

    virtual void saveGState() = 0;
    virtual void restoreGState() = 0;
    virtual void translateCTM(float tx, float ty) = 0;
    virtual void scaleCTM(float sx, float sy) = 0;
    virtual void concatCTM(const AffineTransform& t) = 0;
    virtual AffineTransform ctm() const = 0;
    virtual void setAlpha(float alpha) = 0;

    virtual void beginPath() = 0;
    virtual void moveToPoint(float x, float y) = 0;
    virtual void addLineToPoint(float x, float y) = 0;
    // Tangent arc: from the current point towards (x1, y1), turning towards (x2, y2) with
    // the given radius; a straight line joins the current point to the first tangent point.
    virtual void addArcToPoint(float x1, float y1, float x2, float y2, float radius) = 0;
    // clockwise 0 runs through increasing angles (clockwise on a y-down screen), 1 the other way.
    virtual void addArc(float x, float y, float radius, float startAngle, float endAngle,
                        int clockwise) = 0;
    virtual void addRect(const Rect& rect) = 0;
    virtual void closePath() = 0;
    virtual void clip() = 0;
    virtual void clipToRect(const Rect& rect) = 0;
    virtual void strokePath() = 0;
    virtual void fillPath() = 0;

    virtual void setLineWidth(float width) = 0;
    virtual void setStrokeColor(const Color& color) = 0;
    virtual void setFillColor(const Color& color) = 0;
    virtual void fillRect(const Rect& rect) = 0;
    virtual void strokeRect(const Rect& rect) = 0;
    virtual void clearRect(const Rect& rect) = 0;

    // Two colours at locations 0 and 1. Nothing is drawn before the start point; the end
    // colour extends past the end point (the phone's "draws after end location" option).
    virtual void drawLinearGradient(const Color& start, const Color& end, Point startPoint,
                                    Point endPoint) = 0;

    virtual void drawImageAtPoint(const Image& image, Point point, float alpha = 1) = 0;
    virtual void drawImageInRect(const Image& image, const Rect& rect, float alpha = 1) = 0;
    // The raw image draw of the phone's 2-D library: the image lands upside down in a y-down
    // space unless the caller flips the context first.
    virtual void drawImageRaw(const Image& image, const Rect& rect) = 0;

    // Text in the current fill colour. drawTextInRect wraps to the rectangle's width and cuts
    // at its height (no ellipsis); answers the size it used.
    virtual Size drawTextInRect(std::string_view text, const Font& font, const Rect& rect,
                                TextAlignment alignment = TextAlignment::Left) = 0;
    virtual Size drawTextAtPoint(std::string_view text, const Font& font, Point point) = 0;
};

} // namespace zindle
