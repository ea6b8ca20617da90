#pragma once
// SessionWriter: writes a session file as the run goes. The file is HAR 1.2 JSON with the
// session under underscore-prefixed fields (docs/SESSIONS.md). While recording it is a
// journal: a first line that opens the document, one event per line (the network exchanges
// among them, in full), and a closing line that is written again after every event, so the
// file is whole JSON after each event and a process killed at any moment leaves at worst a
// torn last line, which the reader drops. finish() rewrites it (a temporary file, then a
// rename) with the exchanges under "entries", where HAR tools look for them.
//
// Bounded: an event that would take the file past maxBytes is not written, nor is anything
// after it; the file keeps what it had, plus a "stopped" event saying so.
//
//   SessionWriter writer;
//   if (!writer.open(path, header, &error)) { ... }
//   writer.append(Value::dictionary({{"type", Value::string("input")}, ...}));
//   writer.finish();

#include "platform/foundation/Value.h"

#include <cstdint>
#include <span>
#include <string>

namespace zindle {

class SessionWriter {
public:
    static constexpr uint64_t kDefaultMaxBytes = 64ull << 20;
    static constexpr const char* kFormat = "zindle-session";
    static constexpr int kFormatVersion = 1;

    SessionWriter() = default;
    ~SessionWriter();
    SessionWriter(const SessionWriter&) = delete;
    SessionWriter& operator=(const SessionWriter&) = delete;

    void setMaxBytes(uint64_t bytes) { maxBytes_ = bytes; }
    // Creates (or empties) the file and writes the header: the "_zindle" object of the log.
    bool open(const std::string& path, const Value& header, std::string* error);
    bool isOpen() const { return fd_ >= 0; }
    // False once the bound was met (the event was not written) or the file failed.
    bool isWriting() const { return fd_ >= 0 && !stopped_; }
    bool stoppedAtBound() const { return stoppedAtBound_; }
    // One event; `line` is its serialized JSON when the caller has it already.
    bool append(const Value& event);
    bool appendSerialized(const std::string& line);
    // Several events in one write; false when not all of them were written.
    bool appendSerialized(std::span<const std::string> lines);
    uint64_t bytesWritten() const { return end_ + kTail.size(); }
    // Closes the journal and rewrites it as the final HAR document.
    bool finish(std::string* error = nullptr);
    const std::string& path() const { return path_; }

    // The first line of a file: the document up to the opening of "_events".
    static std::string headLine(const Value& header, const std::string& entries);
    static constexpr std::string_view kTail = "]}}\n";

private:
    bool writeAt(uint64_t offset, const std::string& bytes);
    void stop(const char* reason);

    std::string path_;
    int fd_ = -1;
    uint64_t end_ = 0; // where the next event goes (the closing line starts here)
    uint64_t maxBytes_ = kDefaultMaxBytes;
    size_t events_ = 0;
    bool stopped_ = false;
    bool stoppedAtBound_ = false;
};

} // namespace zindle
