#pragma once
// ServerProcess: runs an HTTP server program (adnet-server) as a child for a test. The program
// must print "listening on http://127.0.0.1:PORT" as its first line; every later line of its
// standard output is collected. The child is ended (SIGTERM, then waited for) on destruction.
//
//   test::ServerProcess server(ADNET_SERVER_PATH, {"--port", "0", "--fault", "500"});
//   download->loadContentsOfURLAtString(server.url("/static/iphone/img/url.png"));

#include <chrono>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace zindle::test {

class ServerProcess {
public:
    ServerProcess(const std::string& program, const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const auto& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        first_ = readLine();
        const std::string prefix = "listening on http://127.0.0.1:";
        if (first_.rfind(prefix, 0) == 0) {
            port_ = std::stoi(first_.substr(prefix.size()));
        }
        reader_ = std::thread([this] {
            for (;;) {
                std::string line = readLine();
                if (line.empty() && eof_) {
                    return;
                }
                std::lock_guard lock(mutex_);
                lines_.push_back(line);
            }
        });
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        close(out_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& firstLine() const { return first_; }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Lines after the first; waits up to two seconds for at least `atLeast` of them.
    std::vector<std::string> lines(size_t atLeast = 0) const {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (lines_.size() >= atLeast) {
                    return lines_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::string readLine() {
        std::string line;
        char c;
        for (;;) {
            ssize_t n = read(out_, &c, 1);
            if (n <= 0) {
                eof_ = true;
                return line;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    bool eof_ = false;
    std::string first_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace zindle::test
