#pragma once
// RequestLog: adnet-server's one line per request on standard output: method, path with
// query, status, body bytes, the client's User-Agent and X-ADNET-ISU headers when it sent
// them, and for a POST its body. Lines from the server's threads never interleave; control
// characters and long texts are escaped and cut so a line stays a line.
//
//   GET /ad_source.php?s=... 200 812 ua="Zindle/1.0 ..." isu=0123abcd
//   POST /click?ad=text-url 200 96 ua="..." body: {"interactions":[...]}

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace zindle::adserver {

class RequestLog {
public:
    static constexpr size_t kMaximumBodyShown = 2048;
    static constexpr size_t kMaximumHeaderShown = 512;

    struct Entry {
        std::string_view method;
        std::string_view target;
        int status = 0;
        size_t bytes = 0;
        std::string_view postBody;
        std::string_view userAgent; // left out of the line when empty
        std::string_view isu;       // left out of the line when empty
        std::string_view note;      // "(note)" at the end when not empty
    };

    void request(const Entry& entry);
    void line(std::string_view text);
    // Printable ASCII kept, everything else (and the backslash) as \xNN; longer text cut
    // with "...". A quoted text also escapes the double quote.
    static std::string printable(std::string_view text, size_t limit, bool quoted = false);

private:
    std::mutex mutex_;
};

} // namespace zindle::adserver
