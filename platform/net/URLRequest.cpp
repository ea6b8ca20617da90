/*
 * Keeps header fields as an ordered list of name and value pairs; setValue and the lookup match
 * names without regard to case, so setting an existing field replaces its value in place, keeping
 * its first spelling and position.
 */
#include "platform/net/URLRequest.h"

#include <strings.h>

namespace zindle {

namespace {
// Comparing lengths first keeps strncasecmp from reading either view past its end.
bool sameField(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

URLRequest::URLRequest(std::string url, int cachePolicy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

void URLRequest::setValue(std::string_view value, std::string_view field) {
    for (auto& [name, current] : headers_) {
        if (sameField(name, field)) {
            current = std::string(value);
            return;
        }
    }
    headers_.emplace_back(std::string(field), std::string(value));
}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view field) const {
    for (const auto& [name, value] : headers_) {
        if (sameField(name, field)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace zindle
