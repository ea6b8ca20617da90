// A long run of the real banner: 10 000 fresh ads on virtual time against adnet-server, one
// every 30 virtual seconds, each transfer settled by the run loop before the clock moves.
// Reports how much the process's private resident memory grew between the first 1000 ads and
// the end (memory_growth, bytes); a progress line goes to stderr every 1000 ads. Private
// (anonymous) memory is what a leak grows: pages of library code and mapped files count in the
// resident size too, but they come in once, when a path first runs (the web engine warming up
// for the first web ad, in real time, adds about 1 MB of its code over the first few hundred
// ads), and the kernel can drop them again.
// refresh/soak shows the classic test ad every time; refresh/soak_with_flex serves the
// server's own classic and flex sample ads in turn (given with --ads), so every other flip
// builds and drops a flex ad with its assets, views and animations.

#include "adclient/actions/AdNetView.h"
#include "adclient/core/AdNetAppData.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/AdNetLocationManager.h"
#include "adclient/render/AdNetFlexAdContainerView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "testing/AdServerProcess.h"
#include "tools/adserver/SampleAds.h"
#include "json/JSONSerializer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace zindle;

namespace {

constexpr int kAds = 10000;
constexpr int kSettledAds = 1000;
constexpr double kRefreshInterval = 30;

// The app: a publisher that asks for the web-link test ad, so every fresh ad is a classic ad (a
// picture banner would stop the refreshes). Given answers are served whatever it asks.
class App : public AdNetDelegate {
public:
    std::optional<std::string> publisherId() override { return std::string("0123456789abcde"); }
    AdNetDelegateAnswer<bool> useTestAd() override { return true; }
    AdNetDelegateAnswer<std::string> testAdAction() override { return std::string("url"); }
    void didReceiveAd(const std::shared_ptr<AdNetView>&) override { ++received; }
    void didFailToReceiveAd(const std::shared_ptr<AdNetView>&) override { ++failed; }
    int received = 0;
    int failed = 0;
};

// Resident memory in bytes of one kind ("RssAnon", "RssFile"), after handing freed heap pages
// back, so only live memory counts; 0 when the kernel does not say.
double residentBytes(std::string_view kind) {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(kind) && line.size() > kind.size() && line[kind.size()] == ':') {
            return std::strtod(line.c_str() + kind.size() + 1, nullptr) * 1024; // in kB
        }
    }
    return 0;
}

// The ad client's services keep the folders they made below the data folder; each benchmark
// has its own data folder, so they start afresh in it (and none writes into a removed one).
void forgetDataFolder() {
    AdNetImageCache::resetForTesting();
    AdNetLocalizer::resetForTesting();
    AdNetLocationManager::resetForTesting();
    AdNetAppData::resetForTesting();
}

// Writes the --ads file of the sample ads named, in that order; false when one is unknown or
// the file cannot be written.
bool writeSampleAds(const std::string& path, const std::vector<std::string>& ids) {
    std::vector<Value> answers;
    for (const std::string& id : ids) {
        const adserver::SampleAd* ad = adserver::SampleAds::find(id);
        if (!ad) {
            return false;
        }
        // The server puts its own address in for {base}.
        answers.push_back(adserver::SampleAds::answer(*ad, "{base}"));
    }
    std::ofstream out(path);
    out << JSONSerializer::serializer()->serializeObject(Value::array(std::move(answers)));
    return static_cast<bool>(out.flush());
}

void BM_RefreshSoak(benchmark::State& state, bool withFlexAds) {
    char pattern[] = "/tmp/zindle-soak-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = pattern;
    std::vector<std::string> serverArguments;
    if (withFlexAds) {
        const std::string ads = FileManager::appendingPath(root, "ads.json");
        if (!writeSampleAds(ads, {"text-url", "flex-pulse", "text-app", "flex-pages"})) {
            FileManager::removeItem(root);
            state.SkipWithError("the sample ads could not be written");
            return;
        }
        serverArguments = {"--ads", ads};
    }
    test::AdServerProcess server(ADNET_SERVER_PATH, serverArguments,
                                 test::AdServerProcess::drained());
    if (server.port() <= 0) {
        FileManager::removeItem(root);
        state.SkipWithError("adnet-server did not start");
        return;
    }
    FileManager::setDataDirectory(FileManager::appendingPath(root, "data"));
    forgetDataFolder();
    AdNetConfiguration::setAdServer(server.url());
    RunLoop::main().reset();
    Clock::useVirtual(1245196800);

    for (auto _ : state) {
        auto app = std::make_shared<App>();
        auto window = std::make_shared<Window>(Rect(0, 0, 480, 320));
        window->makeKeyAndVisible();
        auto banner = AdNetView::requestAdWithDelegate(app);
        banner->setFrame(Rect(80, 272, 320, 48));
        window->addSubview(banner);
        RunLoop::main().advanceBy(kRefreshInterval);
        if (app->received != 1) {
            state.SkipWithError("the first ad did not load");
            break;
        }

        int shown = 1;
        int missed = 0;
        int flexShown = 0;
        double settledBytes = 0;
        std::shared_ptr<View> current = banner->viewWithTag(1);
        for (int i = 1; i < kAds; ++i) {
            banner->requestFreshAd();
            // The transfers settle before the clock moves on; the flip ends within a second.
            RunLoop::main().advanceBy(1);
            auto next = banner->viewWithTag(1);
            if (next && next != current) {
                ++shown;
                flexShown += std::dynamic_pointer_cast<AdNetFlexAdContainerView>(next) ? 1 : 0;
            } else {
                ++missed;
            }
            current = std::move(next);
            RunLoop::main().advanceBy(kRefreshInterval - 1);
            if (i + 1 == kSettledAds) {
                settledBytes = residentBytes("RssAnon");
            }
            if ((i + 1) % 1000 == 0) {
                std::fprintf(stderr,
                             "soak: %d of %d ads (%d shown, %d missed), resident %.1f MB private, "
                             "%.1f MB mapped files\n",
                             i + 1, kAds, shown, missed,
                             residentBytes("RssAnon") / (1024.0 * 1024.0),
                             residentBytes("RssFile") / (1024.0 * 1024.0));
            }
        }
        current.reset();
        const double endBytes = residentBytes("RssAnon");
        state.counters["memory_growth"] = endBytes - settledBytes;
        state.counters["private_after_1000"] = settledBytes;
        state.counters["private_at_end"] = endBytes;
        state.counters["mapped_files_at_end"] = residentBytes("RssFile");
        state.counters["ads_shown"] = shown;
        state.counters["ads_missed"] = missed;
        state.counters["flex_ads_shown"] = flexShown;
        if (missed > 0) {
            state.SkipWithError("fresh ads failed to show");
        } else if (withFlexAds && flexShown < (kAds - 1) / 2) {
            state.SkipWithError("the flex ads were not shown as flex ads");
        }
        window->setHidden(true);
    }

    RunLoop::main().reset();
    Clock::useReal();
    FileManager::removeItem(root);
    forgetDataFolder();
}
BENCHMARK_CAPTURE(BM_RefreshSoak, classic, false)
    ->Name("refresh/soak")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RefreshSoak, flex, true)
    ->Name("refresh/soak_with_flex")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
