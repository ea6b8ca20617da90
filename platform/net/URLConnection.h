#pragma once
// URLConnection: one HTTP transfer driven by the main run loop (libcurl's multi interface;
// no thread per request). It starts at once and reports to its delegate: redirects one hop at
// a time through willSendRequest, then the response, body chunks, and finished or failed.
// A running connection keeps itself alive; cancel() stops it and no event follows.
//
// Two bounds in time: the request's time-out is an idle bound (no bytes for that long), and
// every transfer also has a total deadline (defaultDeadline(), 30 s unless changed) that runs
// from start() on, redirects and the wait for a free connection to its host included. Either
// ends the transfer with one ErrorTimedOut failure.
//
//   auto connection = URLConnection::start(URLRequest(url), delegate);
//   ...
//   connection->cancel();
//
// Redirects: the next hop is the same request at the new URL (a POST becomes a GET except for
// 307 and 308). A hop to another host (scheme, host or port) carries none of the header fields
// the caller set; the delegate's willSendRequest sees it so and may add what that host should
// have.
//
// Failures carry domain "NSURLErrorDomain" and the URL-loading codes below.

#include "platform/foundation/ActivityToken.h"
#include "platform/foundation/Badge.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLTransport.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

class CurlMulti;

class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    static constexpr const char* kErrorDomain = "NSURLErrorDomain";
    static constexpr const char* kFailingURLStringKey = "NSErrorFailingURLStringKey";
    enum ErrorCode : long {
        ErrorUnknown = -1,
        ErrorCancelled = -999,
        ErrorBadURL = -1000,
        ErrorTimedOut = -1001,
        ErrorUnsupportedURL = -1002,
        ErrorCannotFindHost = -1003,
        ErrorCannotConnectToHost = -1004,
        ErrorNetworkConnectionLost = -1005,
        ErrorHTTPTooManyRedirects = -1007,
        ErrorBadServerResponse = -1011,
        ErrorSecureConnectionFailed = -1200,
    };
    // Redirect hops followed before failing with ErrorHTTPTooManyRedirects.
    static constexpr int kMaximumRedirects = 16;
    static constexpr double kDefaultDeadline = 30;

    // The total deadline of transfers started from now on, in seconds (greater than zero).
    static double defaultDeadline();
    static void setDefaultDeadline(double seconds);

    // Starts the transfer; none only when the HTTP machinery cannot be set up. Problems with
    // the request itself (a URL that is bad or not http/https) arrive later as a failure.
    static std::shared_ptr<URLConnection> start(const URLRequest& request,
                                                std::weak_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the transfer; no event follows. Safe inside any delegate operation.
    void cancel();
    bool isRunning() const { return running_; }

    const URLRequest& originalRequest() const { return originalRequest_; }
    // The request of the current hop.
    const URLRequest& currentRequest() const { return currentRequest_; }

    // Whether both URLs name the same http(s) host: scheme, host and port (the scheme's default
    // port when none is written), letter case ignored. False when either is no such URL.
    static bool isSameHost(const std::string& url, const std::string& otherURL);

    // The URL-loading error code for a libcurl result code.
    static long errorCodeForCurlResult(int curlCode);

    // The transport every hop started from now on goes through (URLTransport.h); none sends
    // hops to the network. Main thread only.
    static void setTransport(std::shared_ptr<URLTransport> transport);
    static std::shared_ptr<URLTransport> transport();

    // For CurlMulti, which drives the transfers (only it can call these): curl's report that
    // the transfer ended, the events waiting for the delegate and their delivery, and the
    // time-out: the instant the transfer times out, and its failure once that has passed.
    void transferDone(Badge<CurlMulti>, void* easy, int result);
    bool hasEvents(Badge<CurlMulti>) const { return !events_.empty(); }
    void deliverEvents(Badge<CurlMulti>) { deliverEvents(); }
    double idleDeadline(Badge<CurlMulti>) const { return idleDeadline(); }
    void timeOutIfIdle(Badge<CurlMulti>, double now);

private:
    struct Event {
        enum Kind { Head, Body, Done } kind;
        URLResponse response;
        std::string redirectURL;
        std::vector<uint8_t> bytes;
        int result = 0;
        std::string errorText;
        long failCode = 0; // Done: a URL-loading failure a transport reported (not curl's)
    };

    URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate);
    bool beginHop(const URLRequest& request);
    void endHop();
    void deliverEvents();
    void followRedirect(const Event& head);
    void finish(int result, const std::string& errorText);
    void fail(long code, const std::string& description);
    // The instant the time-out ends: the earlier of the idle bound (infinity while the
    // transfer has not started) and the total deadline.
    double idleDeadline() const;
    void markStarted();
    // The head event of an answer: a redirect to follow, or the final head.
    Event headEvent(URLResponse response);
    // Tells the transport how the open hop ended (once per hop).
    void reportHopEnd(long code, const std::string& description);

    // A hop answered by the transport: what its receiver (one per hop, so nothing a
    // transport still delivers for an ended hop reaches the next one) hands on.
    class HopReceiver;
    void transportResponse(const URLResponse& response);
    void transportData(std::span<const uint8_t> bytes);
    void transportFinished();
    void transportFailed(long code, const std::string& description);

    // libcurl callbacks (inside curl: they only record events).
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static int progressCallback(void* self, int64_t downloadTotal, int64_t downloaded,
                                int64_t uploadTotal, int64_t uploaded);

    URLRequest originalRequest_;
    URLRequest currentRequest_;
    std::weak_ptr<URLConnectionDelegate> delegate_;
    void* easy_ = nullptr;
    void* headerList_ = nullptr;
    std::vector<std::pair<std::string, std::string>> headerLines_;
    bool discardingBody_ = false;
    bool sawHead_ = false;
    std::deque<Event> events_;
    ActivityToken activity_;
    bool started_ = false;
    double lastProgress_ = 0;
    double deadline_ = 0; // real (monotonic) instant the whole transfer must end by
    int redirectCount_ = 0;
    bool running_ = false;
    std::vector<char> errorBuffer_;
    uint64_t hopId_ = 0; // the open hop, 0 when none
    std::shared_ptr<URLTransport> hopTransport_;
    std::shared_ptr<URLTransport::Hop> transportHop_; // the hop when the transport answers it
    std::shared_ptr<URLTransport::Receiver> hopReceiver_;
};

} // namespace zindle
