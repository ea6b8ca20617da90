#pragma once
// RequestLog: adnet-server's one line per request on standard output: method, path with
// query, status, body bytes, and for a POST its body. Lines from the server's threads never
// interleave; control characters and long bodies are escaped and cut so a line stays a line.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace zindle::adserver {

class RequestLog {
public:
    static constexpr size_t kMaximumBodyShown = 2048;

    void request(std::string_view method, std::string_view target, int status, size_t bytes,
                 std::string_view postBody, std::string_view note = {});
    void line(std::string_view text);
    // Printable ASCII kept, everything else as \xNN; longer text cut with "...".
    static std::string printable(std::string_view text, size_t limit);

private:
    std::mutex mutex_;
};

} // namespace zindle::adserver
