// Drawing a full 480 x 320 screen with CairoContext: a dozen shapes, text, pictures and a
// gradient, the way a banner, a ball screen and a few controls draw. Report the median.

#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TextLayout.h"

#include <benchmark/benchmark.h>

#include <numbers>

using namespace zindle;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Built once per benchmark, outside the timed loop, so iterations measure drawing and layout only,
// not the making of images and fonts.
struct Assets {
    std::shared_ptr<Image> icon = Image::filled(38, 38, Color::rgba(0.9f, 0.3f, 0.1f));
    std::shared_ptr<Image> ball = Image::filled(400, 400, Color::rgba(0.1f, 0.1f, 0.4f), 2);
    std::shared_ptr<Image> action = Image::filled(24, 24, Color::rgba(0.2f, 0.6f, 0.9f));
    std::shared_ptr<Font> bold = Font::fontWithName("Helvetica-Bold", 13);
    std::shared_ptr<Font> caption = Font::fontWithName("Helvetica", 9.5f);
    std::shared_ptr<Font> body = Font::systemFontOfSize(Font::systemFontSize());
    std::shared_ptr<Font> answer = Font::fontWithName("Trebuchet MS", 20);
};

// Clips to a rounded rectangle offset by half a point and half a point wider in radius, draws the
// image inside it, then strokes a two-tone bevel around it.
void roundedTile(Context& ctx, const Image& image, Point at, float radius) {
    const Size s = image.size();
    const float r = radius + 0.5f, L = at.x + 0.5f, T = at.y + 0.5f;
    const float R = L + s.width, B = T + s.height;
    // The save before the clip path lets restoreGState drop the clip; without it the bevel and the
    // rest of the scene would stay clipped to the tile.
    ctx.saveGState();
    ctx.moveToPoint(L, T + r);
    ctx.addArcToPoint(L, B, L + r, B, r);
    ctx.addArcToPoint(R, B, R, B - r, r);
    ctx.addArcToPoint(R, T, R - r, T, r);
    ctx.addArcToPoint(L, T, L, T + r, r);
    ctx.clip();
    ctx.drawImageAtPoint(image, at);
    ctx.restoreGState();
    // Bevel: dark left and top, light right and bottom.
    const float bl = at.x + 0.25f, bt = at.y + 0.25f, br = at.x + s.width + 0.75f,
                bb = at.y + s.height + 0.75f;
    ctx.setLineWidth(0.5f);
    ctx.setStrokeColor(Color::white(0.4f));
    // The first stroke runs up the left side, round the top-left corner and halfway round the
    // top-right one (3π/2 to 7π/4); the second goes on from 7π/4, down the right side, along the
    // bottom and halfway round the bottom-left corner (π/2 to 3π/4).
    ctx.moveToPoint(bl, bb - radius);
    ctx.addArcToPoint(bl, bt, bl + radius, bt, radius);
    ctx.addArc(br - radius, bt + radius, radius, 3 * pi / 2, 7 * pi / 4, 0);
    ctx.strokePath();
    ctx.setStrokeColor(Color::white(0.937f));
    ctx.addArc(br - radius, bt + radius, radius, 7 * pi / 4, 2 * pi, 0);
    ctx.addArcToPoint(br, bb, br - radius, bb, radius);
    ctx.addArc(bl + radius, bb - radius, radius, pi / 2, 3 * pi / 4, 0);
    ctx.strokePath();
}

// Issues one frame's calls onto any Context, so the Cairo benchmark rasterises them and the
// recording benchmark only records the same sequence.
void drawScene(Context& ctx, const Assets& a) {
    // Screen background and the ball.
    ctx.setFillColor(Color::black());
    ctx.fillRect({0, 0, 480, 320});
    ctx.drawImageInRect(*a.ball, {140, 40, 200, 200});
    ctx.setFillColor(Color::white(1, 0.9f));
    ctx.drawTextInRect("Ask again later", *a.answer, {170, 120, 140, 60}, TextAlignment::Center);

    // Banner at the bottom: shine, tile, wrapped text, caption, action icon.
    ctx.saveGState();
    // Banner coordinates start at y = 272, the bottom 48 points of the 320-point screen; the clip
    // keeps its drawing in that strip until restoreGState.
    ctx.translateCTM(0, 272);
    ctx.clipToRect({0, 0, 480, 48});
    const Color base = Color::rgba(0.1f, 0.3f, 0.6f);
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRect({0, 0, 480, 48});
    ctx.drawLinearGradient(base.withAlpha(0.5f), base, {240, 0}, {240, 21});
    roundedTile(ctx, *a.icon, {4, 4.5f}, 6.5f);
    const std::string text = "Fortunes for every day of the week, free on your phone now";
    // Measured wrapped to 380 by 48 so the text can be centred vertically; e.g. a height of 16
    // puts its top at (48 - 16) / 2 = 16.
    const Size t = TextLayout::sizeConstrained(text, *a.bold, {380, 48});
    ctx.setFillColor(Color::whiteColor());
    ctx.drawTextInRect(text, *a.bold, {51, (48 - t.height) / 2, t.width, t.height});
    const Size cs = TextLayout::sizeOfLine("Ads by AdNet", *a.caption);
    // The caption is drawn only when the wrapped text is at most 24 points tall, so a frame's work
    // depends on how the text wrapped.
    if (t.height <= 24) {
        ctx.drawTextInRect("Ads by AdNet", *a.caption, {440 - cs.width, 30, cs.width, cs.height});
    }
    ctx.drawImageAtPoint(*a.action, {452, 12});
    ctx.restoreGState();

    // Controls: a segmented control, two buttons and a spinner.
    ctx.setLineWidth(1);
    // Three 70-point segments from x = 20 to 230; the middle one (i == 1) gets the blue fill and
    // white title.
    for (int i = 0; i < 3; ++i) {
        const Rect seg(20 + 70 * i, 10, 70, 30);
        ctx.setFillColor(i == 1 ? Color::rgba(0.2f, 0.4f, 0.8f) : Color::white(0.95f));
        ctx.fillRect(seg);
        ctx.setStrokeColor(Color::white(0.5f));
        ctx.strokeRect(seg);
        ctx.setFillColor(i == 1 ? Color::whiteColor() : Color::black());
        const char* titles[] = {"Yes/No", "Fortune", "Number"};
        ctx.drawTextInRect(titles[i], *a.body, seg.insetBy(4, 6), TextAlignment::Center);
    }
    for (int i = 0; i < 2; ++i) {
        const Rect button(360, 60 + 50 * i, 100, 36);
        ctx.beginPath();
        ctx.moveToPoint(button.minX(), button.midY());
        ctx.addArcToPoint(button.minX(), button.minY(), button.midX(), button.minY(), 8);
        ctx.addArcToPoint(button.maxX(), button.minY(), button.maxX(), button.midY(), 8);
        ctx.addArcToPoint(button.maxX(), button.maxY(), button.midX(), button.maxY(), 8);
        ctx.addArcToPoint(button.minX(), button.maxY(), button.minX(), button.midY(), 8);
        ctx.closePath();
        ctx.setFillColor(Color::white(0.85f));
        ctx.fillPath();
        ctx.setFillColor(Color::black());
        ctx.drawTextInRect(i == 0 ? "Settings" : "Done", *a.body, button.insetBy(6, 9),
                           TextAlignment::Center);
    }
    ctx.setStrokeColor(Color::white(0.8f));
    ctx.setLineWidth(3);
    // Eight spokes 45 degrees apart round (60, 150), from radius 8 to 16, alpha rising from 0.3 to
    // 0.86; save and restore keep each alpha to its own spoke.
    for (int i = 0; i < 8; ++i) {
        const float angle = float(i) * pi / 4;
        ctx.saveGState();
        ctx.setAlpha(0.3f + 0.08f * float(i));
        ctx.moveToPoint(60 + 8 * std::cos(angle), 150 + 8 * std::sin(angle));
        ctx.addLineToPoint(60 + 16 * std::cos(angle), 150 + 16 * std::sin(angle));
        ctx.strokePath();
        ctx.restoreGState();
    }
}

// Range 0 is the context's scale, 1 or 2; the context is made once and reused, so each iteration
// draws over the last frame.
void BM_CairoScene(benchmark::State& state) {
    const Assets assets;
    const float scale = float(state.range(0));
    CairoContext ctx({480, 320}, scale);
    for (auto _ : state) {
        drawScene(ctx, assets);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CairoScene)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A fresh RecordingContext each iteration, so the time covers building the operation list but no
// rasterising.
void BM_RecordedScene(benchmark::State& state) {
    const Assets assets;
    for (auto _ : state) {
        RecordingContext rec;
        drawScene(rec, assets);
        benchmark::DoNotOptimize(rec.operations().size());
    }
}
BENCHMARK(BM_RecordedScene)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TextConstrained(benchmark::State& state) {
    const Assets assets;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextLayout::sizeConstrained(
            "Fortunes for every day of the week, free on your phone now", *assets.bold, {380, 48}));
    }
}
BENCHMARK(BM_TextConstrained)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
