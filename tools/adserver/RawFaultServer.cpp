#include "tools/adserver/RawFaultServer.h"

#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::adserver {

namespace {

// The request head (up to the blank line), read for at most two seconds and 16 KiB.
std::string readHead(int sock) {
    std::string head;
    char buffer[4096];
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
        ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

std::string randomBytes(size_t count) {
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

} // namespace

bool RawFaultServer::process_and_close_socket(socket_t sock) {
    std::string head = readHead(sock);
    std::string requestLine = head.substr(0, head.find("\r\n"));
    auto space = requestLine.find(' ');
    std::string method = requestLine.substr(0, space);
    std::string target;
    if (space != std::string::npos) {
        auto end = requestLine.find(' ', space + 1);
        target = requestLine.substr(space + 1, end == std::string::npos ? end : end - space - 1);
    }

    switch (mode_) {
    case FaultMode::Garbage: {
        std::string answer = "HTTP/1.1 200 OK\r\n" + randomBytes(4096);
        sendAll(sock, answer);
        log_.request(method, target, 200, 4096, {}, "garbage");
        break;
    }
    case FaultMode::Truncated: {
        std::string body(16 * 1024, 'T');
        sendAll(sock, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: 65536\r\nConnection: close\r\n\r\n" +
                          body);
        log_.request(method, target, 200, body.size(), {}, "truncated");
        break;
    }
    default:
        log_.request(method, target, 0, 0, {}, "closed");
        break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
}

} // namespace zindle::adserver
