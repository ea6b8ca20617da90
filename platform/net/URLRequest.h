#pragma once
// URLRequest: what to fetch over HTTP: the URL, the method, header fields, an optional body,
// the cache policy value and the time-out. A plain value; URLConnection takes a copy.
//
//   URLRequest request("http://127.0.0.1:8080/ad", URLRequest::UseProtocolCachePolicy, 60);
//   request.setValue("Zindle", "USER-AGENT");
//   request.setHTTPMethod("POST");
//   request.setHTTPBody(std::vector<uint8_t>{});

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class URLRequest {
public:
    enum CachePolicy : int {
        UseProtocolCachePolicy = 0,
        ReloadIgnoringLocalCacheData = 1,
        ReturnCacheDataElseLoad = 2,
        ReturnCacheDataDontLoad = 3,
    };
    static constexpr double kDefaultTimeoutInterval = 60;

    URLRequest() = default;
    explicit URLRequest(std::string url, int cachePolicy = UseProtocolCachePolicy,
                        double timeoutInterval = kDefaultTimeoutInterval);

    const std::string& url() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    int cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(int policy) { cachePolicy_ = policy; }
    // Seconds without any progress before the transfer fails as timed out.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    const std::string& httpMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }

    // Header fields; names compare without regard to case, a later value replaces an earlier.
    void setValue(std::string_view value, std::string_view field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const {
        return headers_;
    }
    void removeAllHTTPHeaderFields() { headers_.clear(); }

    // The body; none (not an empty one) when the request has no body.
    const std::optional<std::vector<uint8_t>>& httpBody() const { return body_; }
    void setHTTPBody(std::optional<std::vector<uint8_t>> body) { body_ = std::move(body); }

private:
    std::string url_;
    int cachePolicy_ = UseProtocolCachePolicy;
    double timeoutInterval_ = kDefaultTimeoutInterval;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<std::vector<uint8_t>> body_;
};

} // namespace zindle
