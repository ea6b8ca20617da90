/*
 * Answers header lookups on a response by a case-insensitive linear scan that returns the first
 * match, and derives the expected body length from Content-Length.
 */
#include "platform/net/URLResponse.h"

#include <charconv>
#include <strings.h>

namespace zindle {

URLResponse::URLResponse(std::string url, int statusCode,
                         std::vector<std::pair<std::string, std::string>> headers)
    : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

std::optional<std::string> URLResponse::valueForHTTPHeaderField(std::string_view field) const {
    for (const auto& [name, value] : headers_) {
        if (name.size() == field.size() &&
            strncasecmp(name.data(), field.data(), field.size()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

int64_t URLResponse::expectedContentLength() const {
    auto text = valueForHTTPHeaderField("Content-Length");
    if (!text) {
        return -1;
    }
    int64_t length = -1;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
    // Anything but a whole non-negative decimal gives -1: "12abc" stops at 'a', so end falls
    // short; "-5" parses but is negative; an overflowing value sets ec.
    if (ec != std::errc() || end != text->data() + text->size() || length < 0) {
        return -1;
    }
    return length;
}

} // namespace zindle
