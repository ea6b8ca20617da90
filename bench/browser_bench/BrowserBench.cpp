// The embedded browser as a user meets it, zindle started as a program against adnet-server
// (a child process whose request log is read as it comes: LoggedAdServer), with a data folder
// a first run warmed:
//   browser/first_page   the first landing page of a run: the banner tapped a second after it
//                        was first drawn (as a person reacts), from the moment the server
//                        answered the click to the landing page's request at the server. The
//                        app warms the web engine up a quarter of a second after a banner with
//                        a web action shows; what is not ready by the tap is paid for here.
//   browser/warm_page    the same for later pages, once the web process is warm: the median
//                        of several clicks in one run, each page closed with Done ("fastest",
//                        "slowest": the extremes, seconds).
//   browser/soak         the browser opened and closed 200 times in one run, on the virtual
//                        clock so that its animations take no time; "memory_growth" is the
//                        growth of zindle's resident memory from after the first open to after
//                        the last (bytes).

#include "bench/browser_bench/LoggedAdServer.h"
#include "bench/startup_bench/WorkFolder.h"
#include "bench/startup_bench/ZindleProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using zindle::bench::LoggedAdServer;
using zindle::bench::WorkFolder;
using zindle::bench::ZindleProcess;
using Seconds = std::chrono::duration<double>;

// Screen points: the banner under the ball and the browser's Done button.
constexpr const char* kBanner = "240 296";
constexpr const char* kDone = "29 22";
// A classic ad whose click answer leads to one of the server's landing pages.
constexpr const char* kLandingAds = R"({"ads": [{"text": "Tap for the landing page", "6": "url",
  "8": "A title", "204": "/static/iphone/ads/icon1.png", "jsonp_url": "{base}/click?ad=c1"}],
  "pages": {"/click": {"redirect_url": "{base}/landing/welcome"}}})";
// Clicks of the warm-page run, opens of the soak.
constexpr int kWarmClicks = 9;
constexpr int kSoakOpens = 200;

ZindleProcess::Result runZindle(const std::vector<std::string>& arguments,
                                const std::function<void(pid_t)>& whileRunning = {}) {
    return ZindleProcess::run(ZINDLE_PATH, arguments, whileRunning);
}

// Resident memory of a running process, in bytes (0 once it is gone).
double residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::atof(line.c_str() + 6) * 1024;
        }
    }
    return 0;
}

// Seconds from each click's answer at the server to the next landing page request.
std::vector<double> clickToLanding(const LoggedAdServer& server) {
    const auto clicks = server.times("POST /click");
    const auto pages = server.times("GET /landing/");
    std::vector<double> out;
    size_t page = 0;
    for (const auto& click : clicks) {
        while (page < pages.size() && pages[page] < click) {
            ++page;
        }
        if (page == pages.size()) {
            break;
        }
        out.push_back(Seconds(pages[page] - click).count());
        ++page;
    }
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A work folder whose data folder has seen a first start against the server (disclaimer off).
bool warmLandingFolder(const WorkFolder& work, const LoggedAdServer& server) {
    const auto script = work.write("warm.zs", {"alert 1", "waitad 10", "quit"});
    return runZindle({"--data-dir", work.data(), "--ad-server", server.url(), "--script", script})
        .ok;
}

void firstPage(benchmark::State& state) {
    WorkFolder work;
    const std::string ads = work.write("ads.json", {kLandingAds});
    LoggedAdServer server(ADNET_SERVER_PATH, {"--ads", ads});
    if (!work.ok() || server.port() == 0 || !warmLandingFolder(work, server)) {
        state.SkipWithError("no temporary folder, no adnet-server or no banner");
        return;
    }
    const auto script = work.write(
        "first.zs", {"waitad 10", "wait 1", std::string("tap ") + kBanner, "wait 3", "quit"});
    for (auto _ : state) {
        server.clear();
        const auto run =
            runZindle({"--data-dir", work.data(), "--ad-server", server.url(), "--script", script});
        const auto pages = clickToLanding(server);
        if (!run.ok || pages.empty()) {
            state.SkipWithError("the landing page was not asked for");
            break;
        }
        state.SetIterationTime(pages.front());
    }
}

void warmPage(benchmark::State& state) {
    WorkFolder work;
    const std::string ads = work.write("ads.json", {kLandingAds});
    LoggedAdServer server(ADNET_SERVER_PATH, {"--ads", ads});
    if (!work.ok() || server.port() == 0 || !warmLandingFolder(work, server)) {
        state.SkipWithError("no temporary folder, no adnet-server or no banner");
        return;
    }
    // The web process warms up a quarter of a second after the banner shows; each page is
    // closed before the next click (the takeover's animations take about a second each way).
    std::vector<std::string> lines = {"waitad 10", "wait 3"};
    for (int i = 0; i < kWarmClicks; ++i) {
        lines.insert(lines.end(), {std::string("tap ") + kBanner, "wait 2.5",
                                   std::string("tap ") + kDone, "wait 2"});
    }
    lines.push_back("quit");
    const auto script = work.write("warm_pages.zs", lines);
    std::vector<double> pages;
    for (auto _ : state) {
        server.clear();
        const auto run =
            runZindle({"--data-dir", work.data(), "--ad-server", server.url(), "--script", script});
        pages = clickToLanding(server);
        if (!run.ok || pages.size() < size_t(kWarmClicks)) {
            state.SkipWithError("a click did not lead to its landing page");
            break;
        }
        state.SetIterationTime(median(pages));
    }
    if (!pages.empty()) {
        state.counters["fastest"] = *std::min_element(pages.begin(), pages.end());
        state.counters["slowest"] = *std::max_element(pages.begin(), pages.end());
    }
}

void browserSoak(benchmark::State& state) {
    WorkFolder work;
    const std::string ads = work.write("ads.json", {kLandingAds});
    LoggedAdServer server(ADNET_SERVER_PATH, {"--ads", ads});
    if (!work.ok() || server.port() == 0 || !warmLandingFolder(work, server)) {
        state.SkipWithError("no temporary folder, no adnet-server or no banner");
        return;
    }
    // One click more than the opens: its report marks the end of the last close.
    std::vector<std::string> lines = {"waitad 10"};
    for (int i = 0; i <= kSoakOpens; ++i) {
        lines.insert(lines.end(), {std::string("tap ") + kBanner, "wait 3",
                                   std::string("tap ") + kDone, "wait 2"});
    }
    lines.push_back("quit");
    const auto script = work.write("soak.zs", lines);
    double afterFirst = 0, afterLast = 0;
    bool ok = true;
    for (auto _ : state) {
        server.clear();
        // The second click's report comes once the first page has been opened and closed.
        const auto watch = [&](pid_t pid) {
            const auto limit = std::chrono::minutes(10);
            ok = server.waitFor("POST /click", 2, limit);
            afterFirst = residentBytes(pid);
            ok = ok && server.waitFor("POST /click", kSoakOpens + 1, limit);
            afterLast = residentBytes(pid);
        };
        const auto run = runZindle({"--virtual-time", "--data-dir", work.data(), "--ad-server",
                                    server.url(), "--script", script},
                                   watch);
        ok = ok && run.ok && clickToLanding(server).size() > size_t(kSoakOpens);
    }
    if (!ok) {
        state.SkipWithError("the browser did not open and close every time");
        return;
    }
    state.counters["memory_growth"] = afterLast - afterFirst;
    state.counters["rss_after_first_open"] = afterFirst;
}

} // namespace

BENCHMARK(firstPage)
    ->Name("browser/first_page")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(warmPage)
    ->Name("browser/warm_page")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(browserSoak)
    ->Name("browser/soak")
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
