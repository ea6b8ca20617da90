/*
 * Builds one log line per request from an Entry, escaping and cutting the client's texts through
 * printable, and writes it under a mutex so concurrent requests each get whole lines.
 */
#include "tools/adserver/RequestLog.h"

#include <cstdio>

namespace zindle::adserver {

void RequestLog::request(const Entry& entry) {
    std::string text = printable(entry.method, 16) + " " + printable(entry.target, 4096) + " " +
                       std::to_string(entry.status) + " " + std::to_string(entry.bytes);
    if (!entry.userAgent.empty()) {
        text += " ua=\"" + printable(entry.userAgent, kMaximumHeaderShown, true) + "\"";
    }
    if (!entry.isu.empty()) {
        text += " isu=" + printable(entry.isu, kMaximumHeaderShown);
    }
    // Only the exact method POST shows its body; the note is appended as given.
    if (entry.method == "POST") {
        text += " body: " + printable(entry.postBody, kMaximumBodyShown);
    }
    if (!entry.note.empty()) {
        text += " (" + std::string(entry.note) + ")";
    }
    line(text);
}

void RequestLog::line(std::string_view text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string RequestLog::printable(std::string_view text, size_t limit, bool quoted) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The limit is checked before each character, so text of exactly limit characters stays
        // whole, while limit 2 turns "abc" into "ab...". An escape adds four characters, so the
        // result can pass limit by three before "...".
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        auto c = static_cast<unsigned char>(text[i]);
        bool special = c == '\\' || (quoted && c == '"');
        if (c >= 0x20 && c < 0x7f && !special) {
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
