#pragma once
// CairoContext: the drawing context that makes real pixels, on a cairo image surface of its
// own (size in points times the scale: scale 2 makes a 2x picture of the same drawing) or on a
// cairo context handed in by a front end. Guards cairo against what would break it for good
// (a singular transform, an unbalanced restore, non-finite numbers): such drawing is skipped.
//
//   CairoContext ctx({480, 320}, 2);
//   ctx.setFillColor(Color::white(1));
//   ctx.fillRect({0, 0, 480, 320});
//   ctx.image()->writePNG("out.png");

#include "platform/graphics/Context.h"

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace zindle {

class CairoContext : public Context {
public:
    // A transparent ARGB surface of ceil(size * scale) pixels; the CTM starts at the scale.
    explicit CairoContext(Size size, float scale = 1);
    // Draws on a cairo context owned by someone else (a reference is held).
    CairoContext(cairo_t* cr, Size size, float scale);
    ~CairoContext() override;
    CairoContext(const CairoContext&) = delete;
    CairoContext& operator=(const CairoContext&) = delete;

    Size size() const { return size_; }
    float scale() const { return scale_; }
    cairo_t* cairo() const { return cr_; }
    // A snapshot of the pixels drawn so far, at this context's scale (none when drawing on a
    // foreign context that is not an image surface).
    std::shared_ptr<Image> image() const;

    void saveGState() override;
    void restoreGState() override;
    void translateCTM(float tx, float ty) override;
    void scaleCTM(float sx, float sy) override;
    void concatCTM(const AffineTransform& t) override;
    AffineTransform ctm() const override;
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
        Color fill = Color::black();
        Color stroke = Color::black();
        float alpha = 1;
        AffineTransform ctm;
        // Set by a singular or non-finite transform: nothing draws until the restore.
        bool degenerate = false;
    };
    bool canDraw() const { return !state_.degenerate; }
    void applyTransform(const AffineTransform& t);
    void setSource(const Color& color) const;
    void paintImage(const Image& image, const Rect& rect, float alpha, bool flipped);

    cairo_t* cr_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    Size size_;
    float scale_ = 1;
    State state_;
    std::vector<State> saved_;
};

} // namespace zindle
