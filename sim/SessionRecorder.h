#pragma once
// SessionRecorder: records a run into a session file (SessionWriter.h, docs/SESSIONS.md) as it
// goes: the header (build, the options that shape the run, the clock's start, the data folder
// as it was), then every input, every step of a script, every HTTP exchange of the app (it is
// the URLTransport of the process, watching hops that go to the network), every log line, and
// at the end the view tree. Redacted unless asked not to be (SessionRedaction.h).
//
// One per process: start() installs it, current() finds it (the input path, the script runner
// and the log ask it), finish() writes the end and the final file.
//
//   auto recorder = SessionRecorder::start(path, header, redaction, &error);
//   ...
//   recorder->finish(status, ViewTreeDump::describeScreen());

#include "platform/foundation/MoveOnlyFunction.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLTransport.h"
#include "sim/SessionRedaction.h"
#include "sim/SessionWriter.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zindle {

class HarText;

class SessionRecorder : public URLTransport, public std::enable_shared_from_this<SessionRecorder> {
public:
    // Opens the file and writes the header; none (with the reason) when it cannot.
    static std::shared_ptr<SessionRecorder> start(const std::string& path, Value header,
                                                  SessionRedaction redaction, uint64_t maxBytes,
                                                  std::string* error);
    static std::shared_ptr<SessionRecorder> current();

    // An input (InputPath), a step of a script ("wait", "waitad", "turn", "screenshot"), a
    // log line.
    void noteInput(const Value& fields);
    void noteStep(const std::string& kind, double seconds = 0);
    void noteLog(std::string_view line);
    // Writes the end (the run's status, the view tree) and the final file; recording stops.
    bool finish(int status, const Value& dump);
    bool isRecording() const;
    const std::string& path() const { return writer_.path(); }

    // URLTransport: watches; every hop goes to the network.
    std::shared_ptr<Hop> send(uint64_t hopId, const URLRequest& request,
                              std::weak_ptr<Receiver> receiver) override;
    void hopResponse(uint64_t hopId, const URLResponse& response) override;
    void hopData(uint64_t hopId, std::span<const uint8_t> bytes) override;
    void hopEnded(uint64_t hopId, long code, const std::string& description) override;

    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;
    ~SessionRecorder() override;

    // One exchange as it goes, and its HAR entry once it ended.
    struct Chunk {
        double at = 0;
        size_t length = 0;
        uint64_t seq = 0;
    };
    struct Exchange {
        uint64_t hop = 0;
        URLRequest request;
        double start = 0;
        uint64_t startSeq = 0;
        std::optional<URLResponse> response;
        double head = 0;
        uint64_t headSeq = 0;
        std::string body;
        std::vector<Chunk> chunks;
    };
    // A log line with the data folder's path written as a placeholder, so that a replay
    // (from a folder of its own) logs the same line.
    static constexpr const char* kDataFolderPlaceholder = "$DATA_FOLDER";
    static std::string withoutDataFolder(std::string_view line);

    // Events that may wait for the run loop to go idle before they are written together.
    static constexpr size_t kPendingLimit = 64;

private:
    SessionRecorder() = default;
    // The HAR entry of one exchange that ended.
    static void writeEntry(HarText& out, const Exchange& exchange, double end, uint64_t endSeq,
                           long code, const std::string& description,
                           const SessionRedaction* redaction);
    void write(const Value& event);
    // Queues one event; its text is made and written, redacted, with the other queued events
    // in one write when the run loop goes idle (RunLoop::postWhenIdle), when kPendingLimit
    // events wait, or at finish(). The network exchanges are written while the app waits for
    // the next answer, not while it handles this one.
    using Line = MoveOnlyFunction<std::string()>;
    void writeLine(Line line);
    void flush();

    SessionWriter writer_;
    SessionRedaction redaction_;
    bool redacting_ = false;
    uint64_t seq_ = 0;
    std::map<uint64_t, Exchange> open_;
    // Events not written yet; a flush is posted to the run loop when the first one comes.
    std::mutex pendingMutex_;
    std::vector<Line> pending_;
    // Held while writing: a flush may come from any thread that logs.
    std::mutex writeMutex_;
    // Read by any thread that notes an event.
    std::atomic<bool> finished_ = false;
    std::atomic<bool> writing_ = false;
};

} // namespace zindle
