#pragma once
// RecordingContext: a drawing context that draws nothing and keeps the list of operations it
// was asked for, each with its exact arguments, the CTM at the time and the graphics state
// (colours, line width, alpha). Painting operations carry the path they consumed, arc-to-point
// carries its computed tangent points and centre, and text carries the lines it was laid out
// in. Tests assert on this list.
//
//   RecordingContext rec;
//   view->drawRect(rec);
//   auto strokes = rec.operationsOfKind(RecordedOperation::Kind::StrokePath);

#include "platform/graphics/Context.h"
#include "platform/graphics/TangentArc.h"
#include "platform/graphics/TextLayout.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

// One element of a path, in the user space of the moment it was added.
struct PathElement {
    enum class Kind { MoveTo, LineTo, Arc, Rect, Close };
    Kind kind = Kind::MoveTo;
    Point point;          // MoveTo, LineTo: the point; Arc: its end point; Close: the start
    Point centre;         // Arc
    float radius = 0;     // Arc
    float startAngle = 0; // Arc
    float endAngle = 0;   // Arc
    int clockwise = 0;    // Arc: the addArc flag
    Rect rect;            // Rect
    AffineTransform ctm;  // the CTM when the element was added
};

struct RecordedOperation {
    enum class Kind {
        SaveGState,
        RestoreGState,
        TranslateCTM,
        ScaleCTM,
        ConcatCTM,
        SetAlpha,
        BeginPath,
        MoveToPoint,
        AddLineToPoint,
        AddArcToPoint,
        AddArc,
        AddRect,
        ClosePath,
        Clip,
        ClipToRect,
        StrokePath,
        FillPath,
        SetLineWidth,
        SetStrokeColor,
        SetFillColor,
        FillRect,
        StrokeRect,
        ClearRect,
        DrawLinearGradient,
        DrawImageAtPoint,
        DrawImageInRect,
        DrawImageRaw,
        DrawTextInRect,
        DrawTextAtPoint
    };
    static const char* name(Kind kind);

    Kind kind = Kind::SaveGState;
    // The call's numeric arguments in order (points and rectangles spelled out as x, y, w, h).
    std::vector<float> args;
    AffineTransform ctm; // the CTM when the call was made (after it, for CTM calls)
    Color fillColor;     // graphics state at the time
    Color strokeColor;
    float lineWidth = 1;
    float alpha = 1;

    Rect rect;                            // rectangle arguments
    std::vector<Color> colors;            // SetFillColor/SetStrokeColor: one; gradient: start, end
    std::vector<Point> points;            // gradient: start, end; image/text at a point: the point
    std::optional<TangentArc> tangentArc; // AddArcToPoint, when it makes an arc
    std::vector<PathElement> path;        // StrokePath, FillPath, Clip: the path consumed

    std::shared_ptr<const Image> image; // image draws
    Size imageSize;
    std::string text; // text draws
    std::string fontName;
    float fontSize = 0;
    TextAlignment alignment = TextAlignment::Left;
    Size textSize;               // the size answered
    std::vector<TextLine> lines; // the lines drawn, relative to the rectangle or point
};

class RecordingContext : public Context {
public:
    // The CTM starts at the given transform (identity by default).
    explicit RecordingContext(const AffineTransform& base = AffineTransform::identity());

    const std::vector<RecordedOperation>& operations() const { return operations_; }
    std::vector<RecordedOperation> operationsOfKind(RecordedOperation::Kind kind) const;
    size_t count(RecordedOperation::Kind kind) const;
    void clear();
    // The current path and its current point (none when the path is empty).
    const std::vector<PathElement>& currentPath() const { return path_; }
    std::optional<Point> currentPoint() const { return currentPoint_; }
    int saveDepth() const { return static_cast<int>(saved_.size()); }

    void saveGState() override;
    void restoreGState() override;
    void translateCTM(float tx, float ty) override;
    void scaleCTM(float sx, float sy) override;
    void concatCTM(const AffineTransform& t) override;
    AffineTransform ctm() const override { return state_.ctm; }
    void setAlpha(float alpha) override;

    void beginPath() override;
    void moveToPoint(float x, float y) override;
    void addLineToPoint(float x, float y) override;
    void addArcToPoint(float x1, float y1, float x2, float y2, float radius) override;
    void addArc(float x, float y, float radius, float startAngle, float endAngle,
                int clockwise) override;
    void addRect(const Rect& rect) override;
    void closePath() override;
    void clip() override;
    void clipToRect(const Rect& rect) override;
    void strokePath() override;
    void fillPath() override;

    void setLineWidth(float width) override;
    void setStrokeColor(const Color& color) override;
    void setFillColor(const Color& color) override;
    void fillRect(const Rect& rect) override;
    void strokeRect(const Rect& rect) override;
    void clearRect(const Rect& rect) override;

    void drawLinearGradient(const Color& start, const Color& end, Point startPoint,
                            Point endPoint) override;

    void drawImageAtPoint(const Image& image, Point point, float alpha = 1) override;
    void drawImageInRect(const Image& image, const Rect& rect, float alpha = 1) override;
    void drawImageRaw(const Image& image, const Rect& rect) override;

    Size drawTextInRect(std::string_view text, const Font& font, const Rect& rect,
                        TextAlignment alignment = TextAlignment::Left) override;
    Size drawTextAtPoint(std::string_view text, const Font& font, Point point) override;

private:
    struct State {
        AffineTransform ctm;
        Color fill = Color::black();
        Color stroke = Color::black();
        float lineWidth = 1;
        float alpha = 1;
    };
    RecordedOperation& record(RecordedOperation::Kind kind, std::vector<float> args = {});
    void addElement(PathElement element);
    void consumePath(RecordedOperation& op);
    void recordImage(RecordedOperation& op, const Image& image);

    std::vector<RecordedOperation> operations_;
    State state_;
    std::vector<State> saved_;
    std::vector<PathElement> path_;
    std::optional<Point> currentPoint_;
    std::optional<Point> subpathStart_;
};

} // namespace zindle
