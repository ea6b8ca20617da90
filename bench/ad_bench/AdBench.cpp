// One classic ad from request() to adDidLoad against adnet-server on loopback, beside plain
// libcurl fetching the same URLs in the same order (the ad request with its query, then the
// picture) on one reused easy handle. Caches are warm as in the app after its first ad: the
// browser icons, strings table and action icon come from the data folder. A third benchmark
// fetches the same URLs through the platform's URLConnection, to tell the network layer's cost
// from the ad's own. Each iteration times, on the wall clock, exactly the work compared: for the ad
// from request() to its adDidLoad, for the fetches from the first request out to the last body
// in (making, wiring and freeing the ad stay outside). The ad's benchmark also reports how long
// each step of its load took on average (the counters icons_us, request_us, parse_us and
// pictures_us). As in the field, the client runs on one CPU and the server, which stands for the
// remote ad network, on another (CpuPlacement), for all benchmarks alike. The goals compare the
// paired benchmarks (load/paired/...), which run both sides in every iteration, one after the
// other: measured apart, the two sides meet different moments of the machine, and their ratio
// swings by more than the margin of a goal.

#include "bench/ad_bench/CpuPlacement.h"

#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetAdDelegate.h"
#include "adclient/core/AdNetAdObserver.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocalizer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "sim/SessionRecorder.h"
#include "sim/SessionWriter.h"
#include "testing/AdServerProcess.h"
#include "json/JSONDeserializer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace zindle;

namespace {

// The app: a publisher that asks for the test ad with a web link (a classic text ad).
class App : public AdNetDelegate {
public:
    std::optional<std::string> publisherId() override { return std::string("0123456789abcde"); }
    AdNetDelegateAnswer<bool> useTestAd() override { return true; }
    AdNetDelegateAnswer<std::string> testAdAction() override { return std::string("url"); }
};

using Moment = std::chrono::steady_clock::time_point;

double secondsBetween(Moment from, Moment to) {
    return std::chrono::duration<double>(to - from).count();
}

class Controller : public AdNetAdDelegate {
public:
    Size adSize() override { return {320, 48}; }
    void adDidLoad(const std::shared_ptr<AdNetAd>&) override {
        loadedAt = std::chrono::steady_clock::now();
        ++loads;
    }
    void adDidFailToLoad(const std::shared_ptr<AdNetAd>&) override { ++failures; }
    void clickDidSucceed(const std::shared_ptr<AdNetAd>&, const Value&) override {}
    void clickDidFail(const std::shared_ptr<AdNetAd>&) override {}
    int loads = 0;
    int failures = 0;
    Moment loadedAt;
};

// Sums the time each step of the loads took.
class StepClock : public AdNetAdObserver {
public:
    void adStepDidEnd(const AdNetAd&, Step step, double seconds) override {
        totals[static_cast<size_t>(step)] += seconds;
    }
    std::array<double, 6> totals{};
};

// The CPUs, a temporary data folder and the server, shared by the benchmarks of this program.
struct Environment {
    // The server's log is drained by a child of its own: no thread here wakes for it.
    Environment()
        : server(ADNET_SERVER_PATH, {}, test::AdServerProcess::drained(placement.serverCpu())) {
        char pattern[] = "/tmp/zindle-ad-bench-XXXXXX";
        if (mkdtemp(pattern)) {
            root = pattern;
            FileManager::setDataDirectory(FileManager::appendingPath(root, "data"));
        }
        Clock::useReal();
        AdNetConfiguration::setAdServer(server.url());
    }
    ~Environment() {
        if (!root.empty()) {
            FileManager::removeItem(root);
        }
    }
    bench::CpuPlacement placement; // first: the server starts on the CPU it names
    test::AdServerProcess server;
    std::string root;
    std::shared_ptr<App> app = std::make_shared<App>();
    std::shared_ptr<Controller> controller = std::make_shared<Controller>();
};

Environment& environment() {
    static Environment env;
    return env;
}

// Loads one ad to its end; the ad, or nullptr when it failed or took too long. *seconds is the
// time from request() to adDidLoad.
std::shared_ptr<AdNetAd> loadAd(Environment& env, double* seconds = nullptr) {
    auto ad = AdNetAd::create(0);
    ad->setDelegate(env.app);
    ad->setAdDelegate(env.controller);
    const int before = env.controller->loads + env.controller->failures;
    const Moment requested = std::chrono::steady_clock::now();
    ad->request();
    const bool ended = RunLoop::main().runUntil(
        [&] { return env.controller->loads + env.controller->failures > before; }, 10);
    if (seconds) {
        *seconds = secondsBetween(requested, env.controller->loadedAt);
    }
    return ended && ad->state() == AdNetAd::Ready ? ad : nullptr;
}

void BM_AdNetLoad(benchmark::State& state) {
    Environment& env = environment();
    if (env.server.port() <= 0) {
        state.SkipWithError("adnet-server did not start");
        return;
    }
    // The first ad fills the caches.
    auto first = loadAd(env);
    if (!first || first->medium() != AdNetAd::ClassicAd) {
        state.SkipWithError("the first ad did not load as a classic ad");
        return;
    }
    auto steps = std::make_shared<StepClock>();
    AdNetAdObserver::attach(steps);
    for (auto _ : state) {
        double seconds = 0;
        auto ad = loadAd(env, &seconds);
        if (!ad) {
            AdNetAdObserver::attach(nullptr);
            state.SkipWithError("an ad failed to load");
            return;
        }
        benchmark::DoNotOptimize(ad->userImage());
        state.SetIterationTime(seconds);
    }
    AdNetAdObserver::attach(nullptr);
    const auto average = [&](AdNetAdObserver::Step step) {
        return benchmark::Counter(steps->totals[static_cast<size_t>(step)] * 1e6 /
                                  static_cast<double>(state.iterations()));
    };
    state.counters["icons_us"] = average(AdNetAdObserver::Step::Icons);
    state.counters["request_us"] = average(AdNetAdObserver::Step::Request);
    state.counters["parse_us"] = average(AdNetAdObserver::Step::Parse);
    state.counters["pictures_us"] = average(AdNetAdObserver::Step::Pictures);
}
BENCHMARK(BM_AdNetLoad)->Name("load/adnet")->UseManualTime()->Unit(benchmark::kMicrosecond);

// Starts recording the session into the file at path, as zindle --record does.
std::shared_ptr<SessionRecorder> startRecorder(const std::string& path) {
    std::string error;
    return SessionRecorder::start(
        path,
        Value::dictionary({{"format", Value::string(SessionWriter::kFormat)},
                           {"formatVersion", Value::integer(SessionWriter::kFormatVersion)}}),
        SessionRedaction(), SessionWriter::kDefaultMaxBytes, &error);
}

// The same load while the session is recorded into a file (zindle --record): every exchange
// written as it ends, as a HAR entry.
void BM_AdNetLoadRecorded(benchmark::State& state) {
    Environment& env = environment();
    if (env.server.port() <= 0) {
        state.SkipWithError("adnet-server did not start");
        return;
    }
    auto first = loadAd(env);
    if (!first) {
        state.SkipWithError("the first ad did not load");
        return;
    }
    const std::string path = env.root + "-session.har";
    auto recorder = startRecorder(path);
    if (!recorder) {
        state.SkipWithError("cannot record");
        return;
    }
    URLConnection::setTransport(recorder);
    for (auto _ : state) {
        double seconds = 0;
        auto ad = loadAd(env, &seconds);
        if (!ad) {
            state.SkipWithError("an ad failed to load");
            break;
        }
        state.SetIterationTime(seconds);
    }
    recorder->finish(0, Value::dictionary({}));
    URLConnection::setTransport(nullptr);
    FileManager::removeItem(path);
}
BENCHMARK(BM_AdNetLoadRecorded)
    ->Name("load/adnet_recorded")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

size_t gather(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// The two URLs of one warm ad load: the request with the query the ad builds, then the picture
// the answer names.
std::vector<std::string> adURLs(Environment& env, CURL* easy) {
    auto ad = AdNetAd::create(0);
    ad->setDelegate(env.app);
    auto params = ad->buildParams();
    if (!params) {
        return {};
    }
    const std::string request = AdNetConfiguration::adServerBaseURL() + AdNetAd::kRequestPath +
                                "?" + AdNetAd::queryStringFromDictionary(*params);
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, request.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK) {
        return {};
    }
    const Value answer = JSONDeserializer::deserializer()->deserializeAsDictionary(body);
    const Value picture = answer["204"];
    if (!picture.isString()) {
        return {};
    }
    return {request, AdNetConfiguration::staticContentBaseURL() + picture.str()};
}

// Plain libcurl on one reused easy handle, fetching the two URLs of a warm ad load.
class RawFetcher {
public:
    explicit RawFetcher(Environment& env) : easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &gather);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        if (env.server.port() > 0) {
            urls_ = adURLs(env, easy_);
        }
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    }
    ~RawFetcher() { curl_easy_cleanup(easy_); }
    RawFetcher(const RawFetcher&) = delete;
    RawFetcher& operator=(const RawFetcher&) = delete;

    const std::vector<std::string>& urls() const { return urls_; }

    // Fetches the URLs in order: the wall time from the first request out to the last body
    // in, or nothing when one did not answer 200.
    std::optional<double> fetchAll() {
        const Moment started = std::chrono::steady_clock::now();
        for (const std::string& url : urls_) {
            body_.clear();
            curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
            long status = 0;
            if (curl_easy_perform(easy_) != CURLE_OK ||
                curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                status != 200) {
                return std::nullopt;
            }
            benchmark::DoNotOptimize(body_.data());
        }
        return secondsBetween(started, std::chrono::steady_clock::now());
    }

private:
    CURL* easy_;
    std::vector<std::string> urls_;
    std::string body_;
};

void BM_RawFetch(benchmark::State& state) {
    RawFetcher raw(environment());
    if (raw.urls().empty()) {
        state.SkipWithError("could not fetch the ad answer");
        return;
    }
    for (auto _ : state) {
        const auto seconds = raw.fetchAll();
        if (!seconds) {
            state.SkipWithError("a fetch failed");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_RawFetch)->Name("load/raw_fetch")->UseManualTime()->Unit(benchmark::kMicrosecond);

// Counts the ends of the connections it is the delegate of.
class Fetcher : public URLConnectionDelegate {
public:
    void didFinishLoading(URLConnection&) override { ++ends; }
    void didFailWithError(URLConnection&, const Error&) override {
        ++ends;
        ++failures;
    }
    int ends = 0;
    int failures = 0;
};

// Fetches the URLs in order through the platform's URLConnection on the run loop: the wall
// time from the first request out to the last body in, or nothing when one failed.
std::optional<double> fetchThroughConnections(const std::vector<std::string>& urls,
                                              const std::shared_ptr<Fetcher>& fetcher) {
    const Moment started = std::chrono::steady_clock::now();
    for (const std::string& url : urls) {
        const int before = fetcher->ends;
        auto connection = URLConnection::start(URLRequest(url), fetcher);
        if (!RunLoop::main().runUntil([&] { return fetcher->ends > before; }, 10) ||
            fetcher->failures > 0) {
            return std::nullopt;
        }
    }
    return secondsBetween(started, std::chrono::steady_clock::now());
}

// The same two URLs through the platform's URLConnection on the run loop: what the network
// layer costs over plain libcurl, apart from the ad's own work.
void BM_ConnectionFetch(benchmark::State& state) {
    const std::vector<std::string> urls = RawFetcher(environment()).urls();
    if (urls.empty()) {
        state.SkipWithError("could not fetch the ad answer");
        return;
    }
    auto fetcher = std::make_shared<Fetcher>();
    for (auto _ : state) {
        const auto seconds = fetchThroughConnections(urls, fetcher);
        if (!seconds) {
            state.SkipWithError("a fetch failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_ConnectionFetch)
    ->Name("load/connection_fetch")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The median of a repetition's samples.
double medianOf(std::vector<double> samples) {
    if (samples.empty()) {
        return 0;
    }
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// Two ways of doing the same work, one after the other in every iteration, so that whatever
// slows the machine for a moment (another program, a busy CPU for the server) falls on both
// alike: the counters first_us and second_us are the medians of their times (wall clock) in
// the repetition. Each repetition runs for at least a second (a few thousand pairs), as the
// loopback exchange's time swings by a third from one moment to the next.
template <class First, class Second>
void runPaired(benchmark::State& state, First first, Second second) {
    std::vector<double> firsts;
    std::vector<double> seconds;
    for (auto _ : state) {
        double a = 0;
        double b = 0;
        if (!first(a) || !second(b)) {
            state.SkipWithError("a load or a fetch failed");
            return;
        }
        firsts.push_back(a);
        seconds.push_back(b);
        state.SetIterationTime(a + b);
    }
    state.counters["first_us"] = medianOf(std::move(firsts)) * 1e6;
    state.counters["second_us"] = medianOf(std::move(seconds)) * 1e6;
}

// The ad's load (first) against plain libcurl fetching its two URLs (second).
void BM_PairedLoadAndRawFetch(benchmark::State& state) {
    Environment& env = environment();
    RawFetcher raw(env);
    if (raw.urls().empty() || !loadAd(env)) {
        state.SkipWithError("could not load the first ad");
        return;
    }
    runPaired(
        state, [&](double& seconds) { return loadAd(env, &seconds) != nullptr; },
        [&](double& seconds) {
            const auto fetched = raw.fetchAll();
            seconds = fetched.value_or(0);
            return fetched.has_value();
        });
}
BENCHMARK(BM_PairedLoadAndRawFetch)
    ->Name("load/paired/adnet_vs_raw_fetch")
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

// The platform's URLConnection on the run loop (first) against plain libcurl (second), both
// fetching the ad's two URLs: what the network layer costs apart from the ad's own work.
void BM_PairedConnectionAndRawFetch(benchmark::State& state) {
    RawFetcher raw(environment());
    if (raw.urls().empty()) {
        state.SkipWithError("could not fetch the ad answer");
        return;
    }
    auto fetcher = std::make_shared<Fetcher>();
    runPaired(
        state,
        [&](double& seconds) {
            const auto fetched = fetchThroughConnections(raw.urls(), fetcher);
            seconds = fetched.value_or(0);
            return fetched.has_value();
        },
        [&](double& seconds) {
            const auto fetched = raw.fetchAll();
            seconds = fetched.value_or(0);
            return fetched.has_value();
        });
}
BENCHMARK(BM_PairedConnectionAndRawFetch)
    ->Name("load/paired/connection_vs_raw_fetch")
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

// The ad's load while the session is recorded (first) against the load alone (second).
void BM_PairedRecordedLoad(benchmark::State& state) {
    Environment& env = environment();
    if (env.server.port() <= 0 || !loadAd(env)) {
        state.SkipWithError("could not load the first ad");
        return;
    }
    const std::string path = env.root + "-paired-session.har";
    auto recorder = startRecorder(path);
    if (!recorder) {
        state.SkipWithError("cannot record");
        return;
    }
    runPaired(
        state,
        [&](double& seconds) {
            URLConnection::setTransport(recorder);
            const bool loaded = loadAd(env, &seconds) != nullptr;
            URLConnection::setTransport(nullptr);
            return loaded;
        },
        [&](double& seconds) { return loadAd(env, &seconds) != nullptr; });
    recorder->finish(0, Value::dictionary({}));
    FileManager::removeItem(path);
}
BENCHMARK(BM_PairedRecordedLoad)
    ->Name("load/paired/recorded_vs_not")
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
