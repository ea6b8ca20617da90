/*
 * Starts the server as a child whose standard output is a pipe, reads its first line to learn the
 * port, and then hands every later line either to a reader thread of ours or to a second forked
 * child that throws it away. The reader thread, collect(), appends stamped lines to lines_ under
 * mutex_ and signals arrived_. lines(), times(), waitFor() and clear() work on that same list
 * under the same mutex. The destructor ends and waits for both children before it joins the
 * reader, which then sees the end of the pipe. runToEnd() is separate: it runs a program to its
 * end and keeps both of its output streams.
 */
#include "testing/AdServerProcess.h"

#include "testing/ExecArguments.h"

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::test {

namespace {

// The port is parsed from the digits that follow this prefix on the first line.
const std::string kListening = "listening on http://127.0.0.1:";

// One line read a byte at a time, so that nothing after it is taken from the pipe (the
// drainer or the reader thread reads the rest).
std::string readFirstLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

} // namespace

AdServerProcess::AdServerProcess(const std::string& program,
                                 const std::vector<std::string>& arguments)
    : AdServerProcess(program, arguments, Options{}) {}

AdServerProcess::AdServerProcess(const std::string& program,
                                 const std::vector<std::string>& arguments, Options options) {
    // Everything the child needs is made before the fork: it only places itself and execs
    // (this process may already run threads).
    std::vector<std::string> words = {"--port", "0"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ExecArguments exec(program, words);
    // The CPU set is built in the parent, so the child only has to apply it.
    cpu_set_t only;
    CPU_ZERO(&only);
    if (options.cpu) {
        CPU_SET(*options.cpu, &only);
    }
    int fds[2];
    // Both ends are close-on-exec; dup2 gives the server a copy of the write end as its standard
    // output, and that copy stays open across execv.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        if (options.cpu) {
            sched_setaffinity(0, sizeof only, &only);
        }
        dup2(fds[1], STDOUT_FILENO);
        execv(exec.program(), exec.argv());
        // Reached only when execv fails; _exit leaves this process's handlers and destructors
        // unrun in the copy.
        _exit(127);
    }
    // The parent drops its write end, so that reads see the end of the pipe once the server and
    // any drainer are gone.
    close(fds[1]);
    out_ = fds[0];
    // When fork failed, port_ stays 0 and first_ stays empty, and the destructor still closes
    // out_.
    if (pid_ < 0) {
        return;
    }
    first_ = readFirstLine(out_);
    if (first_.starts_with(kListening)) {
        port_ = std::stoi(first_.substr(kListening.size()));
    }
    if (options.output == Output::Drain) {
        // With Collect, drainer_ stays -1; a failed fork also leaves -1, so both cases fall
        // through to the reader thread.
        drainer_ = fork();
    }
    if (drainer_ < 0) {
        // Collecting, or no second child to drain: a thread of ours reads the lines.
        reader_ = std::thread([this] { collect(); });
        return;
    }
    // The drainer holds its own copy of out_ and reads until the server closes the pipe.
    if (drainer_ == 0) {
        if (options.cpu) {
            sched_setaffinity(0, sizeof only, &only);
        }
        char buffer[4096];
        while (read(out_, buffer, sizeof buffer) > 0) {
        }
        _exit(0);
    }
    // After the drainer takes over, the parent closes its copy and marks out_ with -1 so the
    // destructor skips it.
    close(out_);
    out_ = -1;
}

AdServerProcess::~AdServerProcess() {
    for (pid_t child : {pid_, drainer_}) {
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }
    // The server is gone, so the reader sees the end of the pipe.
    if (reader_.joinable()) {
        reader_.join();
    }
    if (out_ >= 0) {
        close(out_);
    }
}

AdServerProcess::Ended AdServerProcess::runToEnd(const std::string& program,
                                                 const std::vector<std::string>& arguments) {
    const ExecArguments exec(program, arguments);
    Ended ended;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return ended;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execv(exec.program(), exec.argv());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    // Stops only when every writer has closed the pipe, which is usually when the program has
    // exited.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        ended.output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // The status stays -1 when fork failed or when the program ended by a signal rather than by
    // exiting.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        ended.status = WEXITSTATUS(status);
    }
    return ended;
}

void AdServerProcess::collect() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out_, buffer, sizeof buffer);
        // On the end of the pipe or a read error, any text left without a newline is kept as a
        // final line.
        if (n <= 0) {
            if (!pending.empty()) {
                std::lock_guard lock(mutex_);
                if (lines_.size() < kMaximumLines) {
                    lines_.push_back({Clock::now(), pending});
                }
                arrived_.notify_all();
            }
            return;
        }
        // Every line split from this one read shares a single timestamp.
        const auto now = Clock::now();
        pending.append(buffer, size_t(n));
        size_t start = 0;
        std::lock_guard lock(mutex_);
        // Lines beyond kMaximumLines are dropped, but they are still taken out of pending so the
        // tail stays correct.
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (lines_.size() < kMaximumLines) {
                lines_.push_back({now, pending.substr(start, end - start)});
            }
        }
        // Only the text after the last newline stays in pending, waiting for the next read.
        pending.erase(0, start);
        arrived_.notify_all();
    }
}

std::vector<std::string> AdServerProcess::lines(size_t atLeast) const {
    std::unique_lock lock(mutex_);
    // After two seconds it returns whatever has arrived, even when that is fewer than atLeast
    // lines.
    arrived_.wait_for(lock, std::chrono::seconds(2), [&] { return lines_.size() >= atLeast; });
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const Line& line : lines_) {
        texts.push_back(line.text);
    }
    return texts;
}

std::vector<AdServerProcess::Clock::time_point>
AdServerProcess::times(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<Clock::time_point> found;
    for (const Line& line : lines_) {
        if (line.text.starts_with(prefix)) {
            found.push_back(line.time);
        }
    }
    return found;
}

bool AdServerProcess::waitFor(const std::string& prefix, size_t count,
                              Clock::duration limit) const {
    std::unique_lock lock(mutex_);
    // The lines are counted again on every wake, because clear() may have removed some in the
    // meantime.
    return arrived_.wait_for(lock, limit, [&] {
        return size_t(std::count_if(lines_.begin(), lines_.end(), [&](const Line& line) {
                   return line.text.starts_with(prefix);
               })) >= count;
    });
}

void AdServerProcess::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace zindle::test
