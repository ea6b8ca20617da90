#pragma once
// WebLoadError: why a page did not load, in the platform's terms. The engine module reports
// a failure with a neutral reason (WebPageFailure::Reason: it translates its own error
// domains itself); fromFailure turns the reason into the URL-loading codes of URLConnection
// ("NSURLErrorDomain": -999 cancelled, -1001 timed out, -1003 no such host, -1004 cannot
// connect, ...) or, for the engine's page-policy refusals, codes 100 to 103 in
// "WebKitErrorDomain". The failing URL rides along in the user information under
// URLConnection::kFailingURLStringKey.
//
//   Error error = WebLoadError::fromFailure(WebPageFailure::Reason::CannotConnectToHost,
//                                           "refused", url);
//   error.code();   // -1004

#include "platform/foundation/Error.h"
#include "platform/web/WebPageClient.h"

#include <string_view>

namespace zindle {

class WebLoadError {
public:
    static constexpr const char* kPolicyErrorDomain = "WebKitErrorDomain";
    enum PolicyCode : long {
        CannotShowMIMEType = 100,
        CannotShowURL = 101,
        FrameLoadInterruptedByPolicyChange = 102,
        CannotUseRestrictedPort = 103,
    };

    // A page's failure as the platform's error.
    static Error fromFailure(WebPageFailure::Reason reason, std::string_view message,
                             std::string_view failingURL);
    // A URL-loading error in "NSURLErrorDomain".
    static Error urlError(long code, std::string_view description, std::string_view failingURL);
};

} // namespace zindle
