#pragma once
// URLConnectionDelegate: receives the events of a URLConnection on the main run loop. Every
// operation has a default, so a delegate implements only what it needs. Inside any of them
// the delegate may cancel the connection or drop its last reference to it.

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zindle {

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // Before following a redirect: answers the request to send next (the proposed one, a
    // changed one) or none to stop there; stopping delivers redirectResponse as the answer.
    virtual std::optional<URLRequest> willSendRequest(URLConnection& connection,
                                                      const URLRequest& request,
                                                      const URLResponse& redirectResponse) {
        return request;
    }
    // The head of the final answer. The body starts afresh after it.
    virtual void didReceiveResponse(URLConnection& connection, const URLResponse& response) {}
    virtual void didReceiveData(URLConnection& connection, std::span<const uint8_t> bytes) {}
    virtual void didFinishLoading(URLConnection& connection) {}
    // Domain URLConnection::kErrorDomain with a URL-loading code.
    virtual void didFailWithError(URLConnection& connection, const Error& error) {}
};

} // namespace zindle
