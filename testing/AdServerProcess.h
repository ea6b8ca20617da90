#pragma once
// AdServerProcess: adnet-server run as a child process on a free loopback port, for tests and
// benchmarks. It is started with "--port 0" and the given arguments; its first line,
// "listening on http://127.0.0.1:PORT", names the port. Every later line (the request log) is
// either collected, each stamped with the moment it arrived (at most kMaximumLines), or read
// and dropped by a second child process, so that the log neither blocks the server nor wakes
// a thread of a measured process. Given a CPU, the children run on it alone. The children are
// ended (SIGTERM, waited for) on destruction.
//
//   test::AdServerProcess server(ADNET_SERVER_PATH, {"--fault", "500"});
//   ASSERT_GT(server.port(), 0) << server.firstLine();
//   download->loadContentsOfURLAtString(server.url("/static/iphone/img/url.png"));
//
//   test::AdServerProcess quiet(ADNET_SERVER_PATH, {}, test::AdServerProcess::drained(1));

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace zindle::test {

class AdServerProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaximumLines = 100000;

    enum class Output {
        Collect, // lines() and times() answer what the server wrote
        Drain,   // thrown away by a second child process
    };
    struct Options {
        Output output = Output::Collect;
        std::optional<int> cpu;
    };
    // Drained, on the CPU given (if any): for a measured process.
    static Options drained(std::optional<int> cpu = std::nullopt) { return {Output::Drain, cpu}; }

    struct Ended {
        int status = -1;    // the exit status; -1 when it did not start or end by itself
        std::string output; // standard output and error as written
    };
    // Runs the program with exactly these arguments (no "--port 0": for runs that end by
    // themselves, such as --help or a refused option) and waits for its end.
    static Ended runToEnd(const std::string& program, const std::vector<std::string>& arguments);

    explicit AdServerProcess(const std::string& program,
                             const std::vector<std::string>& arguments = {});
    AdServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                    Options options);
    ~AdServerProcess();
    AdServerProcess(const AdServerProcess&) = delete;
    AdServerProcess& operator=(const AdServerProcess&) = delete;

    // The port it listens on, or 0 when it did not start (firstLine() says what it wrote).
    int port() const { return port_; }
    const std::string& firstLine() const { return first_; }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Lines after the first; waits up to two seconds for at least `atLeast` of them.
    std::vector<std::string> lines(size_t atLeast = 0) const;
    // When each line that starts with the prefix arrived, in order.
    std::vector<Clock::time_point> times(const std::string& prefix) const;
    // Waits until `count` lines start with the prefix, at most `limit`; answers whether they
    // did.
    bool waitFor(const std::string& prefix, size_t count, Clock::duration limit) const;
    // Forgets the lines collected so far.
    void clear();

private:
    struct Line {
        Clock::time_point time;
        std::string text;
    };

    void collect();

    pid_t pid_ = -1;
    pid_t drainer_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string first_;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Line> lines_;
};

} // namespace zindle::test
