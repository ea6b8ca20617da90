/*
 * Writes a run into a session file as it happens, one JSON line per event: inputs, steps, log
 * lines, and the HTTP exchanges it watches as a URLTransport. Each event is queued as a closure
 * that only makes its text at flush time, when it is also redacted and passed on to the
 * SessionWriter together with every other line waiting. An exchange lives in open_ under its hop
 * id from send until hopEnded: it collects the response head, the body bytes and the timing of
 * every chunk, and it then becomes one HAR entry. A single counter seq_ stamps sends, heads,
 * chunks and ends, giving them one order across all exchanges. gCurrent is a weak pointer guarded
 * by gMutex, so current() finds the recorder without keeping it alive.
 */
#include "sim/SessionRecorder.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UTF8.h"
#include "platform/net/URLConnection.h"
#include "sim/Base64.h"
#include "sim/HarText.h"
#include "json/JSONSerializer.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>

namespace zindle {

namespace {
// This mutex guards only gCurrent; the writing has locks of its own.
std::mutex gMutex;
std::weak_ptr<SessionRecorder> gCurrent;

// The clock's instant as HAR dates are written: ISO 8601 in UTC, with milliseconds.
std::string isoDate(double seconds) {
    // For example, 0.25 seconds gives "1970-01-01T00:00:00.250Z"; the clamp keeps the field at
    // three digits should the product round up to 1000.
    const double whole = std::floor(seconds);
    const time_t t = static_cast<time_t>(whole);
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    const int millis = std::min(999, static_cast<int>((seconds - whole) * 1000));
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  millis);
    return text;
}

void writeHeaders(HarText& out, const std::vector<std::pair<std::string, std::string>>& headers,
                  const SessionRedaction* redaction) {
    out.openArray();
    for (const auto& [name, value] : headers) {
        // With redaction on, an identifying header keeps its name, but its value is replaced; the
        // order of the headers is kept as well.
        const bool hidden = redaction && SessionRedaction::isIdentifyingHeader(name);
        out.open()
            .key("name")
            .string(name)
            .key("value")
            .string(hidden ? std::string_view(SessionRedaction::kIdentifier) : value)
            .close();
    }
    out.closeArray();
}

// The query of a URL as HAR lists it: name and value pairs as they stand in the URL.
void writeQuery(HarText& out, const std::string& url) {
    out.openArray();
    // Values are taken raw, with no percent-decoding: "?a=1&b&c=#x" gives a "1", b "" and c "". In
    // "a&&b" the empty middle pair becomes an entry with an empty name.
    const size_t question = url.find('?');
    std::string_view query;
    if (question != std::string::npos) {
        query = std::string_view(url).substr(question + 1);
    }
    if (const size_t hash = query.find('#'); hash != std::string_view::npos) {
        query = query.substr(0, hash);
    }
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        out.open()
            .key("name")
            .string(pair.substr(0, eq))
            .key("value")
            .string(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1))
            .close();
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    out.closeArray();
}

bool isText(std::string_view bytes) {
    // A body holding a NUL byte, or bytes that are not valid UTF-8, counts as binary and is
    // written in base64.
    return bytes.find('\0') == std::string_view::npos && UTF8::isValid(bytes.data(), bytes.size());
}

// What a failure looked like on the wire, for people reading the file.
const char* faultName(long code, bool sawHead) {
    switch (code) {
    case URLConnection::ErrorTimedOut:
        return "timeout";
    case URLConnection::ErrorNetworkConnectionLost:
        // A lost connection is told apart by whether the response head had already come in.
        return sawHead ? "cut" : "reset";
    case URLConnection::ErrorCannotConnectToHost:
        return "refused";
    case URLConnection::ErrorCannotFindHost:
        return "no host";
    case URLConnection::ErrorBadServerResponse:
        return "bad answer";
    case URLConnection::ErrorHTTPTooManyRedirects:
        return "redirect loop";
    default:
        return "failed";
    }
}

std::string_view contentType(const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers) {
        // Matching is by length first and then case-insensitive, so only the exact name counts,
        // and the first match wins.
        if (name.size() == 12 && strncasecmp(name.c_str(), "content-type", 12) == 0) {
            return value;
        }
    }
    return {};
}
} // namespace

std::shared_ptr<SessionRecorder> SessionRecorder::start(const std::string& path, Value header,
                                                        SessionRedaction redaction,
                                                        uint64_t maxBytes, std::string* error) {
    std::shared_ptr<SessionRecorder> recorder(new SessionRecorder());
    recorder->redaction_ = std::move(redaction);
    // An empty redaction switches redaction off for both the event lines and the HAR entries.
    recorder->redacting_ = !recorder->redaction_.empty();
    recorder->writer_.setMaxBytes(maxBytes);
    // When the writer cannot open the file, the error is left as the writer set it, and gCurrent
    // is not changed.
    if (!recorder->writer_.open(path, header, error)) {
        return nullptr;
    }
    recorder->writing_ = true;
    std::lock_guard lock(gMutex);
    gCurrent = recorder;
    return recorder;
}

std::shared_ptr<SessionRecorder> SessionRecorder::current() {
    std::lock_guard lock(gMutex);
    // This gives null once the last owner has released the recorder.
    return gCurrent.lock();
}

SessionRecorder::~SessionRecorder() {
    // Lines still queued get written here, since the idle callback posted earlier cannot lock a
    // recorder that is being destroyed.
    flush();
}

bool SessionRecorder::isRecording() const {
    // This turns false after finish, and also once the writer has stopped writing, for example at
    // its size bound.
    return !finished_ && writing_;
}

void SessionRecorder::write(const Value& event) {
    // The event is copied into the closure, so serialization waits until flush.
    writeLine([event] {
        std::string line;
        JSONSerializer::serializer()->serializeObject(event, line);
        return line;
    });
}

void SessionRecorder::writeLine(Line line) {
    if (!isRecording()) {
        return;
    }
    size_t waiting = 0;
    {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(std::move(line));
        waiting = pending_.size();
    }
    if (waiting >= kPendingLimit) {
        flush();
    } else if (waiting == 1) {
        // The callback holds only a weak pointer, so a pending post does not keep the recorder
        // alive.
        RunLoop::main().postWhenIdle([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->flush();
            }
        });
    }
}

void SessionRecorder::flush() {
    // writeMutex_ keeps flushes from several threads from interleaving their writes. The pending
    // lock is held only for the swap, so other threads can go on queueing while the lines are
    // built.
    std::lock_guard writing(writeMutex_);
    std::vector<Line> queued;
    {
        std::lock_guard lock(pendingMutex_);
        queued.swap(pending_);
    }
    // Lines queued after the writer stopped are thrown away.
    if (queued.empty() || !writer_.isWriting()) {
        return;
    }
    std::vector<std::string> lines;
    lines.reserve(queued.size());
    for (Line& make : queued) {
        // Here each closure finally makes its text; redaction applies to the whole line, so the
        // "send" URL is covered as well.
        lines.push_back(redacting_ ? redaction_.apply(make()) : make());
    }
    writer_.appendSerialized(lines);
    writing_ = writer_.isWriting();
    if (writer_.stoppedAtBound()) {
        Log::format("record: %s reached %llu MiB; recording stops here (the file stays valid)",
                    writer_.path().c_str(),
                    static_cast<unsigned long long>(SessionWriter::kDefaultMaxBytes >> 20));
    }
}

void SessionRecorder::noteInput(const Value& fields) {
    write(Value::dictionary({{"type", Value::string("input")}, {"t", Value::number(Clock::now())}})
              .with("input", fields));
}

void SessionRecorder::noteStep(const std::string& kind, double seconds) {
    auto event = Value::dictionary({{"type", Value::string("step")},
                                    {"t", Value::number(Clock::now())},
                                    {"kind", Value::string(kind)}});
    // Only the two waiting kinds record a duration.
    if (kind == "wait" || kind == "waitad") {
        event = event.with("seconds", Value::number(seconds));
    }
    write(event);
}

void SessionRecorder::noteLog(std::string_view line) {
    write(Value::dictionary({{"type", Value::string("log")},
                             {"t", Value::number(Clock::now())},
                             {"line", Value::string(withoutDataFolder(line))}}));
}

std::string SessionRecorder::withoutDataFolder(std::string_view line) {
    std::string text(line);
    const std::string folder = FileManager::dataDirectory();
    // An empty or one-character folder path would match nearly everywhere, so such paths are left
    // alone.
    if (folder.size() < 2) {
        return text;
    }
    for (size_t at = text.find(folder); at != std::string::npos;
         at = text.find(folder, at + std::strlen(kDataFolderPlaceholder))) {
        text.replace(at, folder.size(), kDataFolderPlaceholder);
    }
    return text;
}

bool SessionRecorder::finish(int status, const Value& dump) {
    if (finished_) {
        return false;
    }
    // The end event has to be queued and flushed before finished_ is set, because writeLine drops
    // lines once recording has finished.
    write(Value::dictionary({{"type", Value::string("end")},
                             {"t", Value::number(Clock::now())},
                             {"status", Value::integer(status)},
                             {"dump", dump}}));
    flush();
    finished_ = true;
    // The transport is cleared only when it is still this recorder, so a transport installed since
    // then is left alone.
    if (URLConnection::transport().get() == this) {
        URLConnection::setTransport(nullptr);
    }
    std::string error;
    if (!writer_.finish(&error)) {
        Log::line("record: cannot finish " + writer_.path() + ": " + error);
        return false;
    }
    return true;
}

std::shared_ptr<URLTransport::Hop> SessionRecorder::send(uint64_t hopId, const URLRequest& request,
                                                         std::weak_ptr<Receiver>) {
    // Since no exchange is opened here, the later callbacks for this hop find nothing and do
    // nothing.
    if (!isRecording()) {
        return nullptr;
    }
    Exchange exchange;
    exchange.hop = hopId;
    exchange.request = request;
    exchange.start = Clock::now();
    exchange.startSeq = ++seq_;
    // The request as it leaves, so that a replay knows of it even when its answer never came.
    writeLine([t = exchange.start, hopId, seq = exchange.startSeq, method = request.httpMethod(),
               url = request.url()] {
        HarText line;
        line.open()
            .key("type")
            .string("send")
            .key("t")
            .number(t)
            .key("hop")
            .integer(int64_t(hopId))
            .key("seq")
            .integer(int64_t(seq))
            .key("method")
            .string(method)
            .key("url")
            .string(url)
            .close();
        return line.take();
    });
    // emplace keeps the exchange already held when a hop id comes twice.
    open_.emplace(hopId, std::move(exchange));
    // The recorder returns no hop of its own, so the request goes on to the network.
    return nullptr;
}

void SessionRecorder::hopResponse(uint64_t hopId, const URLResponse& response) {
    auto it = open_.find(hopId);
    if (it == open_.end()) {
        return;
    }
    // A second head for the same hop replaces the first one, and with it its time and seq.
    it->second.response = response;
    it->second.head = Clock::now();
    it->second.headSeq = ++seq_;
}

void SessionRecorder::hopData(uint64_t hopId, std::span<const uint8_t> bytes) {
    auto it = open_.find(hopId);
    if (it == open_.end()) {
        return;
    }
    // Bytes are kept raw, and redaction or base64 happens only when the entry is written.
    it->second.body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    it->second.chunks.push_back(Chunk{Clock::now(), bytes.size(), ++seq_});
}

void SessionRecorder::hopEnded(uint64_t hopId, long code, const std::string& description) {
    auto it = open_.find(hopId);
    if (it == open_.end()) {
        return;
    }
    Exchange exchange = std::move(it->second);
    // The exchange is removed even when recording has stopped, so that open_ does not keep it.
    open_.erase(it);
    if (!isRecording()) {
        return;
    }
    // end and endSeq are taken now, so the timings show when the exchange ended, not when the
    // flush ran.
    writeLine([this, exchange = std::move(exchange), end = Clock::now(), endSeq = ++seq_, code,
               description] {
        HarText line;
        line.open().key("type").string("http").key("entry");
        writeEntry(line, exchange, end, endSeq, code, description,
                   redacting_ ? &redaction_ : nullptr);
        line.close();
        return line.take();
    });
}

void SessionRecorder::writeEntry(HarText& out, const Exchange& x, double end, uint64_t endSeq,
                                 long code, const std::string& description,
                                 const SessionRedaction* redaction) {
    const URLRequest& request = x.request;
    // A body as HAR holds it: text as it is, other bytes in base64; redacted first.
    auto writeBody = [&out, redaction](std::string_view bytes) {
        std::string redacted;
        if (redaction) {
            redacted = redaction->apply(std::string(bytes));
            bytes = redacted;
        }
        const bool base64 = !isText(bytes);
        out.string(base64 ? std::string_view(Base64::encode(bytes)) : bytes);
        return base64;
    };
    // Negative spans clamp to zero; a span of -0.002 s is written as 0.
    auto ms = [](double seconds) { return std::max(0.0, seconds) * 1000; };

    out.open()
        .key("startedDateTime")
        .string(isoDate(x.start))
        .key("time")
        .number(ms(end - x.start));

    out.key("request")
        .open()
        .key("method")
        .string(request.httpMethod())
        .key("url")
        .string(request.url())
        .key("httpVersion")
        .string("HTTP/1.1")
        .key("cookies")
        .openArray()
        .closeArray()
        .key("headers");
    writeHeaders(out, request.allHTTPHeaderFields(), redaction);
    out.key("queryString");
    writeQuery(out, request.url());
    out.key("headersSize")
        .integer(-1)
        .key("bodySize")
        .integer(request.httpBody() ? int64_t(request.httpBody()->size()) : 0);
    if (const auto& body = request.httpBody()) {
        const auto mime = request.valueForHTTPHeaderField("Content-Type");
        out.key("postData")
            .open()
            .key("mimeType")
            .string(mime.value_or(""))
            .key("params")
            .openArray()
            .closeArray()
            .key("text");
        if (writeBody(
                std::string_view(reinterpret_cast<const char*>(body->data()), body->size()))) {
            // The request marks base64 under "_encoding", while the response content uses
            // "encoding".
            out.key("_encoding").string("base64");
        }
        out.close();
    }
    out.close();

    const bool sawHead = x.response.has_value();
    const auto noHeaders = std::vector<std::pair<std::string, std::string>>{};
    const auto& responseHeaders = sawHead ? x.response->allHeaderFields() : noHeaders;
    const bool cancelled = code == URLConnection::ErrorCancelled;
    // A code of 0 is "finished", while ErrorCancelled is "cancelled" and writes no "_error". Any
    // other code is "failed".
    const bool failed = code != 0 && !cancelled;
    std::string redirect;
    if (sawHead) {
        if (auto location = x.response->valueForHTTPHeaderField("Location")) {
            redirect = *location;
        }
    }
    out.key("response")
        .open()
        .key("status")
        .integer(sawHead ? x.response->statusCode() : 0)
        .key("statusText")
        .string("")
        .key("httpVersion")
        .string("HTTP/1.1")
        .key("cookies")
        .openArray()
        .closeArray()
        .key("headers");
    writeHeaders(out, responseHeaders, redaction);
    out.key("content")
        .open()
        .key("size")
        .integer(int64_t(x.body.size()))
        .key("mimeType")
        .string(contentType(responseHeaders))
        .key("text");
    if (writeBody(x.body)) {
        out.key("encoding").string("base64");
    }
    out.close()
        .key("redirectURL")
        .string(redirect)
        .key("headersSize")
        .integer(-1)
        .key("bodySize")
        .integer(int64_t(x.body.size()));
    if (failed) {
        out.key("_error").string(description);
    }
    out.close();

    // With start 10.0, head 10.3 and end 10.5, time is 500, wait 300 and receive 200. With no
    // head, wait is 500 and receive 0.
    const double headAt = sawHead ? x.head : end;
    out.key("cache")
        .open()
        .close()
        .key("timings")
        .open()
        .key("send")
        .integer(0)
        .key("wait")
        .number(ms(headAt - x.start))
        .key("receive")
        .number(ms(end - headAt))
        .close();

    out.key("_zindle")
        .open()
        .key("hop")
        .integer(int64_t(x.hop))
        .key("start")
        .number(x.start)
        .key("startSeq")
        .integer(int64_t(x.startSeq))
        .key("end")
        .number(end)
        .key("endSeq")
        .integer(int64_t(endSeq))
        .key("outcome")
        .string(code == 0   ? "finished"
                : cancelled ? "cancelled"
                            : "failed")
        .key("chunks")
        .openArray();
    // Each chunk is written as an [at, length, seq] triple.
    for (const Chunk& chunk : x.chunks) {
        out.openArray()
            .number(chunk.at)
            .integer(int64_t(chunk.length))
            .integer(int64_t(chunk.seq))
            .closeArray();
    }
    out.closeArray();
    if (sawHead) {
        out.key("head").number(x.head).key("headSeq").integer(int64_t(x.headSeq));
    }
    if (failed) {
        out.key("error")
            .open()
            .key("code")
            .integer(code)
            .key("description")
            .string(description)
            .close()
            .key("fault")
            .string(faultName(code, sawHead));
    }
    // These calls close the "_zindle" object and then the entry.
    out.close().close();
}

} // namespace zindle
