/*
 * Accepts loopback TCP connections and hands each to a Client. The Client reads one HTTP request,
 * starts it as a URLConnection, writes the whole answer back and closes. WebProxy owns the
 * listening socket and the shared Clients; each Client keeps only a weak pointer back and removes
 * itself through closed() when it ends. All socket work is non-blocking and driven by main run
 * loop fd watches whose callbacks hold weak pointers. Control goes readable → parse →
 * URLConnection delegate callbacks → send → writable → finish.
 */
#include "sim/WebProxy.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle {

namespace {
// Case-insensitive header-name equality. Sizes are compared first because strncasecmp looks at
// only a.size() bytes, so "Host" must not match "Hostname".
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Header fields that belong to one hop (the engine's connection to the proxy), not to the
// request or answer themselves.
bool isHopHeader(std::string_view name) {
    // Content-Length is among them: the answer is rebuilt with a length taken from the body
    // actually held.
    for (const char* hop :
         {"connection", "proxy-connection", "keep-alive", "transfer-encoding", "te", "trailer",
          "upgrade", "proxy-authorization", "host", "content-length"}) {
        if (sameName(name, hop)) {
            return true;
        }
    }
    return false;
}

// Strips spaces and tabs from both ends and a trailing carriage return, so " text/html\r" becomes
// "text/html".
std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}
} // namespace

// One connection from the engine: one request, one answer, then closed.
class WebProxy::Client : public URLConnectionDelegate, public std::enable_shared_from_this<Client> {
public:
    Client(std::weak_ptr<WebProxy> owner, int fd) : owner_(std::move(owner)), fd_(fd) {}
    ~Client() override { close(); }

    void watch() {
        std::weak_ptr<Client> weak = shared_from_this();
        // The lambda holds only a weak pointer, so a Client that has been dropped ignores a late
        // readiness event instead of being kept alive by the watch.
        watch_ = RunLoop::main().watchFd(fd_, POLLIN, [weak](short) {
            if (auto self = weak.lock()) {
                self->readable();
            }
        });
    }

    std::optional<URLRequest> willSendRequest(URLConnection&, const URLRequest&,
                                              const URLResponse&) override {
        return std::nullopt; // the engine follows redirects itself
    }
    void didReceiveResponse(URLConnection&, const URLResponse& response) override {
        response_ = response;
        body_.clear();
    }
    void didReceiveData(URLConnection& connection, std::span<const uint8_t> bytes) override {
        // An answer growing past kMaxAnswerBytes cancels the transfer and drops the client without
        // a reply.
        if (body_.size() + bytes.size() > kMaxAnswerBytes) {
            connection.cancel();
            finish();
            return;
        }
        body_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void didFinishLoading(URLConnection&) override {
        // The status line carries the code with "-" as its reason phrase. The origin's hop headers
        // are dropped, and an exact Content-Length plus Connection: close go in, because the body
        // is sent whole on a one-request connection.
        std::string out = "HTTP/1.1 " + std::to_string(response_.statusCode()) + " -\r\n";
        for (const auto& [name, value] : response_.allHeaderFields()) {
            if (!isHopHeader(name)) {
                out += name + ": " + value + "\r\n";
            }
        }
        out += "Content-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
        out += body_;
        send(std::move(out));
    }
    void didFailWithError(URLConnection&, const Error&) override {
        // The transfer failed: the engine sees its connection end without an answer.
        finish();
    }

private:
    void readable() {
        char chunk[16384];
        // Reads up to 16 KiB per wake. EAGAIN or EINTR waits for the next wake; end of stream (0)
        // or any other error ends the client.
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (n <= 0) {
            finish();
            return;
        }
        input_.append(chunk, size_t(n));
        // After the request has started, further bytes are buffered but never parsed.
        if (!requested_) {
            parse();
        }
    }

    void parse() {
        // The head ends at the first blank line. Until it arrives, a head longer than
        // kMaxHeadBytes drops the client.
        const size_t end = input_.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (input_.size() > kMaxHeadBytes) {
                finish();
            }
            return;
        }
        std::string_view head(input_.data(), end);
        const size_t lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        const size_t a = line.find(' ');
        const size_t b = line.rfind(' ');
        if (a == std::string_view::npos || b <= a) {
            finish();
            return;
        }
        URLRequest request{std::string(line.substr(a + 1, b - a - 1))};
        request.setHTTPMethod(std::string(line.substr(0, a)));
        size_t length = 0;
        // Fields start after the request line. A head with no CRLF has none.
        size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t next = head.find("\r\n", at);
            if (next == std::string_view::npos) {
                next = head.size();
            }
            const std::string_view field = head.substr(at, next - at);
            // For the last field next is head.size(), so at moves past the end and the loop stops.
            at = next + 2;
            const size_t colon = field.find(':');
            if (colon == std::string_view::npos) {
                continue;
            }
            const std::string name = trim(field.substr(0, colon));
            const std::string value = trim(field.substr(colon + 1));
            if (sameName(name, "content-length")) {
                // A value that is not a number parses as 0. With several Content-Length fields,
                // the last one wins.
                length = size_t(std::strtoull(value.c_str(), nullptr, 10));
            }
            if (!isHopHeader(name)) {
                request.setValue(value, name);
            }
        }
        // A declared body over kMaxBodyBytes drops the client before any of it is waited for.
        if (length > kMaxBodyBytes) {
            finish();
            return;
        }
        // parse runs again from the start on every read until the body is complete. With the head
        // ending at 100 and a length of 20, it needs 124 bytes in input_.
        if (input_.size() < end + 4 + length) {
            return; // the body is still coming
        }
        // Only `length` bytes after the head are taken. A POST with no body still gets an empty
        // body set.
        if (length > 0 || request.httpMethod() == "POST") {
            const char* body = input_.data() + end + 4;
            request.setHTTPBody(std::vector<uint8_t>(body, body + length));
        }
        // requested_ is set before the start, so reads arriving while the transfer runs do not
        // parse again.
        requested_ = true;
        connection_ = URLConnection::start(request, shared_from_this());
        if (!connection_) {
            finish();
        }
    }

    void send(std::string bytes) {
        // watch_ now holds a POLLOUT registration, so writable runs as the socket can take more
        // bytes.
        output_ = std::move(bytes);
        written_ = 0;
        std::weak_ptr<Client> weak = shared_from_this();
        watch_ = RunLoop::main().watchFd(fd_, POLLOUT, [weak](short) {
            if (auto self = weak.lock()) {
                self->writable();
            }
        });
    }

    void writable() {
        // Loops until everything is sent; EAGAIN or EINTR waits for the next wake. MSG_NOSIGNAL
        // turns a peer that has gone into an error rather than SIGPIPE. Success or failure both
        // end in finish.
        while (written_ < output_.size()) {
            const ssize_t n =
                ::send(fd_, output_.data() + written_, output_.size() - written_, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            if (n <= 0) {
                break;
            }
            written_ += size_t(n);
        }
        finish();
    }

    void finish() {
        // The local shared_ptr keeps this Client alive through owner->closed(), which erases the
        // proxy's reference and may be the last one.
        auto self = shared_from_this();
        if (connection_) {
            connection_->cancel();
            connection_.reset();
        }
        close();
        if (auto owner = owner_.lock()) {
            owner->closed(this);
        }
    }

    void close() {
        // Setting fd_ to -1 makes close() safe to repeat; finish and the destructor both call it.
        watch_.cancel();
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::weak_ptr<WebProxy> owner_;
    int fd_;
    RunLoopRegistration watch_;
    std::string input_;
    bool requested_ = false;
    std::shared_ptr<URLConnection> connection_;
    URLResponse response_;
    std::string body_;
    std::string output_;
    size_t written_ = 0;
};

std::shared_ptr<WebProxy> WebProxy::start(std::string* error) {
    std::shared_ptr<WebProxy> proxy(new WebProxy());
    proxy->fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (proxy->fd_ < 0 || ::bind(proxy->fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(proxy->fd_, 64) != 0 ||
        ::getsockname(proxy->fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (error) {
            *error = std::strerror(errno);
        }
        return nullptr;
    }
    proxy->port_ = ntohs(address.sin_port);
    std::weak_ptr<WebProxy> weak = proxy;
    // A weak capture, so the registration does not keep the proxy alive.
    proxy->watch_ = RunLoop::main().watchFd(proxy->fd_, POLLIN, [weak](short) {
        if (auto self = weak.lock()) {
            self->accept();
        }
    });
    return proxy;
}

WebProxy::~WebProxy() {
    stop();
}

std::string WebProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void WebProxy::stop() {
    // Drops the proxy's references to every Client before the listening watch and socket go.
    clients_.clear();
    watch_.cancel();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void WebProxy::accept() {
    for (;;) {
        // Drains every pending connection in one wake until accept4 fails, which includes EAGAIN
        // when the queue is empty. At kMaxClients a connection is accepted and closed at once, so
        // it does not wait in the queue.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (clients_.size() >= kMaxClients) {
            ::close(fd);
            continue;
        }
        // weak_from_this needs the proxy to be owned by a shared_ptr, which start ensures.
        auto client = std::make_shared<Client>(weak_from_this(), fd);
        clients_.push_back(client);
        client->watch();
    }
}

void WebProxy::closed(const Client* client) {
    // Removes the Client by pointer identity; a pointer not in the list changes nothing.
    std::erase_if(clients_, [client](const auto& c) { return c.get() == client; });
}

} // namespace zindle
