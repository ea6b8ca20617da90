#pragma once
// WebProxy: a loopback HTTP proxy of the simulator's own that the web engine's loads go
// through while a session is recorded or replayed. Each request it takes becomes a
// URLConnection, so a page and its subresources pass the same transport seam as the ad
// client's own requests: recorded into the session file, or answered from it with nothing
// sent to the network. A redirect goes back to the engine, which follows it itself; an answer
// is sent whole, with its length, and the connection closed. Plain http only (no CONNECT).
//
// Bounded: at most kMaxClients connections at once, a request head of at most 64 KiB and a
// body of at most 16 MiB, an answer of at most 32 MiB; past a bound the client is dropped.
//
//   auto proxy = WebProxy::start(&error);   // listens on 127.0.0.1, a free port
//   proxy->url();                            // "http://127.0.0.1:PORT"

#include "platform/foundation/RunLoopRegistration.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

class WebProxy : public std::enable_shared_from_this<WebProxy> {
public:
    static constexpr size_t kMaxClients = 64;
    static constexpr size_t kMaxHeadBytes = 64 << 10;
    static constexpr size_t kMaxBodyBytes = 16 << 20;
    static constexpr size_t kMaxAnswerBytes = 32 << 20;

    static std::shared_ptr<WebProxy> start(std::string* error);
    ~WebProxy();
    WebProxy(const WebProxy&) = delete;
    WebProxy& operator=(const WebProxy&) = delete;

    std::string url() const;
    void stop();

private:
    class Client;
    WebProxy() = default;
    void accept();
    void closed(const Client* client);

    int fd_ = -1;
    int port_ = 0;
    RunLoopRegistration watch_;
    std::vector<std::shared_ptr<Client>> clients_;
};

} // namespace zindle
