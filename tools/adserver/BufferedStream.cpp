/*
 * Serves httplib's reads first from the bytes gathered ahead and only then from the socket. Each
 * socket read waits only until the one request deadline fixed at construction, so repeated reads
 * share a single time budget rather than each getting its own. Writes wait up to writeSeconds for
 * room each time and send without raising SIGPIPE. The two address queries turn the socket's ends
 * into text through one shared helper.
 */
#include "tools/adserver/BufferedStream.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace zindle::adserver {

namespace {

// Fills ip with the address text and port with the host-order port for IPv4 and IPv6; for any
// other family ip becomes empty, because text starts zeroed, and port is left as it was.
void describe(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

} // namespace

BufferedStream::BufferedStream(int fd, std::string readAhead, Clock::time_point readDeadline,
                               double writeSeconds)
    : fd_(fd), buffer_(std::move(readAhead)), readDeadline_(readDeadline),
      writeSeconds_(writeSeconds) {}

bool BufferedStream::waitReadable() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(readDeadline_ - Clock::now());
    // A deadline already reached, or less than a millisecond away after truncation, counts as not
    // readable, so poll is never given a zero or negative timeout (a negative one would wait
    // forever).
    if (left.count() <= 0) {
        return false;
    }
    pollfd entry{fd_, POLLIN, 0};
    int ready;
    // An interrupting signal restarts the poll with the same timeout computed above, not the time
    // still left.
    do {
        ready = poll(&entry, 1, int(left.count()));
    } while (ready < 0 && errno == EINTR);
    // Any event counts as ready, including a hangup or an error, so read goes on to recv, which
    // reports it.
    return ready > 0;
}

bool BufferedStream::is_readable() const {
    // Buffered bytes make the stream readable without touching the socket.
    return offset_ < buffer_.size() || waitReadable();
}

bool BufferedStream::is_writable() const {
    pollfd entry{fd_, POLLOUT, 0};
    int ready;
    do {
        ready = poll(&entry, 1, int(writeSeconds_ * 1000));
    } while (ready < 0 && errno == EINTR);
    // Room counts only when no error, hangup or invalid-descriptor flag came with it; a timeout
    // gives false.
    return ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

ssize_t BufferedStream::read(char* ptr, size_t size) {
    if (offset_ < buffer_.size()) {
        // Read-ahead bytes are never mixed with socket bytes in one call: with 10 buffered bytes
        // and size 4096, 10 are returned.
        const size_t n = std::min(size, buffer_.size() - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, n);
        offset_ += n;
        return ssize_t(n);
    }
    if (!waitReadable()) {
        return -1;
    }
    ssize_t n;
    do {
        n = recv(fd_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t BufferedStream::write(const char* ptr, size_t size) {
    if (!is_writable()) {
        return -1;
    }
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
        n = send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void BufferedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        describe(address, ip, port);
    }
}

void BufferedStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        describe(address, ip, port);
    }
}

} // namespace zindle::adserver
