#pragma once
// URLTransport: the seam under URLConnection through which every hop of a transfer (one
// request, one answer; a redirect starts the next hop) leaves the process and its answer comes
// back. None is installed by default and hops go to the network through libcurl. A transport
// installed with URLConnection::setTransport sees every hop of every connection: it may answer
// a hop itself (a recorded session played back) or leave it to the network, and it is told
// what the connection received and how the hop ended, whoever answered it (a recording).
//
//   class Replay : public URLTransport {
//       std::shared_ptr<Hop> send(uint64_t id, const URLRequest& r,
//                                 std::weak_ptr<Receiver> to) override { ... }
//   };
//   URLConnection::setTransport(std::make_shared<Replay>());
//
// Everything happens on the main run loop. A transport that answers a hop delivers through
// the Receiver later, from a run-loop task or timer of its own (never inside send()), in this
// order: one response head, body chunks, then exactly one end. The connection holds no
// run-loop activity for a hop a transport answers: the transport holds one while its answer
// is due in real time (so virtual time waits for it) and none while the answer waits for the
// virtual clock.

#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zindle {

class URLTransport {
public:
    // Where an answering transport delivers one hop's answer.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void transportResponse(const URLResponse& response) = 0;
        virtual void transportData(std::span<const uint8_t> bytes) = 0;
        virtual void transportFinished() = 0;
        // A URL-loading error code (URLConnection::ErrorCode) and its description.
        virtual void transportFailed(long code, const std::string& description) = 0;
    };
    // One hop a transport answers. The connection lets go of it when the hop ends or is
    // cancelled; the transport then delivers nothing more for it.
    class Hop {
    public:
        virtual ~Hop() = default;
    };

    virtual ~URLTransport() = default;

    // A hop about to be sent; `hopId` names it in the reports below (unique in the process).
    // Answers the hop when this transport answers it, or none to send it to the network.
    virtual std::shared_ptr<Hop> send(uint64_t hopId, const URLRequest& request,
                                      std::weak_ptr<Receiver> receiver) = 0;

    // What the connection received on a hop: the head (a redirect's too) and the body chunks
    // it handed to its delegate.
    virtual void hopResponse(uint64_t hopId, const URLResponse& response) {}
    virtual void hopData(uint64_t hopId, std::span<const uint8_t> bytes) {}
    // The hop ended: code 0 when its answer was whole (a redirect's head included),
    // URLConnection::ErrorCancelled when its client cancelled it, otherwise the failure.
    virtual void hopEnded(uint64_t hopId, long code, const std::string& description) {}
};

} // namespace zindle
