// Drawing the whole 480 x 320 screen through the view tree, the way every frame of the
// simulator does: a dozen views with text, pictures and a gradient, drawn by Renderer into a
// Cairo surface; and the app's own answer screen with a classic ad banner under the ball.
// Report the median.

#include "adclient/core/AdNetAd.h"
#include "adclient/render/AdNetOldSchoolSingleAdView.h"
#include "app/Classes/ZindleAppDelegate.h"
#include "app/main.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

using namespace zindle;

namespace {

// A banner-like view that paints a two-colour gradient and a rounded frame.
class GradientView : public View {
public:
    using View::View;
    void drawRect(Context& ctx, const Rect& rect) override {
        const Rect b = bounds();
        ctx.saveGState();
        ctx.clipToRect(b);
        ctx.drawLinearGradient(Color::rgba(0.2f, 0.3f, 0.6f), Color::rgba(0.05f, 0.05f, 0.2f),
                               {0, 0}, {0, b.height()});
        ctx.restoreGState();
        ctx.setLineWidth(1);
        ctx.setStrokeColor(Color::white(1, 0.6f));
        ctx.moveToPoint(b.minX() + 6, b.minY() + 0.5f);
        ctx.addArcToPoint(b.maxX() - 0.5f, b.minY() + 0.5f, b.maxX() - 0.5f, b.maxY(), 6);
        ctx.addArcToPoint(b.maxX() - 0.5f, b.maxY() - 0.5f, b.minX(), b.maxY() - 0.5f, 6);
        ctx.addArcToPoint(b.minX() + 0.5f, b.maxY() - 0.5f, b.minX() + 0.5f, b.minY(), 6);
        ctx.addArcToPoint(b.minX() + 0.5f, b.minY() + 0.5f, b.maxX(), b.minY() + 0.5f, 6);
        ctx.strokePath();
    }
};

std::shared_ptr<Window> buildScreen() {
    Screen::mainScreen()->setSize({480, 320});
    auto app = Application::shared();
    app->setStatusBarHidden(true);
    auto window = std::make_shared<Window>(Rect(0, 0, 480, 320));
    window->setBackgroundColor(Color::rgba(0.05f, 0.05f, 0.1f));
    window->makeKeyAndVisible();

    auto ball =
        std::make_shared<ImageView>(Image::filled(256, 256, Color::rgba(0.4f, 0.1f, 0.6f), 2));
    ball->setFrame(Rect(112, 0, 256, 256));
    window->addSubview(ball);

    auto answer = std::make_shared<Label>(Rect(140, 90, 200, 90));
    answer->setText("Ask again later, the stars are busy");
    answer->setFont(Font::fontWithName("Trebuchet MS", 22));
    answer->setNumberOfLines(3);
    answer->setTextAlignment(TextAlignment::Center);
    answer->setTextColor(Color::whiteColor());
    answer->setBackgroundColor(Color::clear());
    window->addSubview(answer);

    auto banner = std::make_shared<GradientView>(Rect(80, 268, 320, 48));
    window->addSubview(banner);
    auto icon = std::make_shared<ImageView>(Image::filled(38, 38, Color::rgba(0.9f, 0.4f, 0.1f)));
    icon->setFrame(Rect(5, 5, 38, 38));
    banner->addSubview(icon);
    auto text = std::make_shared<Label>(Rect(48, 4, 230, 30));
    text->setText("A fine ad with two lines of text that wrap inside the banner");
    text->setFont(Font::fontWithName("Helvetica-Bold", 13));
    text->setNumberOfLines(2);
    text->setTextColor(Color::whiteColor());
    text->setBackgroundColor(Color::clear());
    banner->addSubview(text);
    auto caption = std::make_shared<Label>(Rect(48, 34, 120, 12));
    caption->setText("Ads by AdNet");
    caption->setFont(Font::fontWithName("Helvetica", 9.5f));
    caption->setTextColor(Color::white(0.8f));
    caption->setBackgroundColor(Color::clear());
    banner->addSubview(caption);
    auto action = std::make_shared<ImageView>(Image::filled(24, 24, Color::rgba(0.2f, 0.6f, 0.9f)));
    action->setFrame(Rect(288, 12, 24, 24));
    banner->addSubview(action);

    auto title = std::make_shared<Label>(Rect(12, 8, 100, 24));
    title->setText("Zindle");
    title->setTextColor(Color::whiteColor());
    title->setBackgroundColor(Color::clear());
    window->addSubview(title);

    auto ask = Button::buttonWithType(ButtonType::RoundedRect);
    ask->setFrame(Rect(8, 280, 64, 30));
    ask->setTitle("Ask");
    window->addSubview(ask);
    auto settings = Button::buttonWithType(ButtonType::RoundedRect);
    settings->setFrame(Rect(408, 280, 64, 30));
    settings->setTitle("Settings");
    window->addSubview(settings);

    auto kinds = std::make_shared<SegmentedControl>(
        std::vector<std::string>{"Free", "Yes / No", "Percent", "Two fingers"});
    kinds->setFrame(Rect(300, 40, 170, 30));
    kinds->setSelectedSegmentIndex(1);
    window->addSubview(kinds);
    return window;
}

void BM_RenderScreen(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    auto window = buildScreen();
    CairoContext ctx(Size{480, 320}, scale);
    const double now = Clock::now();
    for (auto _ : state) {
        Renderer::renderScreen(ctx, now);
        benchmark::ClobberMemory();
    }
    state.SetLabel("13 views");
    Application::shared()->reset();
}
BENCHMARK(BM_RenderScreen)
    ->Name("render/views/480x320")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// The app launched as at start-up (settings saved, so no disclaimer), with a banner holding a
// ready classic ad at the bottom centre, where the app puts it.
void BM_RenderAppWithBanner(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    char pattern[] = "/tmp/zindle-ui-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = pattern;
    FileManager::setDataDirectory(FileManager::appendingPath(root, "data"));
    UserDefaults::resetStandard();
    UserDefaults::standard()->setBool(true, "dontShowReminder");
    UserDefaults::standard()->synchronize();

    auto delegate = loadMainLayout(RandomSource::sequence({0}));
    Application::shared()->launch(delegate);
    RunLoop::main().runOnce(0);

    auto banner = std::make_shared<View>(Rect(80, 272, 320, 48));
    banner->setBackgroundColor(Color::clear());
    auto ad = AdNetAd::create(0);
    ad->setReadyContentForTesting(
        AdNetAd::ClassicAd, std::string("Ask the ball twice: a second opinion for every question"),
        Image::filled(38, 38, Color::rgba(0.9f, 0.4f, 0.1f)),
        Image::filled(24, 24, Color::rgba(0.2f, 0.6f, 0.9f)));
    auto adView = std::make_shared<AdNetOldSchoolSingleAdView>(banner->bounds());
    adView->setAd(ad);
    adView->setTag(1);
    banner->addSubview(adView);
    delegate->window()->addSubview(banner);

    CairoContext ctx(Size{480, 320}, scale);
    const double now = Clock::now();
    for (auto _ : state) {
        Renderer::renderScreen(ctx, now);
        benchmark::ClobberMemory();
    }
    banner->removeFromSuperview();
    Application::shared()->reset();
    RunLoop::main().reset();
    UserDefaults::resetStandard();
    FileManager::setDataDirectory("");
    FileManager::removeItem(root);
}
BENCHMARK(BM_RenderAppWithBanner)
    ->Name("render/app_with_banner/480x320")
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
