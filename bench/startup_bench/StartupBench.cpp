// The launch of zindle as a program and what a user waits for after it, each timed from
// outside the process:
//   startup/headless_quit   a headless run whose script only quits, from the fork to the end
//                           of the process (wall clock), with its peak resident memory
//                           ("peak_rss", bytes). The app starts, lays out its screen, draws it
//                           once and quits; a launch that maps libraries it does not use pays
//                           for them here.
//   startup/first_banner    a headless run against adnet-server (a child process) whose data
//                           folder a first run warmed (disclaimer off, strings table and
//                           pictures cached), from the fork until the process ends right after
//                           the first ad was drawn (`waitad`, then `quit`).
//   startup/first_page      the first landing page of a run: the banner tapped a second after
//                           it was first drawn (as a person reacts), from the moment the
//                           server answered the click to the landing page's request at the
//                           server. The app warms the web engine up a quarter of a second
//                           after a banner with a web action shows; what is not ready by the
//                           tap is paid for here.
//   startup/warm_page       the same for later pages, once the web process is warm: the median
//                           of several clicks in one run (each page closed with Done).
//   browser/soak            the browser opened and closed 200 times in one run (on the virtual
//                           clock, so the animations take no time); "memory_growth" is the
//                           growth of zindle's resident memory from after the first open to
//                           after the last (bytes).
// The server's request log is read as it comes (LoggedAdServer), so times at the server are
// when its lines arrived.

#include "bench/startup_bench/LoggedAdServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using zindle::bench::LoggedAdServer;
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

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs zindle headless with the arguments (the script's output thrown away); `whileRunning`
// is handed the process while it runs and returns before the process is waited for.
Run runZindle(const std::vector<std::string>& arguments,
              const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> words = {ZINDLE_PATH, "--headless"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(ZINDLE_PATH, argv.data());
        _exit(127);
    }
    if (pid < 0) {
        return run;
    }
    if (whileRunning) {
        whileRunning(pid);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A temporary folder for scripts and the data folder, removed with it.
class WorkFolder {
public:
    WorkFolder() {
        char name[] = "/tmp/zindle-startup-XXXXXX";
        if (mkdtemp(name)) {
            path_ = name;
        }
    }
    ~WorkFolder() {
        if (!path_.empty()) {
            std::system(("rm -rf " + path_).c_str());
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string data() const { return path_ + "/data"; }
    // Writes the lines as FILE in the folder; answers its path.
    std::string write(const std::string& file, const std::vector<std::string>& lines) const {
        const std::string path = path_ + "/" + file;
        std::ofstream out(path);
        for (const auto& line : lines) {
            out << line << "\n";
        }
        return path;
    }

private:
    std::string path_;
};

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
        const Run run = runZindle(arguments);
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
    LoggedAdServer server(ADNET_SERVER_PATH);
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
        const Run run = runZindle(timed);
        if (!run.ok) {
            state.SkipWithError("no banner drawn");
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peak_rss"] = static_cast<double>(peak) * 1024;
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
        const Run run =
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
        const Run run =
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
        const Run run = runZindle({"--virtual-time", "--data-dir", work.data(), "--ad-server",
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

BENCHMARK(headlessQuit)
    ->Name("startup/headless_quit")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(firstBanner)
    ->Name("startup/first_banner")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(firstPage)
    ->Name("startup/first_page")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(warmPage)
    ->Name("startup/warm_page")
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
