// Drawing the whole 480 x 320 screen through the view tree, the way every frame of the
// simulator does: a dozen views with text, pictures and a gradient, drawn by Renderer into a
// Cairo surface; and the app's own answer screen with a classic ad banner under the ball, or
// with a rich flex ad (a shine, a bevelled logo, labels, three photo pages, an arrow; five
// animations) in the middle of its animations. Report the median.

#include "adclient/core/AdNetAd.h"
#include "adclient/render/AdNetFlexAd.h"
#include "adclient/render/AdNetFlexAdContainerView.h"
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
#include "platform/graphics/ImageDecodeCache.h"
#include "platform/graphics/tests/JPEGWriter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "json/JSONDeserializer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <span>
#include <thread>

using namespace zindle;

namespace {

// A banner-like view that paints a two-colour gradient and a rounded frame.
class GradientView : public View {
public:
    using View::View;
    // The rect argument is not used: the whole of bounds() is painted every time. First the
    // gradient is drawn inside a clip, then a one-point rounded outline is drawn over it.
    void drawRect(Context& ctx, const Rect& rect) override {
        const Rect b = bounds();
        // saveGState at this line and restoreGState after the gradient bracket the clip. This
        // keeps the clip from staying on the context for the stroke and for the drawing that
        // follows.
        ctx.saveGState();
        ctx.clipToRect(b);
        // The gradient runs from (0,0) to (0, height), so it is vertical. It goes from the lighter
        // blue at the top edge to the near-black blue at the bottom.
        ctx.drawLinearGradient(Color::rgba(0.2f, 0.3f, 0.6f), Color::rgba(0.05f, 0.05f, 0.2f),
                               {0, 0}, {0, b.height()});
        ctx.restoreGState();
        ctx.setLineWidth(1);
        ctx.setStrokeColor(Color::white(1, 0.6f));
        // The outline sits half a point inside the edges, so a 1-wide stroke lies within the
        // bounds. It starts 6 points right of the top-left corner. Each addArcToPoint rounds one
        // corner with radius 6, going clockwise: top-right, bottom-right, bottom-left, then
        // top-left.
        ctx.moveToPoint(b.minX() + 6, b.minY() + 0.5f);
        ctx.addArcToPoint(b.maxX() - 0.5f, b.minY() + 0.5f, b.maxX() - 0.5f, b.maxY(), 6);
        ctx.addArcToPoint(b.maxX() - 0.5f, b.maxY() - 0.5f, b.minX(), b.maxY() - 0.5f, 6);
        ctx.addArcToPoint(b.minX() + 0.5f, b.maxY() - 0.5f, b.minX() + 0.5f, b.minY(), 6);
        ctx.addArcToPoint(b.minX() + 0.5f, b.minY() + 0.5f, b.maxX(), b.minY() + 0.5f, 6);
        ctx.strokePath();
    }
};

// Renderer::renderScreen is given no window, so what it draws is whatever this function leaves on
// the shared screen and application. The screen size and hidden status bar are set before the
// window is made.
std::shared_ptr<Window> buildScreen() {
    Screen::mainScreen()->setSize({480, 320});
    auto app = Application::shared();
    app->setStatusBarHidden(true);
    auto window = std::make_shared<Window>(Rect(0, 0, 480, 320));
    window->setBackgroundColor(Color::rgba(0.05f, 0.05f, 0.1f));
    window->makeKeyAndVisible();

    auto ball =
        std::make_shared<ImageView>(Image::filled(256, 256, Color::rgba(0.4f, 0.1f, 0.6f), 2));
    // The ball is centred across the 480-wide screen: (480 − 256) / 2 = 112.
    ball->setFrame(Rect(112, 0, 256, 256));
    window->addSubview(ball);

    // The label's centre is at 140 + 200 / 2 = 240, the middle of the screen. Its 90..180 band
    // lies inside the ball's 0..256.
    auto answer = std::make_shared<Label>(Rect(140, 90, 200, 90));
    answer->setText("Ask again later, the stars are busy");
    answer->setFont(Font::fontWithName("Trebuchet MS", 22));
    answer->setNumberOfLines(3);
    answer->setTextAlignment(TextAlignment::Center);
    answer->setTextColor(Color::whiteColor());
    answer->setBackgroundColor(Color::clear());
    window->addSubview(answer);

    // The banner is centred horizontally at (480 − 320) / 2 = 80 and ends at 268 + 48 = 316. The
    // frames of its subviews are in the banner's own coordinates.
    auto banner = std::make_shared<GradientView>(Rect(80, 268, 320, 48));
    window->addSubview(banner);
    // The icon has a 5-point margin on every side of the 48-high banner: 5 + 38 + 5 = 48.
    auto icon = std::make_shared<ImageView>(Image::filled(38, 38, Color::rgba(0.9f, 0.4f, 0.1f)));
    icon->setFrame(Rect(5, 5, 38, 38));
    banner->addSubview(icon);
    // The text starts just past the icon (5 + 38 + 5 = 48) and ends at 278. That leaves room for
    // the action picture at 288..312, which is centred vertically at (48 − 24) / 2 = 12.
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

    // The two buttons flank the banner's 80..400 span. They sit at 8..72 and 408..472, each 8
    // points from its screen edge.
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
    // Index 1 is selected, so one segment is drawn in its selected state and the rest unselected.
    kinds->setSelectedSegmentIndex(1);
    window->addSubview(kinds);
    return window;
}

// The benchmark argument, 1 or 2 from the registration below, becomes the scale of the Cairo
// context.
void BM_RenderScreen(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    auto window = buildScreen();
    CairoContext ctx(Size{480, 320}, scale);
    // The time is taken once, so every iteration draws the same moment and nothing that depends on
    // time moves between frames.
    const double now = Clock::now();
    for (auto _ : state) {
        Renderer::renderScreen(ctx, now);
        // ClobberMemory is a compiler barrier that forces the drawing's memory writes to be
        // treated as observable. This keeps the loop body from being optimised away.
        benchmark::ClobberMemory();
    }
    state.SetLabel("13 views");
    // The application is reset after the timed loop, so later benchmarks, which launch the app
    // themselves, do not start with this window still in the shared state.
    Application::shared()->reset();
}
// The benchmark is registered once per argument: scale 1 and scale 2, reported in microseconds.
BENCHMARK(BM_RenderScreen)
    ->Name("render/views/480x320")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// The app launched as at start-up in a data folder of its own (settings saved, so no
// disclaimer); everything is reset and the folder removed at the end.
struct LaunchedApp {
    // The data directory is pointed into the new folder before the defaults are reset and written.
    // The reminder flag is then saved to that folder before launch. The random source comes from
    // the fixed list {0}, the same on every run.
    LaunchedApp() {
        char pattern[] = "/tmp/zindle-ui-bench-XXXXXX";
        // If mkdtemp fails, root stays empty and delegate stays null. The benchmarks check
        // delegate and skip, and the destructor checks root and does nothing.
        if (!mkdtemp(pattern)) {
            return;
        }
        root = pattern;
        FileManager::setDataDirectory(FileManager::appendingPath(root, "data"));
        UserDefaults::resetStandard();
        UserDefaults::standard()->setBool(true, "dontShowReminder");
        UserDefaults::standard()->synchronize();
        delegate = loadMainLayout(RandomSource::sequence({0}));
        Application::shared()->launch(delegate);
        // One turn of the main loop with no wait runs the work that the launch queued, before any
        // frame is drawn.
        RunLoop::main().runOnce(0);
    }
    // The destructor undoes the constructor's shared state first. The folder is removed last, once
    // the defaults and the data directory no longer point into it.
    ~LaunchedApp() {
        if (root.empty()) {
            return;
        }
        Application::shared()->reset();
        RunLoop::main().reset();
        UserDefaults::resetStandard();
        FileManager::setDataDirectory("");
        FileManager::removeItem(root);
    }
    LaunchedApp(const LaunchedApp&) = delete;
    LaunchedApp& operator=(const LaunchedApp&) = delete;

    std::string root;
    // None when there was no folder to launch in.
    std::shared_ptr<ZindleAppDelegate> delegate;
};

// The launched app with a banner holding a ready classic ad at the bottom centre, where the
// app puts it. With decoding, a thread (standing for the background task's worker) decodes
// the costliest picture the decoder takes, over and over, while the frames are drawn: a
// 2048 x 2048 progressive JPEG of the most scans allowed.
void renderAppWithBanner(benchmark::State& state, bool decoding) {
    const float scale = static_cast<float>(state.range(0));
    // The banner and the watcher thread below are added to this launched app. They are removed
    // before launched goes out of scope at the end of the function.
    LaunchedApp launched;
    if (!launched.delegate) {
        state.SkipWithError("no temporary folder");
        return;
    }

    // This banner is flush with the bottom of the screen: 272 + 48 = 320. It is centred at x = 80.
    auto banner = std::make_shared<View>(Rect(80, 272, 320, 48));
    banner->setBackgroundColor(Color::clear());
    auto ad = AdNetAd::create(0);
    // The ad is given its text and two pictures here rather than from a server, so it is ready to
    // draw at the first frame.
    ad->setReadyContentForTesting(
        AdNetAd::ClassicAd, std::string("Ask the ball twice: a second opinion for every question"),
        Image::filled(38, 38, Color::rgba(0.9f, 0.4f, 0.1f)),
        Image::filled(24, 24, Color::rgba(0.2f, 0.6f, 0.9f)));
    auto adView = std::make_shared<AdNetOldSchoolSingleAdView>(banner->bounds());
    adView->setAd(ad);
    adView->setTag(1);
    banner->addSubview(adView);
    launched.delegate->window()->addSubview(banner);

    // The decoder thread captures stop, decoded and the other locals by reference. It must
    // therefore be joined before the function returns, which happens right after the timed loop.
    std::atomic<bool> stop = false;
    std::atomic<int> decoded = 0;
    std::thread decoder;
    if (decoding) {
        decoder = std::thread([&] {
            // The JPEG bytes are built once, inside the thread and before its loop, so encoding is
            // not part of the repeated work.
            const auto bytes =
                testing::JPEGWriter::grayscale({.width = 2048,
                                                .height = 2048,
                                                .progressive = true,
                                                .refinementScans = Image::kMaximumJPEGScans - 2});
            while (!stop) {
                // The shared decode cache is cleared each time, so every pass really decodes
                // rather than reusing the last result.
                ImageDecodeCache::shared().clear();
                // Only decodes that produce an image are counted.
                if (Image::imageWithData(std::span<const uint8_t>(bytes))) {
                    ++decoded;
                }
            }
        });
    }

    CairoContext ctx(Size{480, 320}, scale);
    const double now = Clock::now();
    for (auto _ : state) {
        Renderer::renderScreen(ctx, now);
        benchmark::ClobberMemory();
    }
    // stop is set only after the timed loop ends, so the decoder keeps working during every
    // measured frame. When decoding is false, decoder was never started, is not joinable, and adds
    // no counter.
    stop = true;
    if (decoder.joinable()) {
        decoder.join();
        state.counters["pictures_decoded"] = double(decoded.load());
    }
    // The banner is taken out of the window before launched's destructor resets the application.
    banner->removeFromSuperview();
}

void BM_RenderAppWithBanner(benchmark::State& state) {
    renderAppWithBanner(state, false);
}
BENCHMARK(BM_RenderAppWithBanner)
    ->Name("render/app_with_banner/480x320")
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_RenderAppWithBannerWhileDecoding(benchmark::State& state) {
    renderAppWithBanner(state, true);
}
// The second thread competes with the drawing for CPU time. UseRealTime therefore reports
// wall-clock time per frame instead of the main thread's CPU time. MinTime(2) keeps the run going
// for at least two seconds of decoding.
BENCHMARK(BM_RenderAppWithBannerWhileDecoding)
    ->Name("render/app_with_banner_while_decoding/480x320")
    ->Arg(1)
    ->MinTime(2)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The richest flex ad markup we know: five pictures (given here instead of downloaded), a
// gradient, a bevelled logo that grows in, two labels (one sliding on keyframes), a paged view
// of three photos, one of them turning in 3-D, and an arrow nudging on a long repeat.
constexpr const char* kRichFlexMarkup = R"json(
{
 "$": {
  "logo": {
   "u": "http://static.adnet.example/flex/4711/logo.png"
  },
  "photo1": {
   "u": "http://static.adnet.example/flex/4711/photo_1.jpg"
  },
  "photo2": {
   "u": "http://static.adnet.example/flex/4711/photo_2.jpg"
  },
  "photo3": {
   "u": "http://static.adnet.example/flex/4711/photo_3.jpg"
  },
  "arrow": {
   "u": "http://static.adnet.example/flex/common/arrow_right.png"
  }
 },
 "ta": [0, 0, 320, 48],
 "itid": 0.75,
 "ucat": true,
 "v": [
  {
   "t": "bg",
   "f": [0, 0, 320, 48],
   "bc": [0.443, 0.514, 0.631, 1.0],
   "ia": 0.5,
   "ut": "background"
  },
  {
   "t": "i",
   "f": [4, 4, 40, 40],
   "$": "logo",
   "b": true,
   "bw": 0.5,
   "br": 6.5,
   "bcmp": 0.5,
   "bdc": [0.4, 0.4, 0.4, 1.0],
   "blc": [0.937, 0.937, 0.937, 1.0],
   "ut": "logo",
   "a": [
    {
     "t": "B",
     "kp": "transform.scale",
     "vt": "F",
     "fv": 0.2,
     "tv": 1.0,
     "d": 0.35,
     "bt": 0.0,
     "tf": "o",
     "fm": "f",
     "roc": false
    },
    {
     "t": "B",
     "kp": "opacity",
     "vt": "F",
     "fv": 0.0,
     "tv": 1.0,
     "d": 0.35,
     "bt": 0.0,
     "tf": "io",
     "fm": "f",
     "roc": false
    }
   ],
   "ag": {
    "d": 0.35,
    "fm": "fb",
    "roc": false
   }
  },
  {
   "t": "l",
   "f": [52, 3, 230, 22],
   "x": "Café Zindle — fresh roasts, 20% off today",
   "fs": 14.0,
   "fn": "Helvetica-Bold",
   "fco": [1, 1, 1, 1],
   "afstfw": true,
   "mfs": 9.0,
   "nol": 1,
   "cav": true,
   "a": [
    {
     "t": "K",
     "kp": "position",
     "vt": "P",
     "vs": [
      [167, -20],
      [167, 18],
      [167, 14]
     ],
     "kt": [0, 0.7, 1.0],
     "tfs": [
      "o",
      "i"
     ],
     "d": 1.2,
     "rc": 2.0,
     "ar": true
    }
   ]
  },
  {
   "t": "l",
   "f": [52, 25, 230, 20],
   "x": "Tap to see the \"menu of the day\" ☕ near you",
   "fs": 11.5,
   "fc": 1,
   "nol": 1,
   "bgc": [0, 0, 0, 0]
  },
  {
   "t": "p",
   "f": [220, 0, 100, 48],
   "pr": "s",
   "ip": 0,
   "p": [
    {
     "v": [
      {
       "t": "i",
       "f": [0, 0, 100, 48],
       "$": "photo1",
       "ut": "page1"
      }
     ]
    },
    {
     "v": [
      {
       "t": "i",
       "f": [0, 0, 100, 48],
       "$": "photo2",
       "ut": "page2"
      },
      {
       "t": "l",
       "f": [4, 30, 92, 16],
       "x": "Espresso 1.80€",
       "fs": 10,
       "fco": [1, 0.9, 0.2, 1]
      }
     ]
    },
    {
     "v": [
      {
       "t": "i",
       "f": [0, 0, 100, 48],
       "$": "photo3",
       "ut": "page3",
       "a": [
        {
         "t": "B",
         "kp": "transform",
         "vt": "T3",
         "fv": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
         "tv": [0.9, 0, 0, 0, 0, 0.9, 0, 0, 0, 0, 1, 0, 5, 2, 0, 1],
         "d": 2.0,
         "bt": 0.5,
         "tf": "l",
         "fm": "fb",
         "roc": false
        }
       ]
      }
     ]
    }
   ]
  },
  {
   "t": "i",
   "f": [300, 16, 14, 16],
   "$": "arrow",
   "ut": "arrow",
   "a": [
    {
     "t": "K",
     "kp": "transform",
     "vt": "AT",
     "vs": [
      [1, 0, 0, 1, 0, 0],
      [1, 0, 0, 1, 3, 0],
      [1, 0, 0, 1, 0, 0]
     ],
     "kt": [0, 0.5, 1],
     "tfs": [
      "io",
      "io"
     ],
     "d": 0.8,
     "rc": 2.0,
     "ar": true
    }
   ],
   "ag": {
    "rc": 1000000.0,
    "d": 0.8
   }
  }
 ]
}
)json";

// The app as at start-up, with a banner at the bottom centre (where the app puts it) holding
// the rich flex ad, drawn once (which starts its animations) and then drawn 0.6 s later, in
// the middle of them.
void BM_RenderAppWithFlexAd(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    LaunchedApp launched;
    if (!launched.delegate) {
        state.SkipWithError("no temporary folder");
        return;
    }

    const Value markup = JSONDeserializer::deserializer()->deserialize(
        Value::data(std::string_view(kRichFlexMarkup)));
    std::map<std::string, std::vector<uint8_t>> assets;
    const Value list = markup["$"];
    for (size_t i = 0; i < list.size(); ++i) {
        // Names starting with "photo" get 100 x 48 pictures, matching the photo views' frames.
        // Every other name gets 40 x 40. The red component grows with the index, 0.2 + 0.15·i:
        // 0.2, 0.35, 0.5, 0.65, 0.8 for the five entries.
        const bool photo = std::string_view(list.keyAt(i)).starts_with("photo");
        assets[std::string(list.keyAt(i))] =
            Image::filled(photo ? 100 : 40, photo ? 48 : 40,
                          Color::rgba(0.2f + 0.15f * float(i), 0.5f, 0.7f))
                ->pngData();
    }
    // The layout is passed without its "$" list, and the pictures are handed over through
    // setAssets before buildFlexAd is called.
    auto flexAd = AdNetFlexAd::create(markup.without("$"), {}, {}, Rect(0, 0, 320, 48));
    flexAd->setAssets(std::move(assets));
    flexAd->buildFlexAd();
    auto ad = AdNetAd::create(0);
    // The classic ad given to the container carries no text or pictures of its own. What is drawn
    // comes from the flex markup.
    ad->setReadyContentForTesting(AdNetAd::ClassicAd, std::nullopt, nullptr, nullptr);
    auto container = flexAd->containerView();
    container->setAd(ad);
    container->setTag(1);
    auto banner = std::make_shared<View>(Rect(80, 272, 320, 48));
    banner->setBackgroundColor(Color::clear());
    banner->addSubview(container);
    launched.delegate->window()->addSubview(banner);

    CairoContext ctx(Size{480, 320}, scale);
    Renderer::renderScreen(ctx, Clock::now()); // the first drawing starts the animations
    // Every iteration draws the same instant, 0.6 s after the animations began, so each measured
    // frame is the same mid-animation frame.
    const double midAnimation = Clock::now() + 0.6;
    for (auto _ : state) {
        Renderer::renderScreen(ctx, midAnimation);
        benchmark::ClobberMemory();
    }
    // Only the container's direct subviews are counted. The views inside the paged view's pages
    // are not in this number.
    state.SetLabel(std::to_string(container->subviews().size()) + " flex views");
    banner->removeFromSuperview();
}
BENCHMARK(BM_RenderAppWithFlexAd)
    ->Name("render/app_with_flex_ad/480x320")
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace

// BENCHMARK_MAIN supplies main(), which parses the benchmark library's command-line flags and runs
// every benchmark registered above.
BENCHMARK_MAIN();
