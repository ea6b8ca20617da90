/*
 * Turns a page's failure reason into an Error whose user information holds the message and the
 * failing URL. Reasons with a URL-loading code go to URLConnection's error domain; the four
 * page-policy reasons get no such code and go instead to the policy domain with codes 100 to 103.
 */
#include "platform/web/WebLoadError.h"

#include "platform/net/URLConnection.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

namespace {

// URL-loading codes that this file gives by value rather than through URLConnection's constants.
constexpr long NotConnectedToInternet = -1009;
constexpr long FileDoesNotExist = -1100;
constexpr long DataLengthExceedsMaximum = -1103;

// Both entries always go into the dictionary, so the failing URL is present even when it is empty.
Error withURL(std::string domain, long code, std::string_view description,
              std::string_view failingURL) {
    std::vector<std::pair<std::string, Value>> info;
    info.emplace_back(Error::kLocalizedDescriptionKey, Value::string(description));
    info.emplace_back(URLConnection::kFailingURLStringKey, Value::string(failingURL));
    return Error(std::move(domain), code, Value::dictionary(info));
}

// The URL-loading code of a reason; none for the engine's page-policy refusals.
std::optional<long> urlCode(WebPageFailure::Reason reason) {
    using Reason = WebPageFailure::Reason;
    // There is no default case, so every reason is listed; the policy reasons break out to the
    // empty answer, which sends fromFailure to policyCode.
    switch (reason) {
    case Reason::Unknown:
        return URLConnection::ErrorUnknown;
    case Reason::Cancelled:
        return URLConnection::ErrorCancelled;
    case Reason::TimedOut:
        return URLConnection::ErrorTimedOut;
    case Reason::CannotFindHost:
        return URLConnection::ErrorCannotFindHost;
    case Reason::CannotConnectToHost:
        return URLConnection::ErrorCannotConnectToHost;
    case Reason::NotConnectedToInternet:
        return NotConnectedToInternet;
    case Reason::NetworkConnectionLost:
        return URLConnection::ErrorNetworkConnectionLost;
    case Reason::UnsupportedURL:
        return URLConnection::ErrorUnsupportedURL;
    case Reason::BadURL:
        return URLConnection::ErrorBadURL;
    case Reason::FileDoesNotExist:
        return FileDoesNotExist;
    case Reason::DataLengthExceedsMaximum:
        return DataLengthExceedsMaximum;
    case Reason::BadServerResponse:
        return URLConnection::ErrorBadServerResponse;
    case Reason::TooManyRedirects:
        return URLConnection::ErrorHTTPTooManyRedirects;
    case Reason::SecureConnectionFailed:
        return URLConnection::ErrorSecureConnectionFailed;
    case Reason::CannotShowMIMEType:
    case Reason::CannotShowURL:
    case Reason::FrameLoadInterrupted:
    case Reason::CannotUseRestrictedPort:
        break;
    }
    return std::nullopt;
}

// Only the four policy reasons reach this function, so the default case stands for
// CannotUseRestrictedPort; FrameLoadInterrupted, for example, yields 102.
long policyCode(WebPageFailure::Reason reason) {
    using Reason = WebPageFailure::Reason;
    switch (reason) {
    case Reason::CannotShowMIMEType:
        return WebLoadError::CannotShowMIMEType;
    case Reason::CannotShowURL:
        return WebLoadError::CannotShowURL;
    case Reason::FrameLoadInterrupted:
        return WebLoadError::FrameLoadInterruptedByPolicyChange;
    default:
        return WebLoadError::CannotUseRestrictedPort;
    }
}

} // namespace

Error WebLoadError::urlError(long code, std::string_view description, std::string_view failingURL) {
    return withURL(URLConnection::kErrorDomain, code, description, failingURL);
}

// For example, TimedOut maps to URLConnection::ErrorTimedOut in URLConnection's domain, while
// CannotShowURL becomes 101 in kPolicyErrorDomain.
Error WebLoadError::fromFailure(WebPageFailure::Reason reason, std::string_view message,
                                std::string_view failingURL) {
    if (const auto code = urlCode(reason)) {
        return urlError(*code, message, failingURL);
    }
    return withURL(kPolicyErrorDomain, policyCode(reason), message, failingURL);
}

} // namespace zindle
