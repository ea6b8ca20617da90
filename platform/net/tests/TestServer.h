#pragma once
// TestServer: a loopback HTTP server for tests (cpp-httplib on 127.0.0.1, a free port). Add
// handlers to server(), call start(), and fetch url("/path"). Handlers run on the server's
// own threads; it stops when the object goes away.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zindle::test {

class TestServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string body;
        httplib::Headers headers;
    };

    TestServer() {
        // One request per connection, so that stopping never waits for idle clients.
        server_.set_keep_alive_max_count(1);
        server_.set_tcp_nodelay(true);
        server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(mutex_);
            seen_.push_back({request.method, request.path, request.body, request.headers});
        });
    }
    ~TestServer() { stop(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& server() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("test server: cannot bind");
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Requests answered so far, in order. The log entry of a request is made just after its
    // answer went out, so this waits (briefly) until at least `atLeast` are there.
    std::vector<Seen> seen(size_t atLeast = 0) const {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (seen_.size() >= atLeast) {
                    return seen_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

} // namespace zindle::test
