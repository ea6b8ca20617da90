#include "platform/net/CurlMulti.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"

#include <cmath>
#include <curl/curl.h>
#include <poll.h>
#include <vector>

namespace zindle {

CurlMulti& CurlMulti::shared() {
    // Never destroyed: transfers may still run while static objects go away at exit.
    static CurlMulti* instance = new CurlMulti;
    return *instance;
}

CurlMulti::CurlMulti() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // Like a browser: a few connections per host, reused; more transfers wait their turn.
    // Servers with a thread per connection are not swamped by idle kept-alive clients.
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, long(kConnectionsPerHost));
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, long(kCachedConnections));
}

bool CurlMulti::add(void* easy, std::shared_ptr<URLConnection> connection) {
    if (!multi_ || curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        return false;
    }
    transfers_[easy] = std::move(connection);
    if (!pollSource_) {
        pollSource_ = RunLoop::main().addPollSource([this] { return pollTimers(); });
    }
    // curl has just set its timer to fire at once for the new transfer: step it now.
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    started_ = true;
    return true;
}

void CurlMulti::remove(void* easy) {
    auto it = transfers_.find(easy);
    if (it == transfers_.end()) {
        return;
    }
    curl_multi_remove_handle(multi_, easy);
    // Keep the connection alive until this call is over: it may be the caller.
    auto connection = std::move(it->second);
    transfers_.erase(it);
    if (transfers_.empty()) {
        pollSource_.cancel();
        deadline_ = -1;
    }
}

int CurlMulti::socketCallback(void* easy, int socket, int what, void* self, void* socketData) {
    auto* multi = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE) {
        multi->watches_.erase(socket);
        return 0;
    }
    short events = 0;
    if (what & CURL_POLL_IN) {
        events |= POLLIN;
    }
    if (what & CURL_POLL_OUT) {
        events |= POLLOUT;
    }
    // A watch that RunLoop::reset() ended is made again: a socket kept open for reuse would
    // otherwise never be polled again.
    RunLoopRegistration& watch = multi->watches_[socket];
    if (watch) {
        watch.setEvents(events);
    } else {
        watch = RunLoop::main().watchFd(socket, events, [multi, socket](short revents) {
            multi->socketReady(socket, revents);
        });
    }
    return 0;
}

int CurlMulti::timerCallback(void* /*multi*/, long timeoutMs, void* self) {
    auto* multi = static_cast<CurlMulti*>(self);
    multi->deadline_ = timeoutMs < 0 ? -1 : Clock::monotonic() + double(timeoutMs) / 1000.0;
    return 0;
}

void CurlMulti::socketReady(int socket, short revents) {
    int mask = 0;
    if (revents & POLLIN) {
        mask |= CURL_CSELECT_IN;
    }
    if (revents & POLLOUT) {
        mask |= CURL_CSELECT_OUT;
    }
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        mask |= CURL_CSELECT_ERR;
    }
    int running = 0;
    curl_multi_socket_action(multi_, socket, mask, &running);
    drain();
}

double CurlMulti::pollTimers() {
    double now = Clock::monotonic();
    bool worked = false;
    if (started_) {
        started_ = false;
        drain();
        worked = true;
    }
    if (deadline_ >= 0 && now >= deadline_) {
        deadline_ = -1;
        int running = 0;
        curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
        drain();
        worked = true;
    }
    // Transfers that made no progress for their time-out, or ran past their deadline, fail;
    // the rest bound the wait (a transfer still queued for a connection by its deadline).
    now = Clock::monotonic();
    std::vector<std::shared_ptr<URLConnection>> connections;
    for (const auto& entry : transfers_) {
        connections.push_back(entry.second);
    }
    double wait = deadline_ < 0 ? -1 : std::max(0.0, deadline_ - now);
    for (const auto& connection : connections) {
        connection->timeOutIfIdle({}, now);
        if (connection->isRunning() && std::isfinite(connection->idleDeadline({}))) {
            double left = std::max(0.0, connection->idleDeadline({}) - now);
            wait = wait < 0 ? left : std::min(wait, left);
        }
    }
    // After work done here (a transfer ended, a delegate ran) the loop must not block in its
    // wait: whoever runs it checks its condition only between turns.
    return worked ? 0.0 : wait;
}

void CurlMulti::drain() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        auto it = transfers_.find(message->easy_handle);
        if (it != transfers_.end()) {
            it->second->transferDone({}, message->easy_handle, message->data.result);
        }
    }
    // Events reach the delegates only now, outside curl: a delegate may cancel, restart or
    // drop its connection, which changes transfers_.
    std::vector<std::shared_ptr<URLConnection>> pending;
    for (const auto& entry : transfers_) {
        if (entry.second->hasEvents({})) {
            pending.push_back(entry.second);
        }
    }
    for (const auto& connection : pending) {
        connection->deliverEvents({});
    }
}

} // namespace zindle
