/*
 * Builds the base URLs written into answers. The Host header is echoed only when a
 * character-by-character check accepts it. Otherwise the loopback address and the port that took
 * the request are used.
 */
#include "tools/adserver/BaseURL.h"

#include "platform/foundation/URLEscaping.h"

namespace zindle::adserver {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.';
}

} // namespace

bool BaseURL::isPlainAuthority(std::string_view authority) {
    if (authority.empty() || authority.size() > 255) {
        return false;
    }
    std::string_view host = authority;
    std::string_view port;
    // In the bracketed form the contents must be non-empty and only hex digits, ':' or '.'. So
    // "[::1]:8080" passes, while "[]", "[::1]x" and "[::1]:" fail.
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) {
            return false;
        }
        for (char c : authority.substr(1, close - 1)) {
            bool hex = isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.') {
                return false;
            }
        }
        // The bracketed part is already checked, so host is emptied to skip the host-character
        // loop below.
        host = {};
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return false;
            }
        }
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) {
            return false;
        }
    }
    for (char c : host) {
        if (!isHostCharacter(c)) {
            return false;
        }
    }
    // An unbracketed authority needs a host, so ":8080" fails.
    if (authority.front() != '[' && host.empty()) {
        return false;
    }
    // The port, when present, must be one to five digits.
    if (port.size() > 5) {
        return false;
    }
    for (char c : port) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

std::string BaseURL::of(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    if (isPlainAuthority(host)) {
        return "http://" + host;
    }
    // A missing Host header gives an empty string, which fails the check and ends here.
    return "http://127.0.0.1:" + std::to_string(request.local_port);
}

std::string BaseURL::onHost(const httplib::Request& request, std::string_view host) {
    return "http://" + std::string(host) + ":" + std::to_string(request.local_port);
}

std::string BaseURL::escape(std::string_view text) {
    return URLEscaping::percentEscaped(text, URLEscaping::kUnreservedMarks);
}

} // namespace zindle::adserver
