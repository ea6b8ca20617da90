/*
 * Starts a private Xvfb X server when the process has no DISPLAY and publishes its display through
 * DISPLAY. ensure() keeps any DISPLAY already set; otherwise startServer forks, execs Xvfb with
 * -displayfd pointing at a pipe, and waits up to 15 seconds for the number the server writes
 * there. The pid, the display and the last failure text live in one State that is never freed;
 * every public method reads or changes it under its mutex. stop() kills and reaps only a server
 * this process started.
 */
#include "platform/web/XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle {

namespace {

struct State {
    std::mutex mutex;
    // -1 while this process runs no server; failure holds the text of the last ensure() that
    // failed and is cleared at each new attempt.
    pid_t pid = -1;
    std::string display;
    std::string failure;
};

State& state() {
    // Never destroyed: the server must stay up while other static objects still use it.
    static State* const instance = new State;
    return *instance;
}

// Reads the display number Xvfb writes to the pipe once it accepts connections.
std::string readDisplayNumber(int fd, double seconds) {
    std::string text;
    const int deadlineMs = static_cast<int>(seconds * 1000);
    int waited = 0;
    // Only poll slices that time out or are interrupted count toward the limit, 50 ms each, so 15
    // seconds allows 300 idle slices. Reading stops at a newline, past 16 bytes, at end of file or
    // on an error.
    while (waited < deadlineMs) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, 50);
        if (n < 0 && errno != EINTR) {
            break;
        }
        if (n <= 0) {
            waited += 50;
            continue;
        }
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
        if (text.find('\n') != std::string::npos || text.size() > 16) {
            break;
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // After trailing line ends are trimmed, the text must be one to six decimal digits: "99\n"
    // gives "99", while "abc" gives "" and so reports failure.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    return text;
}

bool startServer(State& s) {
    int fds[2];
    // Close-on-exec on both ends keeps the pipe out of Xvfb, apart from the one descriptor the
    // child duplicates.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        s.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        s.failure = std::string("cannot fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // PR_SET_PDEATHSIG sends SIGTERM to the child when the thread that forked it ends;
        // checking getppid afterwards covers a parent that was already gone before the call took
        // effect.
        if (getppid() != parent) {
            _exit(127);
        }
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        const int writeEnd = dup(fds[1]); // without close-on-exec
        char fdText[16];
        // The descriptor number is formatted by hand instead of with snprintf: 17 is first written
        // reversed as "71", then copied back as "17".
        int n = writeEnd, len = 0;
        char reversed[16];
        do {
            reversed[len++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0 && len < 15);
        for (int i = 0; i < len; ++i) {
            fdText[i] = reversed[len - 1 - i];
        }
        fdText[len] = '\0';
        const char* argv[] = {"Xvfb",         "-displayfd", fdText, "-screen",  "0",
                              "1280x1024x24", "-nolisten",  "tcp",  "-noreset", nullptr};
        execvp("Xvfb", const_cast<char* const*>(argv));
        _exit(127);
    }
    // Closing the parent's write end lets read see end of file if the child exits without writing.
    close(fds[1]);
    const std::string number = readDisplayNumber(fds[0], 15);
    close(fds[0]);
    if (number.empty()) {
        // With no valid number, the child is terminated and reaped, so no stray server or zombie
        // is left.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        s.failure = "Xvfb did not start (is it installed?)";
        return false;
    }
    s.pid = pid;
    s.display = ":" + number;
    // DISPLAY is set only after the number has been read, when the server already accepts
    // connections.
    setenv("DISPLAY", s.display.c_str(), 1);
    return true;
}

} // namespace

bool XvfbDisplay::ensure() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const char* current = std::getenv("DISPLAY");
    // A DISPLAY set to the empty string counts as unset.
    if (current && *current) {
        return true;
    }
    s.failure.clear();
    return startServer(s);
}

std::string XvfbDisplay::failureReason() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.failure;
}

std::string XvfbDisplay::startedDisplay() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.display;
}

void XvfbDisplay::stop() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.pid <= 0) {
        return;
    }
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    const char* current = std::getenv("DISPLAY");
    // DISPLAY is cleared only while it still names the display this process started, so a value
    // set elsewhere since is left alone.
    if (current && s.display == current) {
        unsetenv("DISPLAY");
    }
    s.pid = -1;
    s.display.clear();
}

} // namespace zindle
