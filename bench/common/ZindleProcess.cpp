/*
 * Forks and execs a program with its output sent to /dev/null, hands its pid to an optional
 * watcher, then reaps it with wait4 to collect wall time, CPU time, peak resident size and exit
 * status.
 */
#include "bench/common/ZindleProcess.h"

#include "testing/ExecArguments.h"

#include <chrono>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::bench {

ZindleProcess::Result ZindleProcess::run(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         const std::function<void(pid_t)>& whileRunning) {
    const test::ExecArguments exec(program, arguments); // before the fork: the child only execs
    Result result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(exec.program(), exec.argv());
        _exit(127);
    }
    // A failed fork returns the default Result: ok is false and every figure is zero.
    if (pid < 0) {
        return result;
    }
    // The watcher runs on this thread, so the child is reaped only after it returns; until then it
    // stays unreaped.
    if (whileRunning) {
        whileRunning(pid);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return result;
    }
    // rusage gives seconds and microseconds apart; e.g. 1 s and 250000 µs make 1.25.
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.peakKiB = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

} // namespace zindle::bench
