#include "tools/adserver/RequestLog.h"

#include <cstdio>

namespace zindle::adserver {

void RequestLog::request(std::string_view method, std::string_view target, int status, size_t bytes,
                         std::string_view postBody, std::string_view note) {
    std::string text = printable(method, 16) + " " + printable(target, 4096) + " " +
                       std::to_string(status) + " " + std::to_string(bytes);
    if (method == "POST") {
        text += " body: " + printable(postBody, kMaximumBodyShown);
    }
    if (!note.empty()) {
        text += " (" + std::string(note) + ")";
    }
    line(text);
}

void RequestLog::line(std::string_view text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string RequestLog::printable(std::string_view text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

} // namespace zindle::adserver
