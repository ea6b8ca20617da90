/*
 * Runs one HTTP transfer per download object and reports how it ends to a delegate.
 * loadContentsOfURLAtString trims the URL and builds a request that carries the user agent, plus
 * the device identifier header for the ad server's host only. It then starts a connection whose
 * events pass through a fresh ConnectionHandler, which forwards them only while that connection is
 * still activeConnection_. Response and data events fill data_, statusCode_ and transferError_
 * within kMaximumBodyLength and the optional shared byte budget, and every outcome ends in
 * callDelegate with the success or the failure Selector. Device facts and the user agent are built
 * once per process in a static state guarded by one mutex.
 */
#include "adclient/core/AdNetURLDownload.h"

#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetLocalizer.h"
#include "platform/device/Device.h"
#include "platform/net/URLConnection.h"

#include <cctype>
#include <cstdio>
#include <mutex>

namespace zindle {

// Forwards the events of one connection to the download that made it. A new handler is made
// for every transfer, so events of an abandoned connection can never reach the download.
class AdNetURLDownload::ConnectionHandler : public URLConnectionDelegate {
public:
    // The download is held weakly, so a connection still under way does not keep a dropped
    // download alive through its handler.
    explicit ConnectionHandler(std::weak_ptr<AdNetURLDownload> download)
        : download_(std::move(download)) {}

    // The platform drops the download's header fields on a hop to another host; the user agent
    // goes to every host (as a first request there would carry it), the identifier only to
    // the ad network's own.
    std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& request,
                                              const URLResponse&) override {
        // A copy is returned in every case; only the current connection's hops get header fields,
        // and addHeaderFields judges the hop's own URL, so a hop to another host gets the user
        // agent but not the identifier.
        URLRequest next = request;
        if (current(connection)) {
            AdNetURLDownload::addHeaderFields(next);
        }
        return next;
    }
    void didReceiveResponse(URLConnection& connection, const URLResponse& response) override {
        if (auto download = current(connection)) {
            download->connectionDidReceiveResponse(response.statusCode(),
                                                   response.expectedContentLength());
        }
    }
    void didReceiveData(URLConnection& connection, std::span<const uint8_t> bytes) override {
        if (auto download = current(connection)) {
            download->connectionDidReceiveData(bytes.data(), bytes.size());
        }
    }
    void didFinishLoading(URLConnection& connection) override {
        if (auto download = current(connection)) {
            download->connectionDidFinishLoading();
        }
    }
    void didFailWithError(URLConnection& connection, const Error& error) override {
        if (auto download = current(connection)) {
            download->connectionDidFail(error);
        }
    }

private:
    // Yields the download only while it exists and still holds this very connection; after
    // dropConnection or a new load, events of the old connection get null and are dropped.
    std::shared_ptr<AdNetURLDownload> current(URLConnection& connection) const {
        auto download = download_.lock();
        if (download && download->activeConnection_.get() == &connection) {
            return download;
        }
        return nullptr;
    }
    std::weak_ptr<AdNetURLDownload> download_;
};

namespace {

// Its description prints kMaximumBodyLength, 16 * 1024 * 1024 = 16777216 bytes.
Error tooLarge() {
    return Error::withDescription(
        AdNetURLDownload::kErrorDomain, AdNetURLDownload::kErrorConnectionFailed,
        "the body is larger than " + std::to_string(AdNetURLDownload::kMaximumBodyLength) +
            " bytes");
}

Error overBudget() {
    return Error::withDescription(AdNetURLDownload::kErrorDomain,
                                  AdNetURLDownload::kErrorConnectionFailed,
                                  "the body is larger than the bytes left to it");
}

// The provider, when set, replaces the real device; facts and userAgent stay none until first
// built and are then kept; the mutex guards all four members.
struct DeviceFactsState {
    std::mutex mutex;
    AdNetURLDownload::DeviceFactsProvider provider;
    std::optional<AdNetURLDownload::DeviceFacts> facts;
    std::optional<std::string> userAgent;
};

// A function-local static is built on first call, and the language makes that initialization
// thread-safe.
DeviceFactsState& deviceFactsState() {
    static DeviceFactsState state;
    return state;
}

// The locale stays none when there is no shared localizer, and the user agent then prints "(null)"
// for it.
AdNetURLDownload::DeviceFacts factsOfThisDevice() {
    AdNetURLDownload::DeviceFacts facts;
    auto device = Device::currentDevice();
    facts.model = device->model();
    facts.machine = device->machine();
    facts.systemName = device->systemName();
    facts.systemVersion = device->systemVersion();
    facts.uniqueIdentifier = device->uniqueIdentifier();
    if (auto localizer = AdNetLocalizer::sharedLocalizer()) {
        facts.locale = localizer->currentLocale();
    }
    return facts;
}

// White space and line breaks beyond ASCII, in UTF-8: next line, no-break space, ogham space
// mark, the spaces U+2000 to U+200A, line and paragraph separators, narrow no-break space,
// medium mathematical space and ideographic space.
constexpr std::string_view kUnicodeBlanks[] = {
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
    "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
    "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
    "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
};

// Length of the blank that text starts with (atEnd: ends with), or 0.
size_t blankLength(std::string_view text, bool atEnd) {
    if (text.empty()) {
        return 0;
    }
    const char edge = atEnd ? text.back() : text.front();
    // The cast to unsigned char is needed because std::isspace of a negative char value is
    // undefined; an ASCII blank is always one byte.
    if (std::isspace(static_cast<unsigned char>(edge)) != 0) {
        return 1;
    }
    // Otherwise the edge is compared with each multi-byte sequence, and the matching sequence's
    // length is returned.
    for (std::string_view blank : kUnicodeBlanks) {
        if (atEnd ? text.ends_with(blank) : text.starts_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

std::string trimmed(std::string_view text) {
    // Loops because blanks can repeat and mix, e.g. "  x\t\n" loses two leading bytes and then two
    // trailing ones, leaving "x"; all-blank input becomes an empty string, not none.
    while (size_t n = blankLength(text, false)) {
        text.remove_prefix(n);
    }
    while (size_t n = blankLength(text, true)) {
        text.remove_suffix(n);
    }
    return std::string(text);
}

// Device facts end up in a header line: control characters (a line break would start a new
// header) become spaces.
std::string headerSafe(std::string text) {
    // Only bytes below 0x20 and 0x7f change; bytes from 0x80 up are kept, so UTF-8 text survives,
    // e.g. "a\r\nb" becomes "a  b".
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = ' ';
        }
    }
    return text;
}

} // namespace

std::shared_ptr<AdNetURLDownload> AdNetURLDownload::create() {
    // The constructor is private, so make_shared cannot reach it; every download lives in a
    // shared_ptr, which shared_from_this in load and callDelegate requires.
    return std::shared_ptr<AdNetURLDownload>(new AdNetURLDownload());
}

AdNetURLDownload::~AdNetURLDownload() {
    // Stops a transfer still running when the last owner lets go.
    if (activeConnection_) {
        activeConnection_->cancel();
    }
}

void AdNetURLDownload::loadContentsOfURLAtString(std::optional<std::string> url) {
    loadContentsOfURLAtString(std::move(url), std::nullopt);
}

void AdNetURLDownload::loadContentsOfURLAtString(std::optional<std::string> url,
                                                 std::optional<std::vector<uint8_t>> postBody) {
    // Keeps the download alive to the end of this method even if a failure callback inside drops
    // the last outside reference.
    auto self = shared_from_this();
    targetURL_ = url ? std::optional(trimmed(*url)) : std::nullopt;
    statusCode_ = 0;
    transferError_.reset();
    // Only a missing string fails here; an empty string after trimming still goes on to the
    // connection.
    if (!targetURL_) {
        dropConnection();
        fail(kErrorBadURL);
        return;
    }

    URLRequest request(*targetURL_, URLRequest::UseProtocolCachePolicy, timeoutInterval_);
    addHeaderFields(request);
    // Any given body makes a POST, an empty one too.
    if (postBody) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(postBody));
    }

    // Cancels the old connection and releases its handler before the new handler is made, so late
    // events of the old transfer find no match in current().
    dropConnection();
    handler_ = std::make_shared<ConnectionHandler>(weak_from_this());
    activeConnection_ = URLConnection::start(request, handler_);
    if (activeConnection_) {
        data_.clear();
    } else {
        handler_.reset();
        fail(kErrorCannotConnect);
    }
}

bool AdNetURLDownload::isAdNetworkHost(const std::string& url) {
    // Compares against the configured ad server base URL; the identifier header depends on this
    // answer.
    return URLConnection::isSameHost(url, AdNetConfiguration::adServerBaseURL());
}

void AdNetURLDownload::addHeaderFields(URLRequest& request) {
    // Every request gets the user agent; the identifier is added only when the device has one and
    // the URL is the ad network's, and any control characters in it become spaces first.
    request.setValue(userAgent(), "USER-AGENT");
    const auto& identifier = deviceFacts().uniqueIdentifier;
    if (identifier && isAdNetworkHost(request.url())) {
        request.setValue(headerSafe(*identifier), "X-ADNET-ISU");
    }
}

void AdNetURLDownload::cancel() {
    // Resetting the delegate means no later callback reaches it; the body's memory is released
    // too.
    dropConnection();
    delegate_.reset();
    data_.clear();
    data_.shrink_to_fit();
}

void AdNetURLDownload::dropConnection() {
    if (activeConnection_) {
        activeConnection_->cancel();
        activeConnection_.reset();
    }
    handler_.reset();
}

std::string AdNetURLDownload::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<AdNetURLDownload ") + address +
           " identifier:" + identifier_.value_or("(null)") +
           " url:" + targetURL_.value_or("(null)") + ">";
}

void AdNetURLDownload::connectionDidReceiveResponse(int statusCode, int64_t expectedLength) {
    // Bytes of an earlier answer's body were already taken from the budget; they are given back
    // before that body is dropped, e.g. budget 1000 with 300 received is 700, and a new answer
    // restores 1000.
    if (sharedBudget_) {
        *sharedBudget_ += data_.size(); // the body of an earlier answer is dropped
    }
    data_.clear();
    statusCode_ = statusCode;
    // Status 400 and above fails with kErrorHTTPStatus; statusCode_ stays set so the failure
    // callback can read it.
    if (statusCode > 399) {
        activeConnection_->cancel();
        fail(kErrorHTTPStatus);
        return;
    }
    // A negative expected length passes both checks, which leaves the limits to
    // connectionDidReceiveData.
    if (expectedLength > int64_t(kMaximumBodyLength)) {
        activeConnection_->cancel();
        transferError_ = tooLarge();
        fail(kErrorConnectionFailed);
    } else if (sharedBudget_ && expectedLength > int64_t(*sharedBudget_)) {
        activeConnection_->cancel();
        transferError_ = overBudget();
        fail(kErrorConnectionFailed);
    }
}

void AdNetURLDownload::connectionDidReceiveData(const uint8_t* bytes, size_t length) {
    // The sum is checked before appending, e.g. 16777210 bytes held plus 7 more fails while 6 more
    // would pass.
    if (data_.size() + length > kMaximumBodyLength) {
        // A body this large is no answer the ad client can use: stop before memory runs out.
        activeConnection_->cancel();
        data_.clear();
        data_.shrink_to_fit();
        transferError_ = tooLarge();
        fail(kErrorConnectionFailed);
        return;
    }
    if (sharedBudget_) {
        // Each chunk must fit in what is left; otherwise it is subtracted from the budget that all
        // downloads sharing it see.
        if (length > *sharedBudget_) {
            activeConnection_->cancel();
            data_.clear();
            data_.shrink_to_fit();
            transferError_ = overBudget();
            fail(kErrorConnectionFailed);
            return;
        }
        *sharedBudget_ -= length;
    }
    data_.insert(data_.end(), bytes, bytes + length);
}

void AdNetURLDownload::connectionDidFail(const Error& error) {
    // The delegate sees kErrorConnectionFailed in error(); the connection's own error is kept in
    // transferError().
    transferError_ = error;
    fail(kErrorConnectionFailed);
}

void AdNetURLDownload::connectionDidFinishLoading() {
    // Success is reported only here, with data_ holding the whole body.
    callDelegate(successSelector_);
}

void AdNetURLDownload::fail(long code) {
    // Set before the call so the failure operation can read error().
    error_ = Error(kErrorDomain, code);
    callDelegate(failureSelector_);
}

void AdNetURLDownload::callDelegate(const Selector& selector) {
    // Held until the callback has returned: the delegate may drop its reference inside it.
    auto self = shared_from_this();
    auto delegate = delegate_.lock();
    // The locked delegate stays alive until the call returns; no delegate or an empty selector
    // means no callback.
    if (!delegate || !selector) {
        return;
    }
    Selector call = selector; // the delegate may replace its operations inside the call
    call(self);
}

const AdNetURLDownload::DeviceFacts& AdNetURLDownload::deviceFacts() {
    auto& state = deviceFactsState();
    // The lock is held while the provider runs, so a provider must not call deviceFacts itself;
    // std::mutex is not recursive.
    std::lock_guard lock(state.mutex);
    if (!state.facts) {
        state.facts = state.provider ? state.provider() : factsOfThisDevice();
    }
    // The reference points into the static state and stays valid until resetDeviceFactsForTesting
    // clears it.
    return *state.facts;
}

const std::string& AdNetURLDownload::userAgent() {
    // Called before taking the lock because deviceFacts takes the same mutex.
    const DeviceFacts& facts = deviceFacts();
    auto& state = deviceFactsState();
    std::lock_guard lock(state.mutex);
    if (!state.userAgent) {
        state.userAgent = userAgentForDevice(facts);
    }
    return *state.userAgent;
}

std::string AdNetURLDownload::userAgentForDevice(const DeviceFacts& facts) {
    // Dots become underscores, e.g. "3.0.1" becomes "3_0_1"; the locale is lowercased, e.g.
    // "en_US" becomes "en_us".
    std::string version = facts.systemVersion;
    for (char& c : version) {
        if (c == '.') {
            c = '_';
        }
    }
    std::string locale = "(null)";
    if (facts.locale) {
        locale = *facts.locale;
        for (char& c : locale) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return headerSafe("Mozilla/5.0 (" + facts.model + "; U; CPU " + facts.systemName + " " +
                      version + " like Mac OS X; HW " + facts.machine + "; " + locale +
                      ") AppleWebKit/525.18.1 (KHTML, like Gecko) (AdNet-iSDK-" + kSDKVersion +
                      ")");
}

void AdNetURLDownload::setDeviceFactsProvider(DeviceFactsProvider provider) {
    auto& state = deviceFactsState();
    std::lock_guard lock(state.mutex);
    // Facts already built stay cached; the new provider is used only after a reset or in a process
    // that has not built them yet.
    state.provider = std::move(provider);
}

void AdNetURLDownload::resetDeviceFactsForTesting() {
    auto& state = deviceFactsState();
    std::lock_guard lock(state.mutex);
    // Both are cleared so the next call rebuilds the facts from the current provider and the user
    // agent from those facts.
    state.facts.reset();
    state.userAgent.reset();
}

} // namespace zindle
