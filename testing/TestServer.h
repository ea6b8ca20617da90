#pragma once
// TestServer: a loopback HTTP server for tests (cpp-httplib on 127.0.0.1, a free port). Add
// handlers to server(), call start(), and fetch url("/path"). Handlers run on the server's
// own threads; it stops when the object goes away.

#include <httplib.h>

#include <mutex>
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

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& server() { return server_; }

    // Binds a free loopback port and serves on a thread of its own; throws when it cannot bind.
    void start();
    void stop();

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Requests answered so far, in order. The log entry of a request is made just after its
    // answer went out, so this waits (up to two seconds) until at least `atLeast` are there.
    std::vector<Seen> seen(size_t atLeast = 0) const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

} // namespace zindle::test
