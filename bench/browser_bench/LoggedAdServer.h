#pragma once
// LoggedAdServer: adnet-server as a child process on a free loopback port, whose request log
// is read line by line as it comes, each line stamped with the moment it arrived (the server
// writes a line as it answers). So a benchmark times what happens between two requests at the
// server: a click's answer and the landing page's request, as zindle makes them. The server is
// ended (SIGTERM, waited for) on destruction; at most kMaximumLines lines are kept.
//
//   LoggedAdServer server(ADNET_SERVER_PATH, {"--ads", "/tmp/ads.json"});
//   ... run zindle against server.url() ...
//   auto clicks = server.times("POST /click");

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace zindle::bench {

class LoggedAdServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaximumLines = 100000;

    struct Line {
        Clock::time_point time;
        std::string text;
    };

    explicit LoggedAdServer(const std::string& program,
                            const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> words = {program, "--port", "0"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        input_ = fdopen(fds[0], "r");
        if (!input_) {
            close(fds[0]);
            return;
        }
        const std::string first = readLine();
        const std::string prefix = "listening on http://127.0.0.1:";
        if (first.starts_with(prefix)) {
            port_ = std::stoi(first.substr(prefix.size()));
        }
        reader_ = std::thread([this] {
            for (;;) {
                std::string text = readLine();
                const auto now = Clock::now();
                if (text.empty() && (std::feof(input_) || std::ferror(input_))) {
                    return;
                }
                std::lock_guard lock(mutex_);
                if (lines_.size() < kMaximumLines) {
                    lines_.push_back({now, std::move(text)});
                }
                arrived_.notify_all();
            }
        });
    }

    ~LoggedAdServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        if (input_) {
            std::fclose(input_);
        }
    }
    LoggedAdServer(const LoggedAdServer&) = delete;
    LoggedAdServer& operator=(const LoggedAdServer&) = delete;

    // The port it listens on, or 0 when it did not start.
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // When each logged request whose line starts with the prefix arrived, in order.
    std::vector<Clock::time_point> times(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        std::vector<Clock::time_point> found;
        for (const Line& line : lines_) {
            if (line.text.starts_with(prefix)) {
                found.push_back(line.time);
            }
        }
        return found;
    }

    // Waits until `count` lines start with the prefix, at most `limit`; answers whether they
    // did.
    bool waitFor(const std::string& prefix, size_t count, Clock::duration limit) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] {
            size_t n = 0;
            for (const Line& line : lines_) {
                n += line.text.starts_with(prefix) ? 1 : 0;
            }
            return n >= count;
        });
    }

    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    std::string readLine() {
        std::string line;
        for (int c; (c = std::fgetc(input_)) != EOF && c != '\n';) {
            line += char(c);
        }
        return line;
    }

    pid_t pid_ = -1;
    FILE* input_ = nullptr;
    int port_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Line> lines_;
};

} // namespace zindle::bench
