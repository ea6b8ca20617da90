#pragma once
// BufferedStream: one connection's socket as httplib reads and writes it, with the bytes that
// were read ahead of httplib served first, and one deadline for every read of the request: a
// client that sends its request slowly fails at the deadline, however often it sends a byte.
// Writes wait at most writeSeconds for room each. What httplib left unread stays for the next
// request of the connection (leftover()).
//
//   BufferedStream stream(fd, std::move(gathered), deadline, 5);
//   server.process_request(stream, ...);
//   std::string next = stream.leftover();

#include <httplib.h>

#include <chrono>
#include <string>

namespace zindle::adserver {

class BufferedStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    BufferedStream(int fd, std::string readAhead, Clock::time_point readDeadline,
                   double writeSeconds);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return fd_; }

    // The bytes read ahead that httplib has not taken.
    std::string leftover() const { return buffer_.substr(offset_); }

private:
    // Waits until the socket has bytes (or the deadline passes); answers whether it has.
    bool waitReadable() const;

    int fd_;
    std::string buffer_;
    size_t offset_ = 0;
    Clock::time_point readDeadline_;
    double writeSeconds_;
};

} // namespace zindle::adserver
