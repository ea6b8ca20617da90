#pragma once
// CurlMulti: the one libcurl multi handle of the process, driven by the main run loop. It
// watches curl's sockets with RunLoop::watchFd, keeps curl's timer as a poll source (real
// time, even when the clock is virtual), and after every step hands finished transfers and
// queued events to their URLConnections, outside any curl callback.

#include "platform/foundation/RunLoopRegistration.h"

#include <map>
#include <memory>

namespace zindle {

class URLConnection;

class CurlMulti {
public:
    static constexpr int kConnectionsPerHost = 6;
    static constexpr int kCachedConnections = 16;

    static CurlMulti& shared();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // The multi handle keeps the connection alive until remove(). The transfer starts at once
    // (its request goes out now, not on the run loop's next turn); whatever that step queues
    // reaches the connections from the run loop, never inside add().
    bool add(void* easy, std::shared_ptr<URLConnection> connection);
    void remove(void* easy);

    // The total deadline of each transfer, in seconds (URLConnection::defaultDeadline()).
    double transferDeadline() const { return transferDeadline_; }
    void setTransferDeadline(double seconds) { transferDeadline_ = seconds; }

private:
    CurlMulti();
    static int socketCallback(void* easy, int socket, int what, void* self, void* socketData);
    static int timerCallback(void* multi, long timeoutMs, void* self);
    void socketReady(int socket, short revents);
    double pollTimers();
    void drain();

    void* multi_ = nullptr;
    std::map<void*, std::shared_ptr<URLConnection>> transfers_;
    std::map<int, RunLoopRegistration> watches_; // curl's sockets
    double deadline_ = -1;                       // real (monotonic) instant of curl's timer, or -1
    RunLoopRegistration pollSource_;             // while transfers run
    bool started_ = false;         // add() stepped curl; the next turn hands on what it queued
    double transferDeadline_ = 30; // URLConnection::kDefaultDeadline
};

} // namespace zindle
