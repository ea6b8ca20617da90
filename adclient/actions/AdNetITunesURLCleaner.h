#pragma once
// AdNetITunesURLCleaner: turns a store link into a plain link on the store's content host.
// Affiliate and other possibly redirecting links are followed hop by hop with a URL
// connection; the last address that answered with a redirect is rebuilt on the content host
// and handed to the delegate. A link already on a store host is rebuilt and opened with the
// system at once, without a connection and without a delegate call.
//
//   auto cleaner = AdNetITunesURLCleaner::create(url, delegate);   // delegate held weakly
//   if (cleaner->isResolving()) keep(cleaner);                     // until the delegate hears
//
// The cleaner keeps itself alive while it calls its delegate, so the delegate may drop it
// there. Destroying or cancelling it stops the connection; no delegate call follows.
// Resolving is bounded like every transfer (the connection's total deadline) and in bytes: a
// body beyond kMaximumBodyLength (the body is never read) ends it as a failed connection.

#include "adclient/actions/AdNetITunesURLCleanerDelegate.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLConnectionDelegate.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace zindle {

class URLConnection;

class AdNetITunesURLCleaner : public URLConnectionDelegate,
                              public std::enable_shared_from_this<AdNetITunesURLCleaner> {
    struct Token {};

public:
    static constexpr size_t kMaximumBodyLength = 256 * 1024;

    // Starts resolving the URL at once (or opens it at once, see above).
    static std::shared_ptr<AdNetITunesURLCleaner>
    create(const URL& url, std::weak_ptr<AdNetITunesURLCleanerDelegate> delegate);
    AdNetITunesURLCleaner(Token, const URL& url,
                          std::weak_ptr<AdNetITunesURLCleanerDelegate> delegate);
    ~AdNetITunesURLCleaner() override;
    AdNetITunesURLCleaner(const AdNetITunesURLCleaner&) = delete;
    AdNetITunesURLCleaner& operator=(const AdNetITunesURLCleaner&) = delete;

    // The host is a store host or the affiliate redirect host (exact, case-sensitive), or the
    // scheme is "itms".
    static bool isITunesURL(const URL& url);
    // True unless the host is a store host.
    static bool iTunesURLMightHaveRedirects(const URL& url);
    // "http://" + the store's content host + the URL's path, then "?" and its query when it
    // has one. None only when the pieces make no URL.
    static std::optional<URL> cleanITunesURLWithURL(const URL& url);

    const URL& userProvidedURL() const { return userProvidedURL_; }
    // The last address that answered with a redirect, if any did.
    const std::optional<URL>& redirectFreeITunesURL() const { return redirectFreeITunesURL_; }
    // True while the delegate is still to be called: a cleaner that opened its link at once,
    // finished, failed or was cancelled will never call it.
    bool isResolving() const { return resolving_; }

    // Stops following the redirects; the delegate is not called.
    void cancel();

    // URLConnectionDelegate.
    std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& request,
                                              const URLResponse& redirectResponse) override;
    void didReceiveData(URLConnection& connection, std::span<const uint8_t> bytes) override;
    void didFinishLoading(URLConnection& connection) override;
    void didFailWithError(URLConnection& connection, const Error& error) override;

private:
    void start();
    // Calls the delegate once with the URL, then forgets the connection.
    void finishWithURL(const URL& url);

    URL userProvidedURL_;
    std::optional<URL> redirectFreeITunesURL_;
    std::shared_ptr<URLConnection> connection_;
    std::weak_ptr<AdNetITunesURLCleanerDelegate> delegate_;
    bool resolving_ = false;
    size_t bodyLength_ = 0; // of the current answer
};

} // namespace zindle
