// A long run of the real banner: 10 000 fresh ads on virtual time against adnet-server, one
// every 30 virtual seconds, each transfer settled by the run loop before the clock moves.
// Reports how much the resident memory grew between the first 100 ads and the end
// (memory_growth, bytes); a progress line goes to stderr every 1000 ads.

#include "bench/ad_bench/AdServerChild.h"

#include "adclient/actions/AdNetView.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <malloc.h>
#include <unistd.h>

using namespace zindle;

namespace {

constexpr int kAds = 10000;
constexpr int kSettledAds = 100;
constexpr double kRefreshInterval = 30;

// The app: a publisher with the web-link test ad, so every fresh ad is a classic ad (a picture
// banner would stop the refreshes).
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

// Resident memory in bytes, after handing freed heap pages back, so only live memory counts.
double residentBytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_RefreshSoak(benchmark::State& state) {
    bench::AdServerChild server(ADNET_SERVER_PATH);
    if (server.port() <= 0) {
        state.SkipWithError("adnet-server did not start");
        return;
    }
    char pattern[] = "/tmp/zindle-soak-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = pattern;
    FileManager::setDataDirectory(FileManager::appendingPath(root, "data"));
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
        double settledBytes = 0;
        std::shared_ptr<View> current = banner->viewWithTag(1);
        for (int i = 1; i < kAds; ++i) {
            banner->requestFreshAd();
            // The transfers settle before the clock moves on; the flip ends within a second.
            RunLoop::main().advanceBy(1);
            auto next = banner->viewWithTag(1);
            if (next && next != current) {
                ++shown;
            } else {
                ++missed;
            }
            current = std::move(next);
            RunLoop::main().advanceBy(kRefreshInterval - 1);
            if (i + 1 == kSettledAds) {
                settledBytes = residentBytes();
            }
            if ((i + 1) % 1000 == 0) {
                std::fprintf(stderr, "soak: %d of %d ads (%d shown, %d missed), resident %.1f MB\n",
                             i + 1, kAds, shown, missed, residentBytes() / (1024.0 * 1024.0));
            }
        }
        current.reset();
        const double endBytes = residentBytes();
        state.counters["memory_growth"] = endBytes - settledBytes;
        state.counters["resident_after_100"] = settledBytes;
        state.counters["resident_at_end"] = endBytes;
        state.counters["ads_shown"] = shown;
        state.counters["ads_missed"] = missed;
        if (missed > 0) {
            state.SkipWithError("fresh ads failed to show");
        }
        window->setHidden(true);
    }

    RunLoop::main().reset();
    Clock::useReal();
    FileManager::removeItem(root);
}
BENCHMARK(BM_RefreshSoak)
    ->Name("refresh/soak")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
