#include "sim/SessionRecorder.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UTF8.h"
#include "platform/net/URLConnection.h"
#include "sim/Base64.h"
#include "json/JSONSerializer.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>

namespace zindle {

namespace {
std::mutex gMutex;
std::weak_ptr<SessionRecorder> gCurrent;

// The clock's instant as HAR dates are written: ISO 8601 in UTC, with milliseconds.
std::string isoDate(double seconds) {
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

Value headerList(const std::vector<std::pair<std::string, std::string>>& headers,
                 const SessionRedaction* redaction) {
    std::vector<Value> list;
    for (const auto& [name, value] : headers) {
        std::string written = value;
        if (redaction && SessionRedaction::isIdentifyingHeader(name)) {
            written = SessionRedaction::kIdentifier;
        }
        list.push_back(
            Value::dictionary({{"name", Value::string(name)}, {"value", Value::string(written)}}));
    }
    return Value::array(list);
}

// The query of a URL as HAR lists it: name and value pairs as they stand in the URL.
Value queryList(const std::string& url) {
    std::vector<Value> list;
    const size_t question = url.find('?');
    if (question == std::string::npos) {
        return Value::array(list);
    }
    std::string_view query(url);
    query.remove_prefix(question + 1);
    if (const size_t hash = query.find('#'); hash != std::string_view::npos) {
        query = query.substr(0, hash);
    }
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        list.push_back(Value::dictionary(
            {{"name", Value::string(pair.substr(0, eq))},
             {"value", Value::string(eq == std::string_view::npos ? std::string_view()
                                                                  : pair.substr(eq + 1))}}));
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return Value::array(list);
}

bool isText(std::string_view bytes) {
    return bytes.find('\0') == std::string_view::npos && UTF8::isValid(bytes.data(), bytes.size());
}

// What a failure looked like on the wire, for people reading the file.
const char* faultName(long code, bool sawHead) {
    switch (code) {
    case URLConnection::ErrorTimedOut:
        return "timeout";
    case URLConnection::ErrorNetworkConnectionLost:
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
    recorder->redacting_ = !recorder->redaction_.empty();
    recorder->writer_.setMaxBytes(maxBytes);
    if (!recorder->writer_.open(path, header, error)) {
        return nullptr;
    }
    std::lock_guard lock(gMutex);
    gCurrent = recorder;
    return recorder;
}

std::shared_ptr<SessionRecorder> SessionRecorder::current() {
    std::lock_guard lock(gMutex);
    return gCurrent.lock();
}

SessionRecorder::~SessionRecorder() = default;

bool SessionRecorder::isRecording() const {
    return !finished_ && writer_.isWriting();
}

void SessionRecorder::write(const Value& event) {
    if (!isRecording()) {
        return;
    }
    std::string line;
    JSONSerializer::serializer()->serializeObject(event, line);
    if (redacting_) {
        line = redaction_.apply(std::move(line));
    }
    writer_.appendSerialized(line);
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
    write(Value::dictionary({{"type", Value::string("end")},
                             {"t", Value::number(Clock::now())},
                             {"status", Value::integer(status)},
                             {"dump", dump}}));
    finished_ = true;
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
    if (!isRecording()) {
        return nullptr;
    }
    Exchange exchange;
    exchange.hop = hopId;
    exchange.request = request;
    exchange.start = Clock::now();
    exchange.startSeq = ++seq_;
    // The request as it leaves, so that a replay knows of it even when its answer never came.
    write(Value::dictionary({{"type", Value::string("send")},
                             {"t", Value::number(exchange.start)},
                             {"hop", Value::integer(int64_t(hopId))},
                             {"seq", Value::integer(int64_t(exchange.startSeq))},
                             {"method", Value::string(request.httpMethod())},
                             {"url", Value::string(request.url())}}));
    open_.emplace(hopId, std::move(exchange));
    return nullptr;
}

void SessionRecorder::hopResponse(uint64_t hopId, const URLResponse& response) {
    auto it = open_.find(hopId);
    if (it == open_.end()) {
        return;
    }
    it->second.response = response;
    it->second.head = Clock::now();
    it->second.headSeq = ++seq_;
}

void SessionRecorder::hopData(uint64_t hopId, std::span<const uint8_t> bytes) {
    auto it = open_.find(hopId);
    if (it == open_.end()) {
        return;
    }
    it->second.body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    it->second.chunks.push_back(
        Value::array({Value::number(Clock::now()), Value::integer(int64_t(bytes.size())),
                      Value::integer(int64_t(++seq_))}));
}

void SessionRecorder::hopEnded(uint64_t hopId, long code, const std::string& description) {
    auto it = open_.find(hopId);
    if (it == open_.end()) {
        return;
    }
    Exchange exchange = std::move(it->second);
    open_.erase(it);
    if (!isRecording()) {
        return;
    }
    const Value entry = harEntry(exchange, Clock::now(), ++seq_, code, description,
                                 redacting_ ? &redaction_ : nullptr);
    write(Value::dictionary({{"type", Value::string("http")}, {"entry", entry}}));
}

Value SessionRecorder::harEntry(const Exchange& x, double end, uint64_t endSeq, long code,
                                const std::string& description, const SessionRedaction* redaction) {
    const URLRequest& request = x.request;
    auto bodyValue = [redaction](std::string bytes, bool& base64) {
        if (redaction) {
            bytes = redaction->apply(std::move(bytes));
        }
        base64 = !isText(bytes);
        return Value::string(base64 ? Base64::encode(bytes) : bytes);
    };

    auto requestValue = Value::dictionary({
        {"method", Value::string(request.httpMethod())},
        {"url", Value::string(request.url())},
        {"httpVersion", Value::string("HTTP/1.1")},
        {"cookies", Value::array({})},
        {"headers", headerList(request.allHTTPHeaderFields(), redaction)},
        {"queryString", queryList(request.url())},
        {"headersSize", Value::integer(-1)},
        {"bodySize", Value::integer(request.httpBody() ? int64_t(request.httpBody()->size()) : 0)},
    });
    if (const auto& body = request.httpBody()) {
        bool base64 = false;
        auto text = bodyValue(std::string(body->begin(), body->end()), base64);
        auto mime = request.valueForHTTPHeaderField("Content-Type");
        auto postData = Value::dictionary({{"mimeType", Value::string(mime.value_or(""))},
                                           {"params", Value::array({})},
                                           {"text", text}});
        if (base64) {
            postData = postData.with("_encoding", Value::string("base64"));
        }
        requestValue = requestValue.with("postData", postData);
    }

    const bool sawHead = x.response.has_value();
    const auto noHeaders = std::vector<std::pair<std::string, std::string>>{};
    const auto& responseHeaders = sawHead ? x.response->allHeaderFields() : noHeaders;
    bool base64 = false;
    auto content = Value::dictionary({{"size", Value::integer(int64_t(x.body.size()))},
                                      {"mimeType", Value::string(contentType(responseHeaders))},
                                      {"text", bodyValue(x.body, base64)}});
    if (base64) {
        content = content.with("encoding", Value::string("base64"));
    }
    std::string redirect;
    if (sawHead) {
        if (auto location = x.response->valueForHTTPHeaderField("Location")) {
            redirect = *location;
        }
    }
    auto responseValue = Value::dictionary({
        {"status", Value::integer(sawHead ? x.response->statusCode() : 0)},
        {"statusText", Value::string("")},
        {"httpVersion", Value::string("HTTP/1.1")},
        {"cookies", Value::array({})},
        {"headers", headerList(responseHeaders, redaction)},
        {"content", content},
        {"redirectURL", Value::string(redirect)},
        {"headersSize", Value::integer(-1)},
        {"bodySize", Value::integer(int64_t(x.body.size()))},
    });
    const bool cancelled = code == URLConnection::ErrorCancelled;
    if (code != 0 && !cancelled) {
        responseValue = responseValue.with("_error", Value::string(description));
    }

    auto ms = [](double seconds) { return Value::number(std::max(0.0, seconds) * 1000); };
    const double headAt = sawHead ? x.head : end;
    auto session = Value::dictionary({
        {"hop", Value::integer(int64_t(x.hop))},
        {"start", Value::number(x.start)},
        {"startSeq", Value::integer(int64_t(x.startSeq))},
        {"end", Value::number(end)},
        {"endSeq", Value::integer(int64_t(endSeq))},
        {"outcome", Value::string(code == 0   ? "finished"
                                  : cancelled ? "cancelled"
                                              : "failed")},
        {"chunks", Value::array(x.chunks)},
    });
    if (sawHead) {
        session = session.with("head", Value::number(x.head))
                      .with("headSeq", Value::integer(int64_t(x.headSeq)));
    }
    if (code != 0 && !cancelled) {
        session =
            session
                .with("error", Value::dictionary({{"code", Value::integer(code)},
                                                  {"description", Value::string(description)}}))
                .with("fault", Value::string(faultName(code, sawHead)));
    }
    return Value::dictionary({
        {"startedDateTime", Value::string(isoDate(x.start))},
        {"time", ms(end - x.start)},
        {"request", requestValue},
        {"response", responseValue},
        {"cache", Value::dictionary({})},
        {"timings", Value::dictionary({{"send", Value::integer(0)},
                                       {"wait", ms(headAt - x.start)},
                                       {"receive", ms(end - headAt)}})},
        {"_zindle", session},
    });
}

} // namespace zindle
