/*
 * Writes a session as one JSON document that ends in kTail after every write. open writes a head
 * that leaves an "_events" array open, followed by the tail. Each append overwrites that tail with
 * new event lines and then the tail again. end_ marks where the tail starts, and events_ counts
 * events, which decides the comma before each line. A size bound ends recording with a final
 * "stopped" event. finish rewrites the journal through SessionReader into its final form and swaps
 * it in by rename.
 */
#include "sim/SessionWriter.h"

#include "sim/SessionReader.h"
#include "json/JSONSerializer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zindle {

namespace {
std::string creatorVersion() {
#ifdef ZINDLE_BUILD_VERSION
    return ZINDLE_BUILD_VERSION;
#else
    return "0";
#endif
}
} // namespace

SessionWriter::~SessionWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string SessionWriter::headLine(const Value& header, const std::string& entries) {
    auto json = JSONSerializer::serializer();
    // The head puts the header under "_zindle" and leaves "_events" open; open passes no entries.
    std::string line = "{\"log\":{\"version\":\"1.2\",\"creator\":";
    json->serializeObject(Value::dictionary({{"name", Value::string("zindle")},
                                             {"version", Value::string(creatorVersion())}}),
                          line);
    line += ",\"pages\":[],\"entries\":[" + entries + "],\"_zindle\":";
    json->serializeObject(header, line);
    line += ",\"_events\":[\n";
    return line;
}

bool SessionWriter::open(const std::string& path, const Value& header, std::string* error) {
    path_ = path;
    // O_TRUNC empties any existing file at the path, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) {
            *error = std::strerror(errno);
        }
        return false;
    }
    const std::string head = headLine(header, {});
    // Refusing here means the bound always has room for at least the empty journal.
    if (head.size() + kTail.size() > maxBytes_) {
        if (error) {
            *error = "the session's header alone is larger than the bound";
        }
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    if (!writeAt(0, head + std::string(kTail))) {
        if (error) {
            *error = std::strerror(errno);
        }
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // end_ points just past the head, where the first event will overwrite the tail.
    end_ = head.size();
    return true;
}

bool SessionWriter::append(const Value& event) {
    if (!isWriting()) {
        return false;
    }
    std::string line;
    JSONSerializer::serializer()->serializeObject(event, line);
    return appendSerialized(line);
}

bool SessionWriter::appendSerialized(const std::string& line) {
    return appendSerialized(std::span<const std::string>(&line, 1));
}

bool SessionWriter::appendSerialized(std::span<const std::string> lines) {
    if (!isWriting()) {
        return false;
    }
    // Room is kept for the "stopped" event that closes a file at its bound.
    constexpr uint64_t kStopRoom = 256;
    std::string chunk;
    size_t taken = 0;
    for (const std::string& line : lines) {
        // Each line costs a leading comma (none for the first event), its own bytes and a newline.
        const size_t size = (events_ + taken == 0 ? 0 : 1) + line.size() + 1;
        // Lines are taken only while the file, with its tail and kStopRoom, stays within
        // maxBytes_. For example, with a bound of 1000, end_ of 900, a 50-byte line costing 52 and
        // a 10-byte tail, 900+52+10+256 exceeds the bound and the line is not taken.
        if (end_ + chunk.size() + size + kTail.size() + kStopRoom > maxBytes_) {
            break;
        }
        if (events_ + taken != 0) {
            chunk += ',';
        }
        chunk += line;
        chunk += '\n';
        ++taken;
    }
    if (taken > 0) {
        chunk += kTail;
        if (!writeAt(end_, chunk)) {
            // A failed write stops the writer without a stopped event.
            stopped_ = true;
            return false;
        }
        // end_ moves past the new lines only, so the next write starts where this tail begins.
        end_ += chunk.size() - kTail.size();
        events_ += taken;
    }
    // Lines that did not fit end the recording: those already taken are kept, and a stopped event
    // follows them.
    if (taken < lines.size()) {
        stoppedAtBound_ = true;
        stop("the recording reached its bound");
        return false;
    }
    return true;
}

void SessionWriter::stop(const char* reason) {
    std::string line = "{\"type\":\"stopped\",\"reason\":";
    line += JSONSerializer::serializer()->serializeString(std::string_view(reason));
    line += "}";
    std::string chunk = (events_ == 0 ? "" : ",") + line + "\n";
    // The stopped event uses the room kept by kStopRoom; even if this write fails, the writer
    // stops.
    if (writeAt(end_, chunk + std::string(kTail))) {
        end_ += chunk.size();
        ++events_;
    }
    stopped_ = true;
}

bool SessionWriter::writeAt(uint64_t offset, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        // A write interrupted by a signal is retried, and a partial write continues from where it
        // stopped.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes written counts as failure, so the loop cannot spin without progress.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SessionWriter::finish(std::string* error) {
    if (fd_ < 0) {
        return false;
    }
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
    // The journal read back and written again with the exchanges under "entries".
    std::string readError;
    // The journal was synced and closed first, so this read sees every event written.
    auto session = SessionReader::read(path_, &readError);
    if (!session) {
        if (error) {
            *error = readError;
        }
        return false;
    }
    // The final text goes to a sibling .tmp file and replaces the journal by rename only once it
    // is fully written and synced, so a failure leaves the journal as it was.
    const std::string temporary = path_ + ".tmp";
    {
        std::FILE* out = std::fopen(temporary.c_str(), "w");
        if (!out) {
            if (error) {
                *error = std::strerror(errno);
            }
            return false;
        }
        const std::string text = SessionReader::finalText(*session);
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        const bool flushed = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
        if (std::fclose(out) != 0 || !written || !flushed) {
            if (error) {
                *error = "cannot write " + temporary;
            }
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        if (error) {
            *error = std::strerror(errno);
        }
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace zindle
