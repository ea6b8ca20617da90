/*
 * Turns the fault chosen for a request into what the client receives. apply rewrites the routed
 * response for faults that httplib can still deliver (a delay, a status, a redirect, an empty or
 * picture body) and tags it with kHeader. For any other mode it finds the connection's socket and
 * hands it to onTheWire. onTheWire writes a broken or endless answer straight to that socket, logs
 * it and, except for Reset, shuts the socket down. Every wait goes through pause, which stop cuts
 * short for all waiting threads at once.
 */
#include "tools/adserver/FaultAnswers.h"

#include "tools/adserver/ConnectionSocket.h"
#include "tools/adserver/FaultPictures.h"

#include <chrono>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::adserver {

namespace {

using Clock = std::chrono::steady_clock;

// What a fault on the wire sends half of when the routed answer has no body.
const std::string kFillerBody(4096, 'F');

// Loops over partial sends until every byte is out; it answers false on an error or a zero-byte
// send, with no record of how much went.
bool sendAll(int sock, std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

std::string randomBytes(size_t count) {
    // One generator per thread, seeded once, so concurrent faults share no generator and need no
    // lock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = char(byte(generator));
        if (c == '\r' || c == '\n') {
            c = '#'; // never an end of the head: it stays garbage to the very end
        }
    }
    return bytes;
}

// Whether the client has closed its side (or the connection broke).
bool clientGone(int sock) {
    pollfd fd{sock, POLLIN, 0};
    // A zero timeout only looks; no event means the client is still there.
    if (poll(&fd, 1, 0) <= 0) {
        return false;
    }
    if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        return true;
    }
    char byte;
    // A zero-length peek means an orderly close; pending client data does not count as gone, and
    // the peek leaves it unread.
    return recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The routed answer replaced whole; the connection headers httplib prepared are kept, and the
// length is given because the answer is changed after httplib has measured it.
void replace(httplib::Response& response, int status, const std::string& body,
             const std::string& type) {
    // Saved before the clear so that the keep-alive decision survives the rewrite.
    std::string connection = response.get_header_value("Connection");
    std::string keepAlive = response.get_header_value("Keep-Alive");
    response.headers.clear();
    response.status = status;
    if (!connection.empty()) {
        response.set_header("Connection", connection);
    }
    if (!keepAlive.empty()) {
        response.set_header("Keep-Alive", keepAlive);
    }
    response.body = body;
    // An empty type sets no Content-Type, as the redirects pass.
    if (!type.empty()) {
        response.set_header("Content-Type", type);
    }
    response.set_header("Content-Length", std::to_string(body.size()));
}

} // namespace

void FaultAnswers::apply(const Fault& fault, const httplib::Request& request,
                         httplib::Response& response) {
    const std::string mode(faultModeName(fault.mode));
    // With a fault body the type is the fault's (text/plain when it names none); without one, the
    // routed answer's type is kept, possibly empty.
    const std::string type =
        fault.body ? (fault.contentType.empty() ? std::string("text/plain") : fault.contentType)
                   : response.get_header_value("Content-Type");
    switch (fault.mode) {
    case FaultMode::None:
        return;
    case FaultMode::Slow:
        // Slow keeps the routed answer unless the fault brings a body; the pause ends early when
        // stop is called.
        pause(fault.seconds);
        if (fault.body) {
            replace(response, 200, *fault.body, type);
        }
        break;
    case FaultMode::Status500:
        replace(response, 500, "internal server error (fault mode)", "text/plain");
        break;
    case FaultMode::Status:
        // A Status fault with no body answers an empty one.
        replace(response, fault.status, fault.body.value_or(""), type);
        break;
    case FaultMode::NoLocation:
        replace(response, 302, "", "");
        break;
    case FaultMode::Loop:
        replace(response, 302, "", "");
        response.set_header("Location", "http://127.0.0.1:" + std::to_string(request.local_port) +
                                            request.target);
        break;
    case FaultMode::Empty:
        replace(response, 200, "", type);
        break;
    case FaultMode::Bomb:
        replace(response, 200, FaultPictures::bomb(), "image/png");
        break;
    case FaultMode::Big:
        replace(response, 200, FaultPictures::big(), "image/png");
        break;
    // Every other mode is written on the wire; without the socket it falls back to a plain 500.
    default: {
        const int sock = ConnectionSocket::socketOf(request);
        if (sock < 0) {
            replace(response, 500, "no connection to fault", "text/plain");
            break;
        }
        if (fault.body) {
            // The fault's body and type are set on the response first because onTheWire reads them
            // from it.
            response.body = *fault.body;
        }
        if (!type.empty()) {
            response.set_header("Content-Type", type);
        }
        onTheWire(fault, request, response, sock);
        // The mode's name already went into the log inside onTheWire.
        response.set_header(kHeader, kLoggedValue);
        return;
    }
    }
    response.set_header(kHeader, mode);
}

void FaultAnswers::onTheWire(const Fault& fault, const httplib::Request& request,
                             httplib::Response& response, int sock) {
    // With no body the 4096-byte filler is used, so half is 2048 bytes; a 5-byte body gives a
    // 2-byte half.
    const std::string& body = response.body.empty() ? kFillerBody : response.body;
    std::string type = response.get_header_value("Content-Type");
    if (type.empty()) {
        type = "application/octet-stream";
    }
    const std::string half = body.substr(0, body.size() / 2);
    // A 200 head with Connection: close; without a length the body ends only when the connection
    // does.
    auto head = [&](std::optional<size_t> length) {
        std::string text = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n";
        if (length) {
            text += "Content-Length: " + std::to_string(*length) + "\r\n";
        }
        return text + "Connection: close\r\n\r\n";
    };
    // One bound for the Stall, Drip and Huge loops, fixed before any byte goes out.
    const auto until = Clock::now() + std::chrono::duration<double>(kLongestHold);
    switch (fault.mode) {
    case FaultMode::Garbage: {
        std::string garbage = randomBytes(4096);
        // The status line, then 4096 random bytes with no CR or LF, so the head never ends.
        sendAll(sock, "HTTP/1.1 200 OK\r\n" + garbage);
        log(request, 200, garbage.size(), fault.mode);
        break;
    }
    case FaultMode::Truncated: {
        // Declares 64 KiB but sends 16 KiB before the shutdown.
        std::string part(16 * 1024, 'T');
        log(request, 200, part.size(), fault.mode);
        sendAll(sock, head(64 * 1024) + part);
        break;
    }
    case FaultMode::Short:
        log(request, 200, half.size(), fault.mode);
        // No length, half the body, then the shutdown, so the client sees a complete but short
        // body; Cut below declares the full length instead.
        sendAll(sock, head(std::nullopt) + half);
        break;
    case FaultMode::Cut:
        log(request, 200, half.size(), fault.mode);
        sendAll(sock, head(body.size()) + half);
        break;
    case FaultMode::Close:
        // Sends nothing; the shutdown below ends the connection.
        log(request, 0, 0, fault.mode);
        break;
    case FaultMode::Reset: {
        log(request, 0, 0, fault.mode);
        // Disconnecting a connected TCP socket sends a reset; the descriptor stays ours to
        // close, so httplib closes it as usual.
        linger hard{1, 0};
        // A zero linger time makes the disconnect abortive.
        setsockopt(sock, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        connect(sock, &none, sizeof none);
        // Returns before the shutdown below, which is skipped for a reset.
        return;
    }
    case FaultMode::Stall:
        log(request, 200, half.size(), fault.mode);
        if (sendAll(sock, head(body.size()) + half)) {
            // Holds the half-sent answer open, checking every tenth of a second, until the hold
            // ends, the client leaves or stop is called.
            while (Clock::now() < until && !clientGone(sock) && pause(0.1)) {
            }
        }
        break;
    case FaultMode::Drip:
        log(request, 200, 0, fault.mode);
        if (sendAll(sock, head(std::nullopt))) {
            for (size_t i = 0; Clock::now() < until && !clientGone(sock); ++i) {
                // Sends one body byte a second, cycling through the body; the body is never empty
                // here, because of the filler, so the modulo is defined.
                if (!sendAll(sock, std::string_view(&body[i % body.size()], 1))) {
                    break;
                }
                if (!pause(1)) {
                    break;
                }
            }
        }
        break;
    case FaultMode::Huge: {
        log(request, 200, 0, fault.mode);
        static const std::string chunk(64 * 1024, 'H');
        if (sendAll(sock, head(std::nullopt))) {
            // pause(0) sends as fast as the client takes it while still ending on stop.
            while (Clock::now() < until && sendAll(sock, chunk) && pause(0)) {
            }
        }
        break;
    }
    default:
        break;
    }
    // Ends both directions so that the client sees the end of the answer.
    shutdown(sock, SHUT_RDWR);
}

bool FaultAnswers::pause(double seconds) {
    // Waits up to seconds or until stop; it answers false once stopping, which ends every loop
    // that calls it.
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
    return !stopping_;
}

void FaultAnswers::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a waiter cannot miss it between its check and its wait.
        stopping_ = true;
    }
    wake_.notify_all();
}

void FaultAnswers::log(const httplib::Request& request, int status, size_t bytes, FaultMode mode) {
    std::string userAgent = request.get_header_value("User-Agent");
    std::string isu = request.get_header_value("X-ADNET-ISU");
    // The note is the fault mode's name; status and bytes are what the wire answer claims or
    // sends, 0 for Close and Reset.
    log_.request({.method = request.method,
                  .target = request.target,
                  .status = status,
                  .bytes = bytes,
                  .postBody = request.body,
                  .userAgent = userAgent,
                  .isu = isu,
                  .note = faultModeName(mode)});
}

} // namespace zindle::adserver
