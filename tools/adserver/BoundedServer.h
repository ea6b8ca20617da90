#pragma once
// BoundedServer: httplib's server with a bound on what one client can take. A connection's
// request is gathered by one thread that watches every waiting connection at once (poll), so
// a client that sends slowly holds no worker: only a request whose head (and a body of known
// length) has fully arrived goes to a worker thread. Each request has a whole read deadline
// that counts from its first byte (from the accept for a new connection), however often the
// client sends a byte; its head is capped in bytes and in lines, its body in bytes. A request
// beyond a cap is answered 431 or 413 (whose body is read and dropped until its end or the
// deadline, so that the client, still sending, gets to read the answer), one past its deadline
// 408, and its connection closed;
// a kept-alive connection that stays silent is closed after idleSeconds. Every refusal is
// reported through the refusal callback (the request log).
//
//   BoundedServer server({}, [&](int status, std::string_view requestLine) { ... });
//   server.Get("/stats.json", ...);
//   server.bind_to_any_port("127.0.0.1");
//   server.listen_after_bind();

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zindle::adserver {

class BoundedServer : public httplib::Server {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        size_t headerBytes = 32 * 1024; // request line and header lines together
        size_t headerLines = 100;       // request line and header lines together
        size_t bodyBytes = 1024 * 1024; // a body of known length
        double requestSeconds = 10;     // every read of one request
        double idleSeconds = 2;         // a kept-alive connection between requests
        double writeSeconds = 5;        // each wait for room to write
        size_t connections = 1024;      // connections held at once; more are closed
        size_t workers = 32;            // requests handled at once
        size_t requestsPerConnection = 100;
    };
    // Status of a refusal (408, 413, 431) and the request line as far as it came.
    using RefusalCallback = std::function<void(int status, std::string_view requestLine)>;

    BoundedServer(Limits limits, RefusalCallback onRefusal);
    ~BoundedServer() override;
    BoundedServer(const BoundedServer&) = delete;
    BoundedServer& operator=(const BoundedServer&) = delete;

    const Limits& limits() const { return limits_; }

private:
    struct Connection {
        int fd = -1;
        std::string buffer;                 // bytes read and not yet handed to httplib
        size_t scanned = 0;                 // how far the head's end was looked for
        size_t lines = 0;                   // line ends up to scanned
        size_t headEnd = std::string::npos; // where the head's blank line starts, once found
        size_t served = 0;                  // requests answered on it
        Clock::time_point deadline;         // of the request, or of the silence between requests
        long long draining = -1;            // refused body bytes still to be read and dropped
    };
    enum class Gathered { Incomplete, Complete, HeadTooLarge, BodyTooLarge };

    // httplib hands every accepted socket here (on its own small pool): it goes to the
    // gathering thread at once.
    bool process_and_close_socket(socket_t sock) override;

    void gatherLoop();
    // One turn for a waiting connection: reads what came, hands a complete request to a
    // worker, refuses or closes; the connection is null afterwards unless it still waits.
    void advance(std::unique_ptr<Connection>& connection, bool readable, Clock::time_point now);
    void dispatch(std::unique_ptr<Connection> connection);
    // Reads what the connection has; answers false when it is to be dropped.
    bool readFrom(Connection& connection);
    Gathered examine(Connection& connection) const;
    // Answers the refusal and closes the connection.
    void refuse(Connection& connection, int status);
    // Answers 413 and drops the body as it comes; false when the connection is closed already.
    bool refuseBody(Connection& connection);
    // Sends the refusal's answer (without waiting) and reports it.
    void answer(Connection& connection, int status);
    void serve(std::unique_ptr<Connection> connection);
    // Back to the gathering thread (a kept-alive connection), or closed when stopping.
    void hand(std::unique_ptr<Connection> connection);
    void wake();
    static void closeConnection(Connection& connection);

    Limits limits_;
    RefusalCallback onRefusal_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> incoming_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::unique_ptr<httplib::ThreadPool> workers_;
    std::thread gatherer_;
};

} // namespace zindle::adserver
