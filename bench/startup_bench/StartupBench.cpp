// The launch of zindle as a program: a headless run whose script only quits, timed from the
// fork to the end of the process (wall clock), with the process's peak resident memory as
// the counter "peak_rss" (bytes). The app starts, lays out its screen, draws it once and
// quits; a launch that maps libraries it does not use pays for them here.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

Run runZindle(const std::string& script, const std::string& data) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(ZINDLE_PATH, ZINDLE_PATH, "--headless", "--no-ads", "--data-dir", data.c_str(),
              "--script", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void headlessQuit(benchmark::State& state) {
    char folder[] = "/tmp/zindle-startup-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string script = std::string(folder) + "/quit.zs";
    const std::string data = std::string(folder) + "/data";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("quit\n", f);
        std::fclose(f);
    }
    runZindle(script, data); // the data folder's first start (disclaimer, defaults) once
    long peak = 0;
    for (auto _ : state) {
        const Run run = runZindle(script, data);
        if (!run.ok) {
            state.SkipWithError("zindle did not quit cleanly");
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peak_rss"] = static_cast<double>(peak) * 1024;
    std::system((std::string("rm -rf ") + folder).c_str());
}

} // namespace

BENCHMARK(headlessQuit)
    ->Name("startup/headless_quit")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
