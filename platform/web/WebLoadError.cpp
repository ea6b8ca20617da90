#include "platform/web/WebLoadError.h"

#include "platform/net/URLConnection.h"

#include <string>
#include <utility>
#include <vector>

namespace zindle {

namespace {

// GLib's I/O error codes (gio/gioenums.h), kept here so that this file needs no GLib.
enum GIOCode {
    IONotFound = 1,
    IOCancelled = 19,
    IOTimedOut = 24,
    IOHostNotFound = 28,
    IOConnectionRefused = 39,
    IONetworkUnreachable = 42,
    IOHostUnreachable = 43,
    IOConnectionClosed = 44,
    IOProxyFailed = 32,
    IOMessageTooLarge = 46,
};

constexpr long NotConnectedToInternet = -1009;
constexpr long FileDoesNotExist = -1100;
constexpr long DataLengthExceedsMaximum = -1103;

Error withURL(std::string domain, long code, std::string_view description,
              std::string_view failingURL) {
    std::vector<std::pair<std::string, Value>> info;
    info.emplace_back(Error::kLocalizedDescriptionKey, Value::string(description));
    info.emplace_back(URLConnection::kFailingURLStringKey, Value::string(failingURL));
    return Error(std::move(domain), code, Value::dictionary(info));
}

long ioCode(int code) {
    switch (code) {
    case IOCancelled:
        return URLConnection::ErrorCancelled;
    case IOTimedOut:
        return URLConnection::ErrorTimedOut;
    case IONotFound:
    case IOHostNotFound:
        return URLConnection::ErrorCannotFindHost;
    case IOConnectionRefused:
    case IOHostUnreachable:
    case IOProxyFailed:
        return URLConnection::ErrorCannotConnectToHost;
    case IONetworkUnreachable:
        return NotConnectedToInternet;
    case IOConnectionClosed:
        return URLConnection::ErrorNetworkConnectionLost;
    case IOMessageTooLarge:
        return DataLengthExceedsMaximum;
    default:
        return URLConnection::ErrorUnknown;
    }
}

// The HTTP library's session errors: parsing, encoding, too many redirects, too many
// restarts, a redirect without or with a bad location.
long sessionCode(int code) {
    switch (code) {
    case 0:
    case 1:
    case 4:
        return URLConnection::ErrorBadServerResponse;
    case 2:
    case 3:
        return URLConnection::ErrorHTTPTooManyRedirects;
    case 5:
        return URLConnection::ErrorBadURL;
    default:
        return URLConnection::ErrorUnknown;
    }
}

// The engine's network errors: failed, transport, unknown protocol, cancelled, no file.
long networkCode(int code) {
    switch (code) {
    case 300:
        return URLConnection::ErrorNetworkConnectionLost;
    case 301:
        return URLConnection::ErrorUnsupportedURL;
    case 302:
        return URLConnection::ErrorCancelled;
    case 303:
        return FileDoesNotExist;
    default:
        return URLConnection::ErrorUnknown;
    }
}

} // namespace

Error WebLoadError::urlError(long code, std::string_view description, std::string_view failingURL) {
    return withURL(URLConnection::kErrorDomain, code, description, failingURL);
}

Error WebLoadError::fromEngineError(std::string_view domain, int code, std::string_view message,
                                    std::string_view failingURL) {
    if (domain == "WebKitPolicyError" && code >= CannotShowMIMEType &&
        code <= CannotUseRestrictedPort) {
        return withURL(kPolicyErrorDomain, code, message, failingURL);
    }
    long mapped = URLConnection::ErrorUnknown;
    if (domain == "WebKitNetworkError") {
        mapped = networkCode(code);
    } else if (domain == "g-io-error-quark") {
        mapped = ioCode(code);
    } else if (domain == "g-resolver-error-quark") {
        mapped = URLConnection::ErrorCannotFindHost;
    } else if (domain == "g-tls-error-quark" || domain == "WebKitTLSError") {
        mapped = URLConnection::ErrorSecureConnectionFailed;
    } else if (domain == "soup-session-error-quark") {
        mapped = sessionCode(code);
    }
    return urlError(mapped, message, failingURL);
}

} // namespace zindle
