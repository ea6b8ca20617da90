/*
 * Runs an httplib server on a background thread and records each answered request through the
 * logger. httplib calls the logger after the response, so seen() polls the record under mutex_
 * while handlers run on server threads. start() must run before port() and url() give a usable
 * port.
 */
#include "testing/TestServer.h"

#include <chrono>
#include <stdexcept>

namespace zindle::test {

TestServer::TestServer() {
    // One request per connection, so that stopping never waits for idle clients.
    server_.set_keep_alive_max_count(1);
    server_.set_tcp_nodelay(true);
    server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.method, request.path, request.body, request.headers});
    });
}

TestServer::~TestServer() {
    stop();
}

void TestServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server: cannot bind");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The loop polls in 1 ms steps until the server reports running, so a test may fetch as soon
    // as start returns.
    while (!server_.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TestServer::stop() {
    // The joinable check makes stop a no-op before start and on a second call, so the destructor
    // may call it again.
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

std::vector<TestServer::Seen> TestServer::seen(size_t atLeast) const {
    // The loop makes up to 2000 checks one millisecond apart. After that it returns what is there,
    // which may be fewer than atLeast.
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

} // namespace zindle::test
