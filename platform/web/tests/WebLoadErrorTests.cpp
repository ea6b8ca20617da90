/*
 * Checks that WebLoadError::fromFailure turns each WebPageFailure reason into an Error: loading
 * failures get NSURLErrorDomain codes and policy failures get WebKitErrorDomain codes. Every case
 * also expects the message back as the localized description and the URL under URLConnection's
 * failing-URL key, so callers can treat these errors like URL loading errors.
 */
#include "platform/net/URLConnection.h"
#include "platform/web/WebLoadError.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

// Unknown becomes -1 in the URL loading domain, not a policy code. The four policy reasons take
// the consecutive codes 100 to 103.
TEST(WebLoadErrorTest, FailureReasonsBecomeURLLoadingCodesOrPolicyCodes) {
    using Reason = WebPageFailure::Reason;
    struct Case {
        Reason reason;
        const char* expectedDomain;
        long expected;
    };
    const Case cases[] = {
        {Reason::Cancelled, "NSURLErrorDomain", -999},
        {Reason::UnsupportedURL, "NSURLErrorDomain", -1002},
        {Reason::NetworkConnectionLost, "NSURLErrorDomain", -1005},
        {Reason::CannotConnectToHost, "NSURLErrorDomain", -1004},
        {Reason::TimedOut, "NSURLErrorDomain", -1001},
        {Reason::NotConnectedToInternet, "NSURLErrorDomain", -1009},
        {Reason::CannotFindHost, "NSURLErrorDomain", -1003},
        {Reason::SecureConnectionFailed, "NSURLErrorDomain", -1200},
        {Reason::TooManyRedirects, "NSURLErrorDomain", -1007},
        {Reason::BadServerResponse, "NSURLErrorDomain", -1011},
        {Reason::BadURL, "NSURLErrorDomain", -1000},
        {Reason::FileDoesNotExist, "NSURLErrorDomain", -1100},
        {Reason::DataLengthExceedsMaximum, "NSURLErrorDomain", -1103},
        {Reason::Unknown, "NSURLErrorDomain", -1},
        {Reason::CannotShowMIMEType, "WebKitErrorDomain", 100},
        {Reason::CannotShowURL, "WebKitErrorDomain", 101},
        {Reason::FrameLoadInterrupted, "WebKitErrorDomain", 102},
        {Reason::CannotUseRestrictedPort, "WebKitErrorDomain", 103},
    };
    for (const auto& c : cases) {
        const Error error = WebLoadError::fromFailure(c.reason, "why", "http://x/");
        // Labels any failed expectation with the reason's underlying number, so a mismatch names
        // its case.
        SCOPED_TRACE(static_cast<int>(c.reason));
        EXPECT_EQ(error.domain(), c.expectedDomain);
        EXPECT_EQ(error.code(), c.expected);
        EXPECT_EQ(error.localizedDescription(), "why");
        // The failing URL is read back through the same key URLConnection uses, so a delegate can
        // find it in either kind of error.
        EXPECT_EQ(error.userInfo()[URLConnection::kFailingURLStringKey].str(), "http://x/");
    }
}

} // namespace
} // namespace zindle
