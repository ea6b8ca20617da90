#pragma once
// SessionReader: reads a session file (SessionWriter.h, docs/SESSIONS.md), finished or still a
// journal. A journal cut short (a killed recorder) reads up to its last whole event and says
// so in `torn`. The exchanges come back as events of type "http" holding their HAR entry, in
// the order they ended, whichever form the file had.
//
//   std::string error;
//   auto session = SessionReader::read("bug.har", &error);
//   for (const Value& event : session->events) { ... }

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace zindle {

class SessionReader {
public:
    // Larger files are refused before they are read (the writer's bound, and room).
    static constexpr size_t kMaxFileBytes = 80u << 20;

    struct Session {
        Value header;              // the "_zindle" object
        std::vector<Value> events; // in the order they were written
        bool torn = false;         // the last line was cut short and left out
        bool stopped = false;      // recording stopped early (bound, failure)
    };

    static std::optional<Session> read(const std::string& path, std::string* error);
    static std::optional<Session> parse(const std::string& text, std::string* error);
    // The finished document: HAR entries under "entries", events pointing at them.
    static std::string finalText(const Session& session);
};

} // namespace zindle
