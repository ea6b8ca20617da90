#pragma once
// ZindleProcess: zindle started as a program for a benchmark, its output thrown away: how long
// it ran (from the fork to its end), the CPU time it used (user and system), its peak resident
// memory as the system counts it for the child (ru_maxrss, which includes the copy of the
// benchmark made by the fork), and whether it ended well. A watcher may look at the process
// while it runs.
//
//   auto run = ZindleProcess::run(ZINDLE_PATH, {"--headless", "--no-ads", "--script", "quit.zs"});
//   auto run = ZindleProcess::run(ZINDLE_PATH, arguments, [](pid_t pid) { ... });

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zindle::bench {

class ZindleProcess {
public:
    struct Result {
        double seconds = 0;
        double cpuSeconds = 0;
        long peakKiB = 0;
        bool ok = false;
    };

    // Runs `program ARGUMENTS`; `whileRunning` is handed the process while it runs and returns
    // before the process is waited for.
    static Result run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::function<void(pid_t)>& whileRunning = {});

private:
    ZindleProcess() = delete;
};

} // namespace zindle::bench
