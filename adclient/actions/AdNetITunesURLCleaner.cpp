#include "adclient/actions/AdNetITunesURLCleaner.h"

#include "adclient/core/AdNetConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"

#include <string>

namespace zindle {

namespace {

bool isStoreHost(const std::string& host) {
    for (const auto& storeHost : AdNetConfiguration::storeHosts()) {
        if (host == storeHost) {
            return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<AdNetITunesURLCleaner>
AdNetITunesURLCleaner::create(const URL& url,
                              std::weak_ptr<AdNetITunesURLCleanerDelegate> delegate) {
    auto cleaner = std::make_shared<AdNetITunesURLCleaner>(Token{}, url, std::move(delegate));
    cleaner->start();
    return cleaner;
}

AdNetITunesURLCleaner::AdNetITunesURLCleaner(Token, const URL& url,
                                             std::weak_ptr<AdNetITunesURLCleanerDelegate> delegate)
    : userProvidedURL_(url), delegate_(std::move(delegate)) {}

AdNetITunesURLCleaner::~AdNetITunesURLCleaner() {
    if (connection_) {
        connection_->cancel();
    }
}

bool AdNetITunesURLCleaner::isITunesURL(const URL& url) {
    return isStoreHost(url.host()) ||
           url.host() == std::string(AdNetConfiguration::affiliateRedirectHost()) ||
           url.scheme() == "itms";
}

bool AdNetITunesURLCleaner::iTunesURLMightHaveRedirects(const URL& url) {
    return !isStoreHost(url.host());
}

std::optional<URL> AdNetITunesURLCleaner::cleanITunesURLWithURL(const URL& url) {
    std::string text = "http://" + std::string(AdNetConfiguration::storeContentHost());
    // A path without its leading slash (an "itms:" link without a host) would otherwise run
    // into the host name.
    if (!url.path().empty() && url.path().front() != '/') {
        text += '/';
    }
    text += url.path();
    if (url.hasQuery()) {
        text += '?';
        text += url.query();
    }
    return URL::parse(text);
}

void AdNetITunesURLCleaner::start() {
    if (!iTunesURLMightHaveRedirects(userProvidedURL_)) {
        // Already on the store: nothing to follow, and the delegate is not called.
        if (auto clean = cleanITunesURLWithURL(userProvidedURL_)) {
            Application::shared()->openURL(clean->absoluteString());
        }
        return;
    }
    resolving_ = true;
    connection_ =
        URLConnection::start(URLRequest(userProvidedURL_.absoluteString()), weak_from_this());
    if (!connection_) {
        // No HTTP machinery: report the link unchanged, as for a failed connection, but
        // never from inside create().
        RunLoop::main().post([weak = weak_from_this()] {
            if (auto self = weak.lock(); self && self->resolving_) {
                self->finishWithURL(self->userProvidedURL_);
            }
        });
    }
}

void AdNetITunesURLCleaner::cancel() {
    resolving_ = false;
    if (auto connection = std::move(connection_)) {
        connection->cancel();
    }
}

std::optional<URLRequest> AdNetITunesURLCleaner::willSendRequest(URLConnection&,
                                                                 const URLRequest& request,
                                                                 const URLResponse& redirect) {
    // Each redirect replaces the record: after A -> B -> C it holds B.
    redirectFreeITunesURL_ = URL::parse(redirect.url());
    bodyLength_ = 0;
    return request;
}

void AdNetITunesURLCleaner::didReceiveData(URLConnection&, std::span<const uint8_t> bytes) {
    bodyLength_ += bytes.size();
    if (bodyLength_ > kMaximumBodyLength) {
        // An endless answer: what it would have led to is not worth waiting for.
        if (auto connection = connection_) {
            connection->cancel();
        }
        finishWithURL(userProvidedURL_);
    }
}

void AdNetITunesURLCleaner::didFinishLoading(URLConnection&) {
    const URL& source = redirectFreeITunesURL_ ? *redirectFreeITunesURL_ : userProvidedURL_;
    auto clean = cleanITunesURLWithURL(source);
    finishWithURL(clean ? *clean : userProvidedURL_);
}

void AdNetITunesURLCleaner::didFailWithError(URLConnection&, const Error&) {
    finishWithURL(userProvidedURL_);
}

void AdNetITunesURLCleaner::finishWithURL(const URL& url) {
    if (!resolving_) {
        return;
    }
    // The delegate may release this cleaner inside its call.
    auto self = shared_from_this();
    resolving_ = false;
    connection_.reset();
    if (auto delegate = delegate_.lock()) {
        delegate->cleaner(self, url);
    }
}

} // namespace zindle
