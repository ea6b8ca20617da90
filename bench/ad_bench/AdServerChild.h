#pragma once
// AdServerChild: adnet-server run as a child process on a free loopback port for a benchmark.
// Its request log is read and dropped by a second child process, so the log neither blocks the
// server nor grows the benchmark's memory, and no thread of the measured process wakes for
// each request the server logs. Both children are ended (SIGTERM, waited for) on destruction.
// Given a CPU, both children run on it alone.
//
//   AdServerChild server(ADNET_SERVER_PATH);
//   AdNetConfiguration::setAdServer(server.url());
//   AdServerChild given(ADNET_SERVER_PATH, {"--ads", "/tmp/ads.json"});   // more arguments
//   AdServerChild apart(ADNET_SERVER_PATH, {}, 1);                       // on CPU 1

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::bench {

class AdServerChild {
public:
    explicit AdServerChild(const std::string& program,
                           const std::vector<std::string>& arguments = {},
                           std::optional<int> cpu = std::nullopt) {
        // Built before the fork: the child only execs.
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
        cpu_set_t only;
        CPU_ZERO(&only);
        if (cpu) {
            CPU_SET(*cpu, &only);
        }
        pid_ = fork();
        if (pid_ == 0) {
            if (cpu) {
                sched_setaffinity(0, sizeof only, &only);
            }
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        const std::string first = readLine();
        const std::string prefix = "listening on http://127.0.0.1:";
        if (first.starts_with(prefix)) {
            port_ = std::stoi(first.substr(prefix.size()));
        }
        // Only read() and _exit() in the drainer: this process may already run threads.
        drainer_ = fork();
        if (drainer_ == 0) {
            if (cpu) {
                sched_setaffinity(0, sizeof only, &only);
            }
            char buffer[4096];
            while (read(out_, buffer, sizeof buffer) > 0) {
            }
            _exit(0);
        }
        close(out_);
        out_ = -1;
    }
    ~AdServerChild() {
        for (pid_t child : {pid_, drainer_}) {
            if (child > 0) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
        }
        if (out_ >= 0) {
            close(out_);
        }
    }
    AdServerChild(const AdServerChild&) = delete;
    AdServerChild& operator=(const AdServerChild&) = delete;

    // The port it listens on, or 0 when it did not start.
    int port() const { return port_; }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::string readLine() {
        std::string line;
        char c;
        while (read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    pid_t drainer_ = -1;
    int out_ = -1;
    int port_ = 0;
};

} // namespace zindle::bench
