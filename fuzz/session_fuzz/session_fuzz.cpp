// session_fuzz: reads arbitrary bytes as a session file, the way `zindle --replay` does.
// - A refused file says why (a non-empty error).
// - A file read is written again in its finished form, and that form reads back to the same
//   header, events and "stopped" flag, not torn; written once more, it is the same text.
// - The replay transport is built from its events and lists the requests it holds.
// Any crash, sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/session_fuzz/corpus (a small journal and the same journal cut short), new
// inputs kept in build/fuzz/corpus/session_fuzz.

#include "sim/ReplayTransport.h"
#include "sim/SessionReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fault(const char* what, const std::string& text) {
    std::fprintf(stderr, "session_fuzz: %s: %.300s\n", what, text.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto session = zindle::SessionReader::parse(text, &error);
    if (!session) {
        if (error.empty()) {
            fault("refused without a reason", text);
        }
        return 0;
    }
    const std::string finished = zindle::SessionReader::finalText(*session);
    std::string again;
    const auto reread = zindle::SessionReader::parse(finished, &again);
    if (!reread) {
        fault(("the finished form does not read back: " + again).c_str(), finished);
    }
    if (reread->torn || reread->stopped != session->stopped ||
        !(reread->header == session->header) || reread->events.size() != session->events.size()) {
        fault("the finished form reads back different", finished);
    }
    for (size_t i = 0; i < session->events.size(); ++i) {
        if (!(reread->events[i] == session->events[i])) {
            fault("an event reads back different", finished);
        }
    }
    if (zindle::SessionReader::finalText(*reread) != finished) {
        fault("the finished form is not stable", finished);
    }
    const auto transport = zindle::ReplayTransport::create(session->events);
    for (const std::string& request : transport->unused()) {
        if (request.empty()) {
            fault("a recorded request without a name", finished);
        }
    }
    return 0;
}
