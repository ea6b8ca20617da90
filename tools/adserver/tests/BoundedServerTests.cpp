// Slow, silent and oversized clients against the ad network's HTTP server: none of them holds
// a worker, each ends at its cap or its deadline, and the others are answered meanwhile.

#include "tools/adserver/BoundedServer.h"

#include "testing/AdServerProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace zindle::adserver {
namespace {

using Clock = std::chrono::steady_clock;

// A raw client connection: what a hostile client sends, byte by byte if it likes.
class RawClient {
public:
    // Connects to the loopback address at once. A failed connect is recorded in connected_ rather
    // than thrown, so the test can assert on it.
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed
    // connection into an error return instead of SIGPIPE, so false means the connection was closed
    // or reset.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }
    // Everything until the server closes (or the wait ends).
    std::string readToEnd(double seconds) {
        std::string text;
        // The deadline is absolute: 3 seconds gives 3000 ms from now, however many reads happen in
        // between.
        const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (Clock::now() < end) {
            pollfd entry{fd_, POLLIN, 0};
            // Waits in 50 ms slices, so the deadline is checked often while the server stays
            // silent.
            if (poll(&entry, 1, 50) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            // Zero means the server closed the connection, which ends the read early; an error
            // ends it too.
            if (n <= 0) {
                break;
            }
            text.append(buffer, size_t(n));
        }
        return text;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

class BoundedServerTest : public ::testing::Test {
protected:
    // Builds a server with the given limits. Its refusal callback may run on server threads, so
    // each record of status and line is added under the mutex.
    void start(BoundedServer::Limits limits) {
        server_ =
            std::make_unique<BoundedServer>(limits, [this](int status, std::string_view line) {
                std::lock_guard lock(mutex_);
                refusals_.push_back(std::to_string(status) + " " + std::string(line));
            });
        server_->Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        server_->Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::to_string(request.body.size()), "text/plain");
        });
        // Binds a free loopback port before the listening thread starts, so port_ is valid as soon
        // as start returns.
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    void TearDown() override {
        if (server_) {
            // stop comes first, so listen_after_bind returns and the join doesn't wait forever.
            server_->stop();
            thread_.join();
            server_.reset();
        }
    }
    // Returns a copy taken under the lock, because server threads may still be adding to the list.
    std::vector<std::string> refusals() {
        std::lock_guard lock(mutex_);
        return refusals_;
    }

    std::unique_ptr<BoundedServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> refusals_;
};

// Example: a count of 2 gives "X-0: y\r\nX-1: y\r\n".
std::string headerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "X-" + std::to_string(i) + ": y\r\n";
    }
    return lines;
}

TEST_F(BoundedServerTest, RequestsBeyondTheCapsOrTheDeadlineAreRefused) {
    // Caps of 4096 header bytes and 20 header lines, a 1000-byte body, one second for a whole
    // request, and two workers.
    start({.headerBytes = 4096,
           .headerLines = 20,
           .bodyBytes = 1000,
           .requestSeconds = 1,
           .workers = 2});
    // The 20-line case stays within the line cap and is served, while 30 headers, or one 5000-byte
    // header, go past a cap. The last two cases never finish and must time out with 408.
    struct Case {
        std::string what;
        std::string sent;
        std::string answer; // the status line's start
    } cases[] = {
        {"plain", "GET /ok HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200"},
        {"20 lines", "GET /ok HTTP/1.1\r\nConnection: close\r\n" + headerLines(18) + "\r\n",
         "HTTP/1.1 200"},
        {"too many lines", "GET /ok HTTP/1.1\r\n" + headerLines(30) + "\r\n", "HTTP/1.1 431"},
        {"too many bytes", "GET /ok HTTP/1.1\r\nX-Big: " + std::string(5000, 'b') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"body at the cap",
         "POST /echo HTTP/1.1\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n" +
             std::string(1000, 'p'),
         "HTTP/1.1 200"},
        {"body beyond the cap",
         "POST /echo HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'p'),
         "HTTP/1.1 413"},
        {"head never ends", "GET /ok HTTP/1.1\r\nX-Slow: 1\r\n", "HTTP/1.1 408"},
        {"body never ends", "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", "HTTP/1.1 408"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(port_);
        ASSERT_TRUE(client.connected());
        // The refused cases send no Connection: close, so closing the connection must come from
        // the server itself.
        client.send(c.sent);
        const auto started = Clock::now();
        const std::string answer = client.readToEnd(3);
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
        // readToEnd waits up to 3 s, so finishing within 2.5 s shows the server closed the
        // connection itself, even in the cases that wait out the one-second deadline.
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500)) << "closed at once";
    }
    // Only refused requests reach the callback, in case order, each as its status and request
    // line. The three served requests leave no entry.
    EXPECT_EQ(refusals(),
              (std::vector<std::string>{"431 GET /ok HTTP/1.1", "431 GET /ok HTTP/1.1",
                                        "413 POST /echo HTTP/1.1", "408 GET /ok HTTP/1.1",
                                        "408 POST /echo HTTP/1.1"}));
}

// A client that sends a header line a second keeps at most itself waiting: its whole request
// ends at the deadline, and other clients are answered meanwhile even when slow clients
// outnumber the workers.
TEST_F(BoundedServerTest, SlowClientsHoldNoWorker) {
    // Ten slow clients are set against only two workers.
    start({.requestSeconds = 2, .workers = 2});
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 10; ++i) {
        slow.push_back(std::make_unique<RawClient>(port_));
        slow.back()->send("GET /ok HTTP/1.1\r\n");
    }
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(1, 0);
    // Each round, every slow client sends one more header line, keeping its request unfinished,
    // while a normal GET must still be answered within 500 ms.
    for (int second = 0; second < 3; ++second) {
        for (auto& one : slow) {
            one->send("X-Tick: 1\r\n");
        }
        const auto started = Clock::now();
        auto answer = client.Get("/ok");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "ok");
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));
        // Three rounds of over 700 ms each carry the slow clients past the two-second deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    // Past the deadline every slow client has had its 408.
    for (auto& one : slow) {
        // readToEnd(2) gives each slow client time for its 408 to arrive.
        EXPECT_EQ(one->readToEnd(2).rfind("HTTP/1.1 408", 0), 0u);
    }
}

// The program itself: /stats.json answers while 40 clients trickle header lines, and a
// header flood is cut at the cap.
TEST(AdNetServerLimits, StatsAnswerWhileFortySlowClientsAreConnected) {
    test::AdServerProcess server(ADNET_SERVER_PATH);
    ASSERT_GT(server.port(), 0);
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(slow.back()->connected());
        // Forty unfinished requests, each sending one more header line per round below.
        slow.back()->send("GET /stats.json HTTP/1.1\r\n");
    }
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(2, 0);
    for (int second = 0; second < 3; ++second) {
        for (auto& one : slow) {
            one->send("X-Tick: " + std::to_string(second) + "\r\n");
        }
        auto stats = client.Get("/stats.json");
        ASSERT_TRUE(stats) << "answered while 40 clients trickle";
        EXPECT_EQ(stats->status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    RawClient flood(server.port());
    // One request whose head never ends, sent as header lines of 8000 bytes each.
    flood.send("GET / HTTP/1.1\r\n");
    const std::string line = "X-Flood: " + std::string(8000, 'f') + "\r\n";
    size_t sent = 0;
    // The loop stops only when send fails, meaning the server closed or reset the connection, or
    // once 64 MiB have gone out.
    while (sent < 64u * 1024 * 1024 && flood.send(line)) {
        sent += line.size();
    }
    EXPECT_LT(sent, 16u * 1024 * 1024) << "the server stopped reading at the cap";
    // The server still answers other clients after the flood.
    auto stats = client.Get("/stats.json");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->status, 200);
}

} // namespace
} // namespace zindle::adserver
