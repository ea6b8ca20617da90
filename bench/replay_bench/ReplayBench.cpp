// Sessions as files, measured from outside the process:
//   replay/sample_rotation_10min   zindle --replay of a recording of adnet-server's sample
//                                  rotation over ten minutes of virtual time (ten refreshes,
//                                  classic and flex ads, their pictures and pixels): the CPU
//                                  time of the whole replaying process, user and system
//                                  ("manual time", which the goals read as its real time),
//                                  and the size of the file per recorded
//                                  minute ("bytes_per_minute").
// The recording is made once, before the timed runs, against adnet-server as a child process;
// the replays run with the server gone.

#include "bench/common/WorkFolder.h"
#include "bench/common/ZindleProcess.h"
#include "testing/AdServerProcess.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using zindle::bench::WorkFolder;

constexpr int kMinutes = 10;

// Runs zindle with the arguments, output thrown away; answers its CPU seconds, or a negative
// number when it did not end with status 0.
double runZindle(const std::vector<std::string>& arguments) {
    const auto run = zindle::bench::ZindleProcess::run(ZINDLE_PATH, arguments);
    return run.ok ? run.cpuSeconds : -1;
}

void replaySampleRotation(benchmark::State& state) {
    WorkFolder work;
    const std::string session = work.data() + "-session.har";
    {
        zindle::test::AdServerProcess server(ADNET_SERVER_PATH, {},
                                             zindle::test::AdServerProcess::drained());
        if (!work.ok() || server.port() == 0) {
            state.SkipWithError("no temporary folder or no adnet-server");
            return;
        }
        std::vector<std::string> lines = {"alert 1", "wait 2"};
        for (int i = 0; i < kMinutes; ++i) {
            lines.push_back("wait 60");
        }
        const auto script = work.write("rotation.zs", lines);
        if (runZindle({"--headless", "--virtual-time", "--data-dir", work.data(), "--ad-server",
                       server.url(), "--script", script, "--record", session}) < 0) {
            state.SkipWithError("the recording run failed");
            return;
        }
    }
    struct stat info {};
    stat(session.c_str(), &info);
    for (auto _ : state) {
        const double cpu = runZindle({"--replay", session});
        if (cpu < 0) {
            state.SkipWithError("the replay was not identical");
            break;
        }
        state.SetIterationTime(cpu);
    }
    state.counters["bytes_per_minute"] = double(info.st_size) / kMinutes;
    unlink(session.c_str());
}

} // namespace

BENCHMARK(replaySampleRotation)
    ->Name("replay/sample_rotation_10min")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
