// The launch of zindle as a program, timed from outside the process:
//   startup/headless_quit   a headless run whose script only quits, from the fork to the end
//                           of the process (wall clock), with its peak resident memory
//                           ("peak_rss", bytes). The app starts, lays out its screen, draws it
//                           once and quits; a launch that maps libraries it does not use pays
//                           for them here.
//   startup/first_banner    a headless run against adnet-server (a child process) whose data
//                           folder a first run warmed (disclaimer off, strings table and
//                           pictures cached), from the fork until the process ends right after
//                           the first ad was drawn (`waitad`, then `quit`).
// The landing pages and the browser soak are in browser_bench: the web engine's helper
// processes they leave ending would disturb these figures.

#include "bench/common/WorkFolder.h"
#include "bench/common/ZindleProcess.h"
#include "testing/AdServerProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zindle::bench::WorkFolder;
using zindle::bench::ZindleProcess;

ZindleProcess::Result runZindle(const std::vector<std::string>& arguments) {
    std::vector<std::string> headless = {"--headless"};
    headless.insert(headless.end(), arguments.begin(), arguments.end());
    return ZindleProcess::run(ZINDLE_PATH, headless);
}

void headlessQuit(benchmark::State& state) {
    WorkFolder work;
    if (!work.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<std::string> arguments = {"--no-ads", "--data-dir", work.data(), "--script",
                                                work.write("quit.zs", {"quit"})};
    runZindle(arguments); // the data folder's first start (disclaimer, defaults) once
    long peak = 0;
    for (auto _ : state) {
        const auto run = runZindle(arguments);
        if (!run.ok) {
            state.SkipWithError("zindle did not quit cleanly");
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peak_rss"] = static_cast<double>(peak) * 1024;
}

void firstBanner(benchmark::State& state) {
    WorkFolder work;
    zindle::test::AdServerProcess server(ADNET_SERVER_PATH, {},
                                         zindle::test::AdServerProcess::drained());
    if (!work.ok() || server.port() == 0) {
        state.SkipWithError("no temporary folder or no adnet-server");
        return;
    }
    const std::vector<std::string> common = {"--data-dir", work.data(), "--ad-server", server.url(),
                                             "--script"};
    auto arguments = [&common](const std::string& script) {
        auto all = common;
        all.push_back(script);
        return all;
    };
    // The first start turns the disclaimer off and fills the caches; a second one warms the
    // system's own caches.
    const auto warm = arguments(work.write("warm.zs", {"alert 1", "waitad 10", "quit"}));
    const auto timed = arguments(work.write("banner.zs", {"waitad 10", "quit"}));
    if (!runZindle(warm).ok || !runZindle(timed).ok) {
        state.SkipWithError("no banner drawn in the warming runs");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        const auto run = runZindle(timed);
        if (!run.ok) {
            state.SkipWithError("no banner drawn");
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peak_rss"] = static_cast<double>(peak) * 1024;
}

} // namespace

BENCHMARK(headlessQuit)
    ->Name("startup/headless_quit")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(firstBanner)
    ->Name("startup/first_banner")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
