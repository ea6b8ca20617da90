/*
 * Keeps slow, silent and oversized clients off httplib's workers. Accepted sockets go to one
 * gatherer thread, which polls them and buffers each request head, plus any body of known length,
 * within byte, line and time caps. Only then is the request dispatched to the pool that runs
 * process_request. Refusals (431, 413, 408) are answered directly and reported through onRefusal_,
 * and a kept-alive connection comes back to the gatherer through hand(). incoming_ and stopping_
 * are shared under mutex_, and the eventfd wakes the gatherer's poll.
 */
#include "tools/adserver/BoundedServer.h"

#include "tools/adserver/BufferedStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::adserver {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

BoundedServer::Clock::time_point after(double seconds) {
    return BoundedServer::Clock::now() + std::chrono::duration_cast<BoundedServer::Clock::duration>(
                                             std::chrono::duration<double>(seconds));
}

// The value of the head's Content-Length line, or -1 when it has none (or none that reads).
long long contentLength(std::string_view head) {
    // The leading CRLF means only header lines match, never the request line, and the first match
    // wins. So "Content-Length:  42" gives 42 and "Content-Length: x" gives -1.
    constexpr std::string_view name = "\r\ncontent-length:";
    for (size_t at = 0; at + name.size() <= head.size(); ++at) {
        if (strncasecmp(head.data() + at, name.data(), name.size()) != 0) {
            continue;
        }
        size_t pos = at + name.size();
        while (pos < head.size() && (head[pos] == ' ' || head[pos] == '\t')) {
            ++pos;
        }
        long long value = 0;
        size_t digits = 0;
        for (; pos < head.size() && head[pos] >= '0' && head[pos] <= '9'; ++pos, ++digits) {
            // Scanning stops once the value passes 2^50, so a long run of digits cannot overflow.
            if (value > (1LL << 50)) {
                return 1LL << 50; // beyond any bound: large is all that matters
            }
            value = value * 10 + (head[pos] - '0');
        }
        return digits > 0 ? value : -1;
    }
    return -1;
}

std::string_view statusText(int status) {
    switch (status) {
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    // Only 408, 413 and 431 reach this function, so the default stands for 431.
    default:
        return "Request Header Fields Too Large";
    }
}

} // namespace

BoundedServer::BoundedServer(Limits limits, RefusalCallback onRefusal)
    : limits_(limits), onRefusal_(std::move(onRefusal)),
      workers_(std::make_unique<httplib::ThreadPool>(limits.workers)) {
    // Accepted sockets only pass through httplib's own pool on their way to the gatherer.
    new_task_queue = [] { return new httplib::ThreadPool(2); };
    // The eventfd is non-blocking, so neither wake nor the gatherer's read ever blocks. A failed
    // eventfd leaves -1, which wake and the destructor check.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    gatherer_ = std::thread([this] { gatherLoop(); });
}

BoundedServer::~BoundedServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    // The gatherer is joined before the workers shut down. A worker that finishes afterwards finds
    // stopping_ set and closes its connection in hand().
    gatherer_.join();
    workers_->shutdown();
    // Connections handed over after the gatherer's last pass are still in incoming_ and are closed
    // here.
    for (auto& connection : incoming_) {
        closeConnection(*connection);
    }
    if (wakeFd_ >= 0) {
        // wakeFd_ is closed last, because workers may call wake until shutdown returns.
        close(wakeFd_);
    }
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    auto connection = std::make_unique<Connection>();
    connection->fd = sock;
    // The Connection takes over the socket, and the whole request deadline starts from this
    // moment.
    connection->deadline = after(limits_.requestSeconds);
    hand(std::move(connection));
    return true;
}

void BoundedServer::hand(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            incoming_.push_back(std::move(connection));
        }
    }
    // A successful push_back leaves connection moved-from and null. Only while stopping is it
    // still held, and then it is closed.
    if (connection) {
        closeConnection(*connection);
        return;
    }
    wake();
}

void BoundedServer::wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void BoundedServer::closeConnection(Connection& connection) {
    if (connection.fd >= 0) {
        // shutdown ends the connection for the peer as well. Setting fd to -1 makes a second call
        // a no-op.
        shutdown(connection.fd, SHUT_RDWR);
        close(connection.fd);
        connection.fd = -1;
    }
}

void BoundedServer::gatherLoop() {
    std::vector<std::unique_ptr<Connection>> waiting;
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
            for (auto& connection : incoming_) {
                // Once limits_.connections connections are waiting, new ones are closed unserved.
                if (waiting.size() >= limits_.connections) {
                    closeConnection(*connection);
                } else {
                    waiting.push_back(std::move(connection));
                }
            }
            incoming_.clear();
        }
        // A kept-alive connection may come back with the next request already read.
        for (auto& connection : waiting) {
            // Only a complete request is dispatched here. Dispatch moves it out, leaving a null
            // entry that is erased next.
            if (!connection->buffer.empty() && examine(*connection) == Gathered::Complete) {
                dispatch(std::move(connection));
            }
        }
        std::erase(waiting, nullptr);

        auto now = Clock::now();
        auto next = now + std::chrono::seconds(1);
        // fds[0] is the eventfd and fds[i + 1] belongs to waiting[i]. waiting must keep its order
        // until the advance loop below.
        fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
        for (const auto& connection : waiting) {
            fds.push_back(pollfd{connection->fd, POLLIN, 0});
            next = std::min(next, connection->deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        // Adding 1 ms makes poll return after a deadline, not just before it. A deadline already
        // past gives a 1 ms wait, and EINTR only starts another pass.
        if (poll(fds.data(), fds.size(), int(std::max<long long>(wait.count(), 0) + 1)) < 0 &&
            errno != EINTR) {
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            // Reading resets the eventfd counter, so the next poll blocks again.
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
        now = Clock::now();
        for (size_t i = 0; i < waiting.size(); ++i) {
            // Any revents counts as readable, including hang-up or error, so readFrom finds the
            // closed socket. advance nulls the entries it ends instead of erasing them, which
            // keeps the indexes aligned.
            advance(waiting[i], fds[i + 1].revents != 0, now);
        }
        std::erase(waiting, nullptr);
    }
    for (auto& connection : waiting) {
        closeConnection(*connection);
    }
}

void BoundedServer::advance(std::unique_ptr<Connection>& connection, bool readable,
                            Clock::time_point now) {
    if (readable) {
        // This is checked before reading, because an empty buffer means the read starts a new
        // request.
        const bool wasSilent = connection->buffer.empty();
        if (!readFrom(*connection)) {
            closeConnection(*connection);
            connection.reset();
            return;
        }
        // A draining connection was refused with 413 and discards the rest of its body. For
        // example, a draining count of 2,900,000 shrinks with each read and closes at zero or
        // below.
        if (connection->draining >= 0) {
            connection->draining -= static_cast<long long>(connection->buffer.size());
            connection->buffer.clear();
            if (connection->draining <= 0) {
                closeConnection(*connection);
                connection.reset();
                return;
            }
        } else {
            if (wasSilent && connection->served > 0) {
                // The next request of a kept-alive connection: its own whole deadline.
                connection->deadline = after(limits_.requestSeconds);
            }
            switch (examine(*connection)) {
            case Gathered::Incomplete:
                break;
            case Gathered::Complete:
                dispatch(std::move(connection));
                return;
            case Gathered::HeadTooLarge:
                refuse(*connection, 431);
                connection.reset();
                return;
            case Gathered::BodyTooLarge:
                if (!refuseBody(*connection)) {
                    connection.reset();
                    return;
                }
                break;
            }
        }
    }
    // Reached after a partial read or no read at all. A dispatched or refused connection has
    // already returned.
    if (now >= connection->deadline) {
        if (connection->buffer.empty()) {
            closeConnection(*connection); // silent, or a dropped body: nothing to answer
        } else {
            refuse(*connection, 408);
        }
        connection.reset();
    }
}

void BoundedServer::dispatch(std::unique_ptr<Connection> connection) {
    // The pool takes copyable tasks: the connection travels in a shared holder.
    auto holder = std::make_shared<std::unique_ptr<Connection>>(std::move(connection));
    workers_->enqueue([this, holder] { serve(std::move(*holder)); });
}

bool BoundedServer::readFrom(Connection& connection) {
    // Never more than one byte past what a complete request may hold, so a flood costs no
    // more memory than the caps.
    char chunk[16 * 1024];
    // most is the largest allowed request plus one byte. With headerBytes 8192 and bodyBytes 1 MiB
    // that is 1,056,773.
    const size_t most = limits_.headerBytes + kHeadEnd.size() + limits_.bodyBytes + 1;
    const size_t room = connection.draining >= 0          ? sizeof chunk
                        : most > connection.buffer.size() ? most - connection.buffer.size()
                                                          : 0;
    if (room == 0) {
        return false; // more than any request may hold (examine ends it before): dropped
    }
    ssize_t n;
    do {
        n = recv(connection.fd, chunk, std::min(room, sizeof chunk), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Having no data ready keeps the connection open. Any other error ends it.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (n == 0) {
        return false; // the client closed its side
    }
    connection.buffer.append(chunk, size_t(n));
    return true;
}

BoundedServer::Gathered BoundedServer::examine(Connection& connection) const {
    const std::string_view buffer = connection.buffer;
    if (connection.headEnd == std::string::npos) {
        // Only the bytes that came since the last look are scanned (a client sending a byte
        // at a time costs no more than one sending all at once).
        const size_t from = connection.scanned >= 3 ? connection.scanned - 3 : 0;
        const size_t end = buffer.find(kHeadEnd, from);
        // upTo stops at the last header line's CRLF but never goes past headerBytes + 1. So a head
        // that reaches that mark is too large, whether or not its end has arrived.
        const size_t upTo = std::min(end == std::string_view::npos ? buffer.size() : end + 2,
                                     limits_.headerBytes + 1);
        if (upTo > connection.scanned) {
            connection.lines += size_t(std::count(buffer.begin() + long(connection.scanned),
                                                  buffer.begin() + long(upTo), '\n'));
            connection.scanned = upTo;
        }
        if (connection.scanned > limits_.headerBytes || connection.lines > limits_.headerLines) {
            return Gathered::HeadTooLarge;
        }
        if (end == std::string_view::npos) {
            return Gathered::Incomplete;
        }
        connection.headEnd = end;
    }
    const long long length = contentLength(buffer.substr(0, connection.headEnd + 2));
    if (length > static_cast<long long>(limits_.bodyBytes)) {
        return Gathered::BodyTooLarge;
    }
    // A body of unknown length (chunked) is read by the worker, under the same deadline.
    const size_t whole = connection.headEnd + kHeadEnd.size() + size_t(std::max(length, 0LL));
    return buffer.size() >= whole ? Gathered::Complete : Gathered::Incomplete;
}

void BoundedServer::refuse(Connection& connection, int status) {
    answer(connection, status);
    closeConnection(connection);
}

void BoundedServer::answer(Connection& connection, int status) {
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " +
                               std::string(statusText(status)) +
                               "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    [[maybe_unused]] ssize_t n =
        send(connection.fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (onRefusal_) {
        const std::string_view buffer = connection.buffer;
        // The callback gets the request line. If there is no CRLF it gets the first 256 bytes, and
        // a silent connection gives an empty view.
        onRefusal_(status, buffer.substr(0, std::min(buffer.find("\r\n"), size_t(256))));
    }
}

bool BoundedServer::refuseBody(Connection& connection) {
    const long long length =
        contentLength(std::string_view(connection.buffer).substr(0, connection.headEnd + 2));
    const long long received =
        static_cast<long long>(connection.buffer.size() - connection.headEnd - kHeadEnd.size());
    answer(connection, 413);
    // The rest of the announced body is read and dropped before closing. Closing with unread
    // incoming data makes TCP send a reset, which can lose the 413 before the client reads it.
    connection.draining = length - received;
    connection.buffer.clear();
    if (connection.draining <= 0) {
        closeConnection(connection);
        return false;
    }
    return true;
}

void BoundedServer::serve(std::unique_ptr<Connection> connection) {
    // The stream starts with the bytes the gatherer already read and keeps the request deadline.
    // Writes get writeSeconds.
    BufferedStream stream(connection->fd, std::move(connection->buffer), connection->deadline,
                          limits_.writeSeconds);
    // The request that reaches requestsPerConnection is answered as the last one, and the
    // connection closes after it.
    const bool last = ++connection->served >= limits_.requestsPerConnection;
    bool closedByClient = false;
    const bool answered = process_request(stream, last, closedByClient, nullptr);
    if (!answered || closedByClient || last) {
        closeConnection(*connection);
        return;
    }
    // Bytes read past this request, such as a pipelined next one, stay buffered, and the head scan
    // starts afresh.
    connection->buffer = stream.leftover();
    connection->scanned = 0;
    connection->lines = 0;
    connection->headEnd = std::string::npos;
    // With nothing buffered, the client gets idleSeconds to start its next request. Bytes already
    // there get a full request deadline.
    connection->deadline =
        connection->buffer.empty() ? after(limits_.idleSeconds) : after(limits_.requestSeconds);
    hand(std::move(connection));
}

} // namespace zindle::adserver
