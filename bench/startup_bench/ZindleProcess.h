#pragma once
// ZindleProcess: zindle started as a program for a benchmark, headless, its output thrown
// away: how long it ran (from the fork to its end), its peak resident memory as the system
// counts it for the child (ru_maxrss, which includes the copy of the benchmark made by the
// fork), and whether it ended well. A watcher may look at the process while it runs.
//
//   auto run = ZindleProcess::run(ZINDLE_PATH, {"--no-ads", "--script", "quit.zs"});
//   auto run = ZindleProcess::run(ZINDLE_PATH, arguments, [](pid_t pid) { ... });

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::bench {

class ZindleProcess {
public:
    struct Result {
        double seconds = 0;
        long peakKiB = 0;
        bool ok = false;
    };

    // Runs `program --headless ARGUMENTS`; `whileRunning` is handed the process while it runs
    // and returns before the process is waited for.
    static Result run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::function<void(pid_t)>& whileRunning = {}) {
        std::vector<std::string> words = {program, "--headless"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        Result result;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (pid < 0) {
            return result;
        }
        if (whileRunning) {
            whileRunning(pid);
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) {
            return result;
        }
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.peakKiB = usage.ru_maxrss;
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return result;
    }

private:
    ZindleProcess() = delete;
};

} // namespace zindle::bench
