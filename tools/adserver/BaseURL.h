#pragma once
// BaseURL: the scheme and authority a request came in on, for the URLs adnet-server writes
// into its answers. The Host header is used when it is a plain host name or address with an
// optional port, so links work whatever port the server got and whatever name the client
// used; anything else falls back to the loopback address and the port that took the request.
//
//   std::string base = BaseURL::of(request);          // "http://127.0.0.1:41234"
//   BaseURL::onHost(request, "affiliate.localhost");  // "http://affiliate.localhost:41234"

#include <httplib.h>

#include <string>
#include <string_view>

namespace zindle::adserver {

class BaseURL {
public:
    static std::string of(const httplib::Request& request);
    // The given host name on the port the request came in on.
    static std::string onHost(const httplib::Request& request, std::string_view host);
    // A host name, IPv4 address or bracketed IPv6 address, then an optional ":port".
    static bool isPlainAuthority(std::string_view authority);
    // The query value percent-escaped: everything but letters, digits and - _ . ~.
    static std::string escape(std::string_view text);
};

} // namespace zindle::adserver
