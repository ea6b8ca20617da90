// The embedded browser as a user meets it, zindle started as a program against adnet-server
// (a child process whose request log is read as it comes: AdServerProcess), with a data folder
// a first run warmed:
//   browser/first_page   the first landing page of a run: the banner tapped a second after it
//                        was first drawn (as a person reacts), from the moment the server
//                        answered the click to the landing page's request at the server. The
//                        app warms the web engine up a quarter of a second after a banner with
//                        a web action shows; what is not ready by the tap is paid for here.
//   browser/warm_page    the same for later pages, once the web process is warm: the median
//                        of several clicks in one run, each page closed with Done ("fastest",
//                        "slowest": the extremes, seconds).
//   browser/soak         the browser opened and closed 240 times in one run, on the virtual
//                        clock so that its animations take no time; "memory_growth" is how
//                        much zindle's private resident memory (RssAnon, what a leak grows)
//                        grew over the last 200 opens (bytes), and a progress line goes to
//                        stderr every 40 opens. The first 40 opens warm up: the banner's
//                        label is drawn at about 13 new scales per tap and the toolkit keeps
//                        a font per scale, up to 256 (about 2.7 MB over the first 20 opens,
//                        none after). "rss_growth" is the whole resident size's growth from
//                        the first open to the last, file-backed pages (library code first
//                        run) and the warm-up included.

#include "bench/common/WorkFolder.h"
#include "bench/common/ZindleProcess.h"
#include "testing/AdServerProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zindle::bench::WorkFolder;
using zindle::bench::ZindleProcess;
using zindle::test::AdServerProcess;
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
constexpr int kSoakOpens = 240;
constexpr int kSettledOpens = 40;

ZindleProcess::Result runZindle(const std::vector<std::string>& arguments,
                                const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> headless = {"--headless"};
    headless.insert(headless.end(), arguments.begin(), arguments.end());
    return ZindleProcess::run(ZINDLE_PATH, headless, whileRunning);
}

// Resident memory of one kind ("VmRSS", "RssAnon", "RssFile") of a running process, in bytes
// (0 once it is gone).
double residentBytes(pid_t pid, std::string_view kind) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(kind) && line.size() > kind.size() && line[kind.size()] == ':') {
            return std::atof(line.c_str() + kind.size() + 1) * 1024; // in kB
        }
    }
    return 0;
}

// Seconds from each click's answer at the server to the next landing page request.
std::vector<double> clickToLanding(const AdServerProcess& server) {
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

// zindle's arguments for a script run against the server in the work folder's data folder.
std::vector<std::string> againstServer(const WorkFolder& work, const AdServerProcess& server,
                                       const std::string& script) {
    return {"--data-dir", work.data(), "--ad-server", server.url(), "--script", script};
}

// A work folder whose data folder has seen a first start against the server (disclaimer off).
bool warmLandingFolder(const WorkFolder& work, const AdServerProcess& server) {
    return runZindle(
               againstServer(work, server, work.write("warm.zs", {"alert 1", "waitad 10", "quit"})))
        .ok;
}

// What every benchmark here runs on: a work folder, adnet-server serving the landing ads, and
// a data folder a first run warmed. `ready` is false when any of them is missing.
struct LandingRig {
    WorkFolder work;
    AdServerProcess server{ADNET_SERVER_PATH, {"--ads", work.write("ads.json", {kLandingAds})}};
    bool ready = work.ok() && server.port() != 0 && warmLandingFolder(work, server);

    std::vector<std::string> arguments(const std::string& script) const {
        return againstServer(work, server, script);
    }
};

// The script lines that open the browser from the banner and close it with Done, `times`
// times, waiting `openWait` seconds for each page; they follow `lines` and end with quit.
std::vector<std::string> openAndClose(std::vector<std::string> lines, int times,
                                      const std::string& openWait) {
    for (int i = 0; i < times; ++i) {
        lines.insert(lines.end(), {std::string("tap ") + kBanner, "wait " + openWait,
                                   std::string("tap ") + kDone, "wait 2"});
    }
    lines.push_back("quit");
    return lines;
}

void firstPage(benchmark::State& state) {
    LandingRig rig;
    if (!rig.ready) {
        state.SkipWithError("no temporary folder, no adnet-server or no banner");
        return;
    }
    const auto script = rig.work.write(
        "first.zs", {"waitad 10", "wait 1", std::string("tap ") + kBanner, "wait 3", "quit"});
    for (auto _ : state) {
        rig.server.clear();
        const auto run = runZindle(rig.arguments(script));
        const auto pages = clickToLanding(rig.server);
        if (!run.ok || pages.empty()) {
            state.SkipWithError("the landing page was not asked for");
            break;
        }
        state.SetIterationTime(pages.front());
    }
}

void warmPage(benchmark::State& state) {
    LandingRig rig;
    if (!rig.ready) {
        state.SkipWithError("no temporary folder, no adnet-server or no banner");
        return;
    }
    // The web process warms up a quarter of a second after the banner shows; each page is
    // closed before the next click (the takeover's animations take about a second each way).
    const auto script =
        rig.work.write("warm_pages.zs", openAndClose({"waitad 10", "wait 3"}, kWarmClicks, "2.5"));
    std::vector<double> pages;
    for (auto _ : state) {
        rig.server.clear();
        const auto run = runZindle(rig.arguments(script));
        pages = clickToLanding(rig.server);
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
    LandingRig rig;
    if (!rig.ready) {
        state.SkipWithError("no temporary folder, no adnet-server or no banner");
        return;
    }
    // One click more than the opens: its report marks the end of the last close.
    const auto script = rig.work.write("soak.zs", openAndClose({"waitad 10"}, kSoakOpens + 1, "3"));
    double afterFirst = 0, afterLast = 0, privateSettled = 0, privateLast = 0;
    bool ok = true;
    for (auto _ : state) {
        rig.server.clear();
        // Click n + 1's report comes once the nth page has been opened and closed.
        const auto watch = [&](pid_t pid) {
            const auto limit = std::chrono::minutes(10);
            for (int opens = 1; opens <= kSoakOpens && ok; ++opens) {
                ok = rig.server.waitFor("POST /click", opens + 1, limit);
                if (opens == 1) {
                    afterFirst = residentBytes(pid, "VmRSS");
                }
                if (opens == kSettledOpens) {
                    privateSettled = residentBytes(pid, "RssAnon");
                }
                if (opens % kSettledOpens == 0) {
                    std::fprintf(stderr, "%d opens: private %.0f KB, files %.0f KB\n", opens,
                                 residentBytes(pid, "RssAnon") / 1024,
                                 residentBytes(pid, "RssFile") / 1024);
                }
            }
            privateLast = residentBytes(pid, "RssAnon");
            afterLast = residentBytes(pid, "VmRSS");
        };
        auto arguments = rig.arguments(script);
        arguments.insert(arguments.begin(), "--virtual-time");
        const auto run = runZindle(arguments, watch);
        ok = ok && run.ok && clickToLanding(rig.server).size() > size_t(kSoakOpens);
    }
    if (!ok) {
        state.SkipWithError("the browser did not open and close every time");
        return;
    }
    state.counters["memory_growth"] = privateLast - privateSettled;
    state.counters["rss_growth"] = afterLast - afterFirst;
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
