#pragma once
// AdNetURLDownload: the one object through which the ad client talks HTTP. A download fetches
// one URL (GET, or POST when a body is given), gathers the body in memory and reports the
// outcome to its delegate through the success or the failure operation the caller chose.
//
//   auto download = AdNetURLDownload::create();
//   download->setDelegate(self, &Ad::downloadDidSucceed, &Ad::downloadDidFail);
//   download->setIdentifier("userImage");
//   download->loadContentsOfURLAtString(url);
//   ...
//   void Ad::downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download) {
//       use(download->data());
//       download->cancel();
//   }
//
// Every request carries the ad client's user agent (built once per process from the device
// facts). The device's unique identifier ("X-ADNET-ISU", when the device has one) goes only to
// the ad network's own host (scheme, host and port of the configured ad server): a picture,
// pixel or page on any other host never gets it, nor does a redirect hop that leaves for
// another host (which carries no header the download set but the user agent). The download
// holds itself while it calls the delegate, so the delegate may drop it inside the callback.
// Failures carry domain "kAdNetURLDownloadErrorDomain" and one of the codes below.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

class URLConnection;
class URLRequest;

class AdNetURLDownload : public std::enable_shared_from_this<AdNetURLDownload> {
public:
    static constexpr const char* kErrorDomain = "kAdNetURLDownloadErrorDomain";
    enum ErrorCode : long {
        kErrorBadURL = -1,           // the URL string could not be made into a URL
        kErrorCannotConnect = -2,    // the connection could not be created
        kErrorHTTPStatus = -3,       // the server answered with status 400 or above
        kErrorConnectionFailed = -4, // the transfer failed (network, time-out, too large)
    };
    // Bodies beyond this size fail the download with kErrorConnectionFailed.
    static constexpr size_t kMaximumBodyLength = 16 * 1024 * 1024;
    static constexpr double kDefaultTimeoutInterval = 60;
    static constexpr const char* kSDKVersion = "20090617";

    // A delegate operation: called with the download as its only argument.
    using Selector = std::function<void(const std::shared_ptr<AdNetURLDownload>& download)>;

    // What the user agent and the identifier header are made of.
    struct DeviceFacts {
        std::string model;
        std::string machine;
        std::string systemName;
        std::string systemVersion;
        std::optional<std::string> locale;           // "AppleLocale"; none prints as (null)
        std::optional<std::string> uniqueIdentifier; // none: no "X-ADNET-ISU" header
    };
    using DeviceFactsProvider = std::function<DeviceFacts()>;

    static std::shared_ptr<AdNetURLDownload> create();
    ~AdNetURLDownload();
    AdNetURLDownload(const AdNetURLDownload&) = delete;
    AdNetURLDownload& operator=(const AdNetURLDownload&) = delete;

    // None unless set; only description() reads it.
    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier) {
        identifier_ = std::move(identifier);
    }

    // Not owned: a delegate that is gone (or none) receives nothing.
    std::weak_ptr<void> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<void> delegate) { delegate_ = std::move(delegate); }
    const Selector& successSelector() const { return successSelector_; }
    void setSuccessSelector(Selector selector) { successSelector_ = std::move(selector); }
    const Selector& failureSelector() const { return failureSelector_; }
    void setFailureSelector(Selector selector) { failureSelector_ = std::move(selector); }

    // An operation of a delegate class as a Selector; it does nothing once the target is gone.
    template <class T>
    static Selector selector(const std::shared_ptr<T>& target,
                             void (T::*operation)(const std::shared_ptr<AdNetURLDownload>&)) {
        std::weak_ptr<T> weak = target;
        return [weak, operation](const std::shared_ptr<AdNetURLDownload>& download) {
            if (auto strong = weak.lock()) {
                ((*strong).*operation)(download);
            }
        };
    }
    // Delegate and both operations at once.
    template <class T>
    void setDelegate(const std::shared_ptr<T>& delegate,
                     void (T::*success)(const std::shared_ptr<AdNetURLDownload>&),
                     void (T::*failure)(const std::shared_ptr<AdNetURLDownload>&)) {
        setDelegate(std::weak_ptr<void>(delegate));
        setSuccessSelector(selector(delegate, success));
        setFailureSelector(selector(delegate, failure));
    }

    // The body received so far (read it inside the callback).
    const std::vector<uint8_t>& data() const { return data_; }
    // Hands the body over to a caller that keeps it; the download holds none after.
    std::vector<uint8_t> takeData() { return std::exchange(data_, {}); }
    // Bytes left to the downloads that share this budget (a flex ad's assets): each received
    // byte is taken from it, and a body that would take more than is left fails the download
    // as a body over kMaximumBodyLength does. None (the default): only kMaximumBodyLength.
    void setSharedBodyBudget(std::shared_ptr<size_t> bytesLeft) {
        sharedBudget_ = std::move(bytesLeft);
    }
    std::string_view dataString() const {
        return {reinterpret_cast<const char*>(data_.data()), data_.size()};
    }
    // Set before the failure operation is called.
    const std::optional<Error>& error() const { return error_; }
    // The status code of the last answer's head; 0 while none has come.
    int statusCode() const { return statusCode_; }
    // What ended a failed transfer (kErrorConnectionFailed): the connection's own error, or
    // a body too large; none otherwise.
    const std::optional<Error>& transferError() const { return transferError_; }
    // The URL string of the current transfer, after trimming; none when started without one.
    const std::optional<std::string>& targetURL() const { return targetURL_; }
    void setTargetURL(std::optional<std::string> url) { targetURL_ = std::move(url); }

    // Starts a GET. No string at all (nullopt) fails with -1 before this returns.
    void loadContentsOfURLAtString(std::optional<std::string> url);
    // Starts a POST of postBody when one is given (even an empty one), a GET otherwise.
    // A transfer still running is dropped without a callback.
    void loadContentsOfURLAtString(std::optional<std::string> url,
                                   std::optional<std::vector<uint8_t>> postBody);
    // Stops the transfer and detaches the delegate: no callback follows.
    void cancel();
    // "<AdNetURLDownload 0x... identifier:... url:...>"; an absent value reads (null).
    std::string description() const;

    // Seconds before a silent transfer fails (60 unless changed; tests shorten it).
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    // The process's user agent, built from the device facts on first use and then kept.
    static const std::string& userAgent();
    // The user agent text for the given facts.
    static std::string userAgentForDevice(const DeviceFacts& facts);
    // The facts of this device; read once, on first use.
    static const DeviceFacts& deviceFacts();
    // Replaces where the device facts come from (the simulator and tests); takes effect for
    // a process that has not yet used them, or after resetDeviceFactsForTesting().
    static void setDeviceFactsProvider(DeviceFactsProvider provider);
    static void resetDeviceFactsForTesting();

    // Whether the URL is on the ad network's own host, the one the identifier goes to.
    static bool isAdNetworkHost(const std::string& url);

private:
    // Hands the events of the current connection to the download (AdNetURLDownload.cpp).
    class ConnectionHandler;
    AdNetURLDownload() = default;

    // The header fields of a request to the request's URL.
    static void addHeaderFields(URLRequest& request);
    void fail(long code);
    void callDelegate(const Selector& selector);
    void dropConnection();

    // Connection events, from the connection that is current.
    void connectionDidReceiveResponse(int statusCode, int64_t expectedLength);
    void connectionDidReceiveData(const uint8_t* bytes, size_t length);
    void connectionDidFail(const Error& error);
    void connectionDidFinishLoading();

    std::optional<std::string> identifier_;
    std::weak_ptr<void> delegate_;
    Selector successSelector_;
    Selector failureSelector_;
    std::vector<uint8_t> data_;
    std::shared_ptr<size_t> sharedBudget_;
    std::shared_ptr<URLConnection> activeConnection_;
    std::shared_ptr<ConnectionHandler> handler_;
    std::optional<Error> error_;
    int statusCode_ = 0;
    std::optional<Error> transferError_;
    std::optional<std::string> targetURL_;
    double timeoutInterval_ = kDefaultTimeoutInterval;
};

} // namespace zindle
