/*
 * Runs one HTTP(S) load as a chain of hops, one per redirect. Each hop goes through the installed
 * URLTransport if it accepts it, or else becomes a libcurl easy handle driven by CurlMulti. Curl
 * callbacks and transport deliveries push Head, Body and Done events onto events_, and
 * deliverEvents passes them to the delegate in order. Redirects end the hop and begin the next,
 * and finish or fail end the load. A running connection holds a run-loop activity, reports each
 * hop to the transport by its hop id, and is timed out by CurlMulti through timeOutIfIdle against
 * idleDeadline.
 */
#include "platform/net/URLConnection.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/CurlMulti.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <limits>

namespace zindle {

namespace {

// start refuses anything else as ErrorUnsupportedURL, and followRedirect applies the same check to
// each redirect target the delegate chooses.
bool isSupportedURL(const std::string& url) {
    const std::string scheme = URL::schemeOf(url);
    return scheme == "http" || scheme == "https";
}

// Strips whitespace at both ends; an all-blank input gives an empty string. It is used on header
// names and values split at the first colon.
std::string trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}
// A Location value resolved against the URL that answered with it; a reference that cannot
// be resolved is kept as it is (it then fails as a bad or unsupported URL).
std::string resolvedURL(const std::string& base, const std::string& reference) {
    // result starts as the reference, so a failing step leaves it unchanged.
    // CURLU_NON_SUPPORT_SCHEME lets a reference with another scheme resolve, so isSupportedURL can
    // refuse it later.
    CURLU* handle = curl_url();
    std::string result = reference;
    if (handle && curl_url_set(handle, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(handle, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
            CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
            result = text;
        }
        curl_free(text);
    }
    curl_url_cleanup(handle);
    return result;
}
// "scheme://host:port" of an absolute http(s) URL, in lower case with the default port filled
// in; empty when the text is no such URL.
std::string originOf(const std::string& url) {
    CURLU* handle = curl_url();
    std::string origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    // Any failing step leaves origin empty.
    if (handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = std::string(scheme) + "://" + host + ":" + port;
        for (char& c : origin) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(handle);
    return origin;
}

// One transport for the process, empty until set. beginHop reads it again for every hop, so
// installing or clearing it affects the next hop, not one already open.
std::shared_ptr<URLTransport>& installedTransport() {
    static std::shared_ptr<URLTransport> transport;
    return transport;
}

// Ids start at 1 and only grow, so reportHopEnd can treat 0 as no open hop.
uint64_t nextHopId() {
    static uint64_t last = 0;
    return ++last;
}
} // namespace

// Empty origins never match, so two unparseable URLs are never the same host.
bool URLConnection::isSameHost(const std::string& url, const std::string& otherURL) {
    const std::string origin = originOf(url);
    return !origin.empty() && origin == originOf(otherURL);
}

void URLConnection::setTransport(std::shared_ptr<URLTransport> transport) {
    installedTransport() = std::move(transport);
}

std::shared_ptr<URLTransport> URLConnection::transport() {
    return installedTransport();
}

// Hands a transport's deliveries for one hop to its connection while that hop is open; the
// connection drops it when the hop ends, and the transport's weak reference goes dead.
class URLConnection::HopReceiver : public URLTransport::Receiver {
public:
    explicit HopReceiver(std::weak_ptr<URLConnection> connection)
        : connection_(std::move(connection)) {}
    void transportResponse(const URLResponse& response) override {
        if (auto c = current()) {
            c->transportResponse(response);
        }
    }
    void transportData(std::span<const uint8_t> bytes) override {
        if (auto c = current()) {
            c->transportData(bytes);
        }
    }
    void transportFinished() override {
        if (auto c = current()) {
            c->transportFinished();
        }
    }
    void transportFailed(long code, const std::string& description) override {
        if (auto c = current()) {
            c->transportFailed(code, description);
        }
    }

private:
    // The connection, while this is the receiver of its open hop.
    std::shared_ptr<URLConnection> current() const {
        auto connection = connection_.lock();
        // A receiver that has been replaced by a later hop's receiver, or whose connection has
        // gone, drops every delivery.
        return connection && connection->hopReceiver_.get() == this ? connection : nullptr;
    }
    std::weak_ptr<URLConnection> connection_;
};

// The error buffer is zero-filled and one byte longer than CURL_ERROR_SIZE, so it reads as an
// empty string until curl writes an error into it.
URLConnection::URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
    : originalRequest_(request), currentRequest_(std::move(request)),
      delegate_(std::move(delegate)), errorBuffer_(CURL_ERROR_SIZE + 1, '\0') {}

URLConnection::~URLConnection() {
    // Only reached once the multi handle has let go; the easy handle is already gone.
    if (headerList_) {
        curl_slist_free_all(static_cast<curl_slist*>(headerList_));
    }
}

// Returns null only when the first hop cannot begin. A bad or unsupported URL still returns a
// running connection, and its failure arrives later from the run loop.
std::shared_ptr<URLConnection> URLConnection::start(const URLRequest& request,
                                                    std::weak_ptr<URLConnectionDelegate> delegate) {
    std::shared_ptr<URLConnection> connection(new URLConnection(request, std::move(delegate)));
    connection->running_ = true;
    // deadline_ bounds the whole load, redirects included: it is set once here, and beginHop does
    // not reset it.
    connection->deadline_ = Clock::monotonic() + defaultDeadline();
    connection->activity_ = RunLoop::main().beginActivity();
    // A NUL or control character would cut or bend the URL on its way into curl.
    bool hasControl = std::any_of(request.url().begin(), request.url().end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (hasControl || !isSupportedURL(request.url())) {
        long code = hasControl ? ErrorBadURL : ErrorUnsupportedURL;
        // Reported on the run loop like every other failure, never inside start().
        auto hold = connection;
        // hold keeps the connection alive until the posted task runs. The running_ check skips the
        // failure if the connection was cancelled first.
        RunLoop::main().post([hold, code] {
            if (hold->running_) {
                hold->fail(code, code == ErrorBadURL ? "bad URL" : "unsupported URL");
            }
        });
        return connection;
    }
    if (!connection->beginHop(request)) {
        connection->running_ = false;
        connection->activity_.end();
        return nullptr;
    }
    return connection;
}

// Resets per-hop state and opens a new hop id, then offers the request to the installed transport.
// A curl transfer is set up only when no transport is installed or send returns nothing. Returns
// false when curl cannot make an easy handle or CurlMulti refuses it.
bool URLConnection::beginHop(const URLRequest& request) {
    currentRequest_ = request;
    headerLines_.clear();
    discardingBody_ = false;
    sawHead_ = false;
    hopId_ = nextHopId();
    hopTransport_ = installedTransport();
    if (hopTransport_) {
        hopReceiver_ = std::make_shared<HopReceiver>(weak_from_this());
        transportHop_ = hopTransport_->send(hopId_, request, hopReceiver_);
        if (transportHop_) {
            // The transport holds the run loop's activity while its answer is due.
            activity_.end();
            return true;
        }
    }
    // An earlier transport hop may have ended the activity, so a curl hop begins it again.
    if (!activity_) {
        activity_ = RunLoop::main().beginActivity();
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // curl follows no redirects itself; headEvent and followRedirect handle them so the delegate
    // can see and change each hop.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLConnection::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLConnection::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // curl calls this only for transfers it runs, never for those queued for a connection
    // to their host: the first call marks the start.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &URLConnection::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    // The previous hop's header list is freed only here, after endHop has already cleaned up the
    // easy handle that used it.
    if (headerList_) {
        curl_slist_free_all(static_cast<curl_slist*>(headerList_));
        headerList_ = nullptr;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.allHTTPHeaderFields()) {
        // Header lines come from callers; a line break would smuggle in another header.
        if (name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos || name.empty()) {
            continue;
        }
        // A field with an empty value is sent as "Name;", curl's form for an empty header, because
        // "Name:" would remove the header instead.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip, and no content type unless the caller set one.
    headers = curl_slist_append(headers, "Expect:");
    if (!request.valueForHTTPHeaderField("Content-Type")) {
        // A bare "Content-Type:" makes curl drop the form content type it would otherwise add to a
        // posted body.
        headers = curl_slist_append(headers, "Content-Type:");
    }
    headerList_ = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const std::string& method = request.httpMethod();
    // COPYPOSTFIELDS makes curl keep its own copy, so the request's buffer need not outlive the
    // call. The explicit size lets bodies containing NUL bytes through, and an empty body is sent
    // with size 0.
    if (const auto& body = request.httpBody()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS,
                         body->empty() ? "" : reinterpret_cast<const char*>(body->data()));
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, "");
    }
    // A request that is not a plain read (a click report, say) must reach the server at most
    // once. On a kept-alive connection that dies before an answer, the HTTP library sends the
    // request again on a new one, and the server may have acted on the first; a connection of
    // its own leaves no such retry.
    const bool reads =
        method == "GET" || method == "HEAD" || (method.empty() && !request.httpBody());
    if (!reads) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    }
    // HEAD asks for no body, and any method other than GET or POST is sent as given. A GET with a
    // body needs CUSTOMREQUEST, because post fields would otherwise turn it into a POST.
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" && method != "POST" && !method.empty()) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET" && request.httpBody()) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }

    started_ = false; // the time-out runs once curl starts the transfer, not while it queues
    // easy_ must be set before add: add steps curl at once, and the header callback reads easy_.
    easy_ = easy;
    if (!CurlMulti::shared().add(easy, shared_from_this())) {
        curl_easy_cleanup(easy);
        easy_ = nullptr;
        return false;
    }
    return true;
}

// Dropping the transport hop and its receiver makes later deliveries to the old receiver do
// nothing. Queued events are cleared. easy_ is cleared before the handle leaves CurlMulti, so a
// transferDone for that handle is ignored.
void URLConnection::endHop() {
    transportHop_.reset();
    hopReceiver_.reset();
    if (!easy_) {
        events_.clear();
        return;
    }
    void* easy = easy_;
    easy_ = nullptr;
    events_.clear();
    CurlMulti::shared().remove(easy);
    curl_easy_cleanup(static_cast<CURL*>(easy));
}

void URLConnection::cancel() {
    // self keeps this alive through the teardown, since removing the handle from CurlMulti may
    // drop the last other reference. The delegate is reset first, so no callback reaches it
    // afterwards.
    auto self = shared_from_this();
    running_ = false;
    delegate_.reset();
    reportHopEnd(ErrorCancelled, "cancelled");
    endHop();
    activity_.end();
}

void URLConnection::reportHopEnd(long code, const std::string& description) {
    // The transport hears of each hop's end at most once: hopId_ becomes 0, and hopTransport_ is
    // moved out, so later events of that hop no longer reach it.
    if (hopId_ == 0) {
        return;
    }
    const uint64_t id = hopId_;
    hopId_ = 0;
    if (auto transport = std::move(hopTransport_)) {
        transport->hopEnded(id, code, description);
    }
}

// A 3xx other than 304 with a non-empty Location becomes a redirect: the target is resolved
// against the answering URL, and this answer's body is discarded. A 3xx without Location is
// delivered as an ordinary response. sawHead_ records that a whole head arrived, which finish
// needs for success.
URLConnection::Event URLConnection::headEvent(URLResponse response) {
    Event head{Event::Head, std::move(response), {}, {}, 0, {}};
    const int status = head.response.statusCode();
    if (status >= 300 && status < 400 && status != 304) {
        auto location = head.response.valueForHTTPHeaderField("Location");
        if (location && !location->empty()) {
            head.redirectURL = resolvedURL(head.response.url(), *location);
            discardingBody_ = true;
        }
    }
    sawHead_ = true;
    return head;
}

void URLConnection::transportResponse(const URLResponse& response) {
    // Ignored once the hop has ended. Otherwise the event is queued and delivered at once, so
    // transport deliveries reach the delegate synchronously.
    if (!transportHop_) {
        return;
    }
    events_.push_back(headEvent(response));
    deliverEvents();
}

void URLConnection::transportData(std::span<const uint8_t> bytes) {
    if (!transportHop_ || discardingBody_ || bytes.empty()) {
        return;
    }
    events_.push_back(Event{Event::Body, {}, {}, {bytes.begin(), bytes.end()}, 0, {}});
    deliverEvents();
}

void URLConnection::transportFinished() {
    if (!transportHop_) {
        return;
    }
    events_.push_back(Event{Event::Done, {}, {}, {}, CURLE_OK, {}});
    deliverEvents();
}

void URLConnection::transportFailed(long code, const std::string& description) {
    if (!transportHop_) {
        return;
    }
    Event done{Event::Done, {}, {}, {}, 0, description};
    // A zero code from the transport still counts as a failure, reported as ErrorUnknown, so this
    // Done event goes to fail rather than finish.
    done.failCode = code ? code : ErrorUnknown;
    events_.push_back(std::move(done));
    deliverEvents();
}

int URLConnection::progressCallback(void* self, int64_t, int64_t, int64_t, int64_t) {
    static_cast<URLConnection*>(self)->markStarted();
    return 0; // go on
}

// Only the first call counts. The header and write callbacks refresh lastProgress_ on every call.
void URLConnection::markStarted() {
    if (!started_) {
        started_ = true;
        lastProgress_ = Clock::monotonic();
    }
}

size_t URLConnection::headerCallback(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<URLConnection*>(self);
    size_t length = size * count;
    std::string_view line(data, length);
    connection->started_ = true;
    connection->lastProgress_ = Clock::monotonic();
    // A status line starts a new head and clears fields left from an earlier one, such as an
    // interim 1xx head.
    if (line.starts_with("HTTP/")) {
        connection->headerLines_.clear();
        return length;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // A non-blank line without a colon is dropped.
    if (!line.empty()) {
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            connection->headerLines_.emplace_back(trimmed(line.substr(0, colon)),
                                                  trimmed(line.substr(colon + 1)));
        }
        return length;
    }
    // The blank line ends a head. Interim (1xx) heads are skipped.
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(connection->easy_), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
        connection->headerLines_.clear();
        return length;
    }
    char* effective = nullptr;
    // The effective URL is the one curl used for this hop; the request URL is the fallback.
    curl_easy_getinfo(static_cast<CURL*>(connection->easy_), CURLINFO_EFFECTIVE_URL, &effective);
    Event head =
        connection->headEvent(URLResponse(effective ? effective : connection->currentRequest_.url(),
                                          int(status), std::move(connection->headerLines_)));
    // headerLines_ has just been moved from; clearing it leaves a known empty list for the next
    // head.
    connection->headerLines_.clear();
    connection->events_.push_back(std::move(head));
    return length;
}

size_t URLConnection::writeCallback(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<URLConnection*>(self);
    size_t length = size * count;
    connection->started_ = true;
    connection->lastProgress_ = Clock::monotonic();
    // Returning the full length tells curl every byte was taken, even when a redirect's body is
    // thrown away.
    if (connection->discardingBody_ || length == 0) {
        return length;
    }
    auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // Consecutive chunks join one Body event until some other event is queued, so the delegate
    // gets fewer, larger deliveries.
    if (connection->events_.empty() || connection->events_.back().kind != Event::Body) {
        connection->events_.push_back(Event{Event::Body, {}, {}, {}, 0, {}});
    }
    auto& body = connection->events_.back().bytes;
    body.insert(body.end(), bytes, bytes + length);
    return length;
}

// CurlMulti::drain calls this for each finished handle; a handle other than this connection's
// current one is ignored. It only queues the Done event, which drain delivers afterwards.
void URLConnection::transferDone(Badge<CurlMulti>, void* easy, int result) {
    if (easy != easy_) {
        return;
    }
    events_.push_back(Event{Event::Done, {}, {}, {}, result, std::string(errorBuffer_.data())});
}

void URLConnection::deliverEvents() {
    // self keeps the connection alive while delegate calls may drop it. The loop stops once
    // running_ goes false, as it does in finish, fail and cancel. A Done event or a redirect
    // returns at once, because it ends the hop.
    auto self = shared_from_this();
    while (running_ && !events_.empty()) {
        Event event = std::move(events_.front());
        events_.pop_front();
        auto delegate = delegate_.lock();
        if (!delegate) {
            // Nobody listens any more: stop the transfer quietly.
            cancel();
            return;
        }
        switch (event.kind) {
        case Event::Head:
            // The transport sees every head, redirect heads included, before the redirect check.
            if (hopTransport_) {
                hopTransport_->hopResponse(hopId_, event.response);
            }
            if (!event.redirectURL.empty()) {
                followRedirect(event);
                return;
            }
            delegate->didReceiveResponse(*this, event.response);
            break;
        case Event::Body:
            if (hopTransport_) {
                hopTransport_->hopData(hopId_, event.bytes);
            }
            delegate->didReceiveData(*this, event.bytes);
            break;
        case Event::Done:
            if (event.failCode != 0) {
                fail(event.failCode, event.errorText);
            } else {
                finish(event.result, event.errorText);
            }
            return;
        }
    }
}

void URLConnection::followRedirect(const Event& head) {
    // The current hop ends first and is reported to the transport as a success. Then the redirect
    // is counted: with a maximum of N, the (N+1)th redirect fails.
    reportHopEnd(0, {});
    endHop();
    if (++redirectCount_ > kMaximumRedirects) {
        fail(ErrorHTTPTooManyRedirects, "too many HTTP redirects");
        return;
    }
    URLRequest next = currentRequest_;
    next.setURL(head.redirectURL);
    // The caller's header fields were meant for the host it asked: a hop to another host
    // carries none of them (the delegate may set what it wants that host to have).
    if (!isSameHost(currentRequest_.url(), head.redirectURL)) {
        next.removeAllHTTPHeaderFields();
    }
    int status = head.response.statusCode();
    const std::string& method = currentRequest_.httpMethod();
    // 307 and 308 keep the method and body. Other redirects turn any method but GET or HEAD into a
    // GET without a body, so a POST answered with 303 is followed as a GET.
    bool keepsMethod = status == 307 || status == 308;
    if (!keepsMethod && method != "GET" && method != "HEAD") {
        next.setHTTPMethod("GET");
        next.setHTTPBody(std::nullopt);
    }
    auto delegate = delegate_.lock();
    std::optional<URLRequest> chosen =
        delegate ? delegate->willSendRequest(*this, next, head.response) : std::optional(next);
    // The delegate may have cancelled the connection inside willSendRequest.
    if (!running_) {
        return;
    }
    if (!chosen) {
        // Stopped here: the redirect answer is the final one (its body was not kept).
        if (auto d = delegate_.lock()) {
            d->didReceiveResponse(*this, head.response);
        }
        // didReceiveResponse may itself cancel, so running_ is checked again before finishing.
        if (running_) {
            running_ = false;
            activity_.end();
            if (auto d = delegate_.lock()) {
                d->didFinishLoading(*this);
            }
        }
        return;
    }
    // The delegate may have returned a different URL, so it is checked again here.
    if (!isSupportedURL(chosen->url())) {
        fail(ErrorUnsupportedURL, "unsupported URL");
        return;
    }
    if (!beginHop(*chosen)) {
        fail(ErrorUnknown, "could not start the request");
    }
}

void URLConnection::finish(int result, const std::string& errorText) {
    // Success needs both CURLE_OK and a complete head. Only that case reports the hop end here;
    // every other case reaches fail, which reports it with its code. curl's generic text for the
    // code is used when the error buffer is empty.
    bool complete = sawHead_;
    if (result == CURLE_OK && complete) {
        reportHopEnd(0, {});
    }
    endHop();
    if (result == CURLE_OK && !complete) {
        // The connection closed before a whole answer head arrived.
        fail(ErrorBadServerResponse, "the server's answer has no complete head");
        return;
    }
    if (result != CURLE_OK) {
        fail(errorCodeForCurlResult(result),
             errorText.empty() ? curl_easy_strerror(CURLcode(result)) : errorText);
        return;
    }
    running_ = false;
    activity_.end();
    if (auto delegate = delegate_.lock()) {
        delegate->didFinishLoading(*this);
    }
}

void URLConnection::fail(long code, const std::string& description) {
    // The order matters: the transport hears of the end before endHop drops the hop, and running_
    // is cleared before the delegate runs, so whatever it does sees a stopped connection. The
    // error carries the current hop's URL, not the original request's.
    auto self = shared_from_this();
    reportHopEnd(code, description);
    endHop();
    running_ = false;
    activity_.end();
    Error error(kErrorDomain, code,
                Value::dictionary({{Error::kLocalizedDescriptionKey, Value::string(description)},
                                   {kFailingURLStringKey, Value::string(currentRequest_.url())}}));
    if (auto delegate = delegate_.lock()) {
        delegate->didFailWithError(*this, error);
    }
}

double URLConnection::defaultDeadline() {
    return CurlMulti::shared().transferDeadline();
}

void URLConnection::setDefaultDeadline(double seconds) {
    // Zero, negative or NaN seconds fall back to kDefaultDeadline.
    CurlMulti::shared().setTransferDeadline(seconds > 0 ? seconds : kDefaultDeadline);
}

double URLConnection::idleDeadline() const {
    // Until curl starts the transfer, only the overall deadline applies. After that, the idle
    // limit counts from the last progress and is capped by the deadline. Example: a timeout of 10,
    // last bytes at 100 and a deadline of 125 give 110. A zero, negative or NaN timeout falls back
    // to the default.
    if (!started_) {
        return deadline_;
    }
    double timeout = currentRequest_.timeoutInterval();
    if (!(timeout > 0)) {
        timeout = URLRequest::kDefaultTimeoutInterval;
    }
    return std::min(lastProgress_ + timeout, deadline_);
}

// The time-out counts from the start of the transfer (a transfer queued behind the
// connections of its host waits without it), then from the last bytes received.
void URLConnection::timeOutIfIdle(Badge<CurlMulti>, double now) {
    // Only curl hops are timed here, since easy_ is null for a transport hop. The text tells the
    // overall deadline apart from the idle limit.
    if (running_ && easy_ && now >= idleDeadline()) {
        fail(ErrorTimedOut,
             now >= deadline_ ? "the transfer ran past its deadline" : "the request timed out");
    }
}

long URLConnection::errorCodeForCurlResult(int curlCode) {
    // Any curl code not listed maps to ErrorUnknown.
    switch (CURLcode(curlCode)) {
    case CURLE_OK:
        return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
        return ErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return ErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return ErrorTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return ErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return ErrorBadServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return ErrorSecureConnectionFailed;
    default:
        return ErrorUnknown;
    }
}

} // namespace zindle
