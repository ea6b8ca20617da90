#pragma once
// URLResponse: the head of an HTTP answer as a connection reports it: the URL it came from,
// the status code and the header fields in the order received.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class URLResponse {
public:
    URLResponse() = default;
    URLResponse(std::string url, int statusCode,
                std::vector<std::pair<std::string, std::string>> headers);

    const std::string& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const std::vector<std::pair<std::string, std::string>>& allHeaderFields() const {
        return headers_;
    }
    // The first value of a field, names compared without regard to case.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    // "Content-Length" when present and valid, else -1.
    int64_t expectedContentLength() const;

private:
    std::string url_;
    int statusCode_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
};

} // namespace zindle
