/*
 * Replaces the HTTP server's normal connection handling with deliberately broken answers. Each
 * accepted socket has its request head read. Its method, target, User-Agent and X-ADNET-ISU are
 * picked out and logged. The socket then gets the broken answer of the fault mode and is shut down
 * and closed. No request body is ever read.
 */
#include "tools/adserver/RawFaultServer.h"

#include <algorithm>
#include <cctype>
#include <poll.h>
#include <random>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::adserver {

namespace {

// The request head (up to the blank line), read for at most two seconds and 16 KiB.
std::string readHead(int sock) {
    std::string head;
    char buffer[4096];
    // Stops at the blank line, at 16 KiB, when a poll sees no data within 2000 ms, or when the
    // peer closes or fails; the caller gets whatever arrived, possibly without the blank line.
    while (head.size() < 16 * 1024 && head.find("\r\n\r\n") == std::string::npos) {
        pollfd fd{sock, POLLIN, 0};
        if (poll(&fd, 1, 2000) <= 0) {
            break;
        }
        ssize_t got = recv(sock, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        head.append(buffer, size_t(got));
    }
    return head;
}

bool sendAll(int sock, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return instead of a SIGPIPE
        // that would end the process.
        ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

std::string randomBytes(size_t count) {
    // One generator per thread, seeded once, so the server's threads never share its state.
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

// The value of a header field of the head (name without regard to case), or "".
std::string headerValue(const std::string& head, std::string_view name) {
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        size_t start = at + 2;
        size_t end = head.find("\r\n", start);
        std::string_view line(head.data() + start,
                              (end == std::string::npos ? head.size() : end) - start);
        auto colon = line.find(':');
        // The colon must sit exactly at the name's length, so "User-Agent : x" or a longer name
        // with the same start does not match; the blank line has no colon and never matches.
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                value.remove_prefix(1);
            }
            return std::string(value);
        }
        at = end;
    }
    return {};
}

} // namespace

bool RawFaultServer::process_and_close_socket(socket_t sock) {
    std::string head = readHead(sock);
    std::string requestLine = head.substr(0, head.find("\r\n"));
    auto space = requestLine.find(' ');
    std::string method = requestLine.substr(0, space);
    std::string target;
    if (space != std::string::npos) {
        auto end = requestLine.find(' ', space + 1);
        // For "GET /a?b HTTP/1.1" space is 3 and end is 8, giving "/a?b"; without a second space
        // npos is passed as the count and the rest of the line is taken.
        target = requestLine.substr(space + 1, end == std::string::npos ? end : end - space - 1);
    }

    std::string userAgent = headerValue(head, "User-Agent");
    std::string isu = headerValue(head, "X-ADNET-ISU");
    auto logAnswer = [&](int status, size_t bytes, std::string_view note) {
        log_.request({.method = method,
                      .target = target,
                      .status = status,
                      .bytes = bytes,
                      .postBody = {},
                      .userAgent = userAgent,
                      .isu = isu,
                      .note = note});
    };

    switch (mode_) {
    case FaultMode::Garbage: {
        // The random part holds no CR or LF, so the header block never ends; only the 4096 random
        // bytes are counted in the log.
        std::string answer = "HTTP/1.1 200 OK\r\n" + randomBytes(4096);
        sendAll(sock, answer);
        logAnswer(200, 4096, "garbage");
        break;
    }
    case FaultMode::Truncated: {
        // Content-Length promises 65536 bytes but only 16 KiB follow before the close, so the body
        // ends early; the log records the 16384 bytes sent.
        std::string body(16 * 1024, 'T');
        sendAll(sock, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: 65536\r\nConnection: close\r\n\r\n" +
                          body);
        logAnswer(200, body.size(), "truncated");
        break;
    }
    // Every other mode sends nothing, and status 0 in the log marks that no answer was given.
    default:
        logAnswer(0, 0, "closed");
        break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
}

} // namespace zindle::adserver
