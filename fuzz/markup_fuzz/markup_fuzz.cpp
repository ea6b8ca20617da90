// markup_fuzz: parses arbitrary bytes as JSON and takes the value as a flex ad's markup (an
// array stands for its views) through the whole flex ad path: the top-level keys, the views
// and their animations, one layout and drawing pass of the container on the recording
// context at its first drawing and again mid-animation, the paged views scrolled, and a click
// that gathers every history.
// - Assets are not fetched: every name the markup's "$" lists gets, in turn, a small picture,
//   the bytes of its "u" text, or nothing.
// - Exactly one outcome reaches the delegate; views exist only after a success.
// - Every number that reaches the drawing is finite while the drawing's transform is.
// - The click data holds a dictionary of histories.
// Any crash, sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/markup_fuzz/corpus, new inputs kept in build/fuzz/corpus/markup_fuzz.
//
// (Labels lay out text; the caches fontconfig keeps until the process ends are not leaks,
// see sanitizer_defaults.cpp.in.)

#include "adclient/render/AdNetClickHandler.h"
#include "adclient/render/AdNetFlexAd.h"
#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetPagingScrollView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "json/JSONDeserializer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zindle;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "markup_fuzz: %s\n", what);
    std::abort();
}

class CountingDelegate : public AdNetFlexAdDelegate {
public:
    void flexAdDidLoad(const std::shared_ptr<AdNetFlexAdLoader>&) override { ++loads; }
    void flexAd(const std::shared_ptr<AdNetFlexAdLoader>&, const Error&) override { ++failures; }
    int loads = 0;
    int failures = 0;
};

class ClickRecorder : public AdNetClickHandler {
public:
    void click(const std::shared_ptr<AdNetSingleAdView>&) override { ++clicks; }
    void click(const std::shared_ptr<AdNetSingleAdView>&, const Value& data) override {
        ++clicks;
        if (!data["interactions"].isDictionary()) {
            fault("click data without a dictionary of histories");
        }
    }
    int clicks = 0;
};

const std::vector<uint8_t>& smallPicture() {
    static const std::vector<uint8_t> png =
        Image::filled(6, 4, Color::rgba(0.1f, 0.5f, 0.9f))->pngData();
    return png;
}

// The assets a markup's "$" names, each given a picture, its own "u" bytes, or nothing.
std::map<std::string, std::vector<uint8_t>> assetsFor(const Value& list) {
    std::map<std::string, std::vector<uint8_t>> assets;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string name(list.keyAt(i));
        const Value url = list.valueAt(i)["u"];
        switch (i % 3) {
        case 0:
            assets[name] = smallPicture();
            break;
        case 1:
            if (url.isString()) {
                assets[name] = std::vector<uint8_t>(url.string().begin(), url.string().end());
            }
            break;
        default:
            break;
        }
    }
    return assets;
}

void checkDrawing(const RecordingContext& rec) {
    for (const auto& op : rec.operations()) {
        const AffineTransform& m = op.ctm;
        if (!(std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) &&
              std::isfinite(m.d) && std::isfinite(m.tx) && std::isfinite(m.ty))) {
            continue; // drawing skips such a transform altogether
        }
        for (float arg : op.args) {
            if (!std::isfinite(arg)) {
                fault(RecordedOperation::name(op.kind));
            }
        }
    }
}

void scrollEveryPagedView(View& view) {
    if (auto* pages = dynamic_cast<AdNetPagingScrollView*>(&view)) {
        const float width = pages->bounds().width();
        for (float x : {0.0f, 0.5f * width, 1.49f * width, 7.0f * width, -width}) {
            pages->scrollView()->setContentOffset({x, 0});
        }
    }
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        scrollEveryPagedView(*subview);
    }
}

void render(AdNetFlexAdContainerView& container) {
    container.layoutIfNeeded();
    RecordingContext rec;
    container.renderInContext(rec, Clock::now());
    checkDrawing(rec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Clock::useVirtual(1000);
        return true;
    }();
    (void)ready;

    const Value parsed = JSONDeserializer::deserializer()->deserialize(
        Value::data(std::span<const uint8_t>(data, size)));
    Value markup;
    if (parsed.isDictionary()) {
        markup = parsed;
    } else if (parsed.isArray()) {
        markup = Value::dictionary({{"v", parsed}});
    } else {
        return 0;
    }
    std::map<std::string, std::vector<uint8_t>> assets;
    if (const Value list = markup["$"]; list.isDictionary()) {
        assets = assetsFor(list);
        markup = markup.without("$");
    }

    auto delegate = std::make_shared<CountingDelegate>();
    auto handler = std::make_shared<ClickRecorder>();
    {
        auto flexAd = AdNetFlexAd::create(markup, delegate, {}, Rect(0, 0, 320, 48));
        flexAd->setAssets(std::move(assets));
        if (delegate->loads + delegate->failures != 0) {
            fault("an outcome while the flex ad was made");
        }
        flexAd->buildFlexAd();
        flexAd->buildFlexAd();
        if (delegate->loads + delegate->failures != 1) {
            fault("not exactly one outcome");
        }
        auto container = flexAd->containerView();
        if (delegate->failures && !container->subviews().empty()) {
            fault("views after a failure");
        }
        container->setController(handler);
        render(*container); // the first drawing starts the animations
        RunLoop::main().advanceBy(0.4);
        scrollEveryPagedView(*container);
        render(*container); // mid-animation
        container->click();
        if (handler->clicks != 1) {
            fault("a click that did not reach the controller");
        }
        RunLoop::main().advanceBy(30);
        render(*container);
    }
    RunLoop::main().reset();
    return 0;
}
