#include "platform/net/URLConnection.h"
#include "platform/web/WebLoadError.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

TEST(WebLoadErrorTest, EngineErrorsBecomeURLLoadingCodes) {
    struct Case {
        const char* domain;
        int code;
        const char* expectedDomain;
        long expected;
    };
    const Case cases[] = {
        {"WebKitNetworkError", 302, "NSURLErrorDomain", -999},
        {"WebKitNetworkError", 301, "NSURLErrorDomain", -1002},
        {"WebKitNetworkError", 300, "NSURLErrorDomain", -1005},
        {"g-io-error-quark", 39, "NSURLErrorDomain", -1004},
        {"g-io-error-quark", 24, "NSURLErrorDomain", -1001},
        {"g-io-error-quark", 19, "NSURLErrorDomain", -999},
        {"g-io-error-quark", 42, "NSURLErrorDomain", -1009},
        {"g-io-error-quark", 1000, "NSURLErrorDomain", -1},
        {"g-resolver-error-quark", 0, "NSURLErrorDomain", -1003},
        {"g-tls-error-quark", 3, "NSURLErrorDomain", -1200},
        {"soup-session-error-quark", 2, "NSURLErrorDomain", -1007},
        {"soup-session-error-quark", 0, "NSURLErrorDomain", -1011},
        {"WebKitPolicyError", 100, "WebKitErrorDomain", 100},
        {"WebKitPolicyError", 102, "WebKitErrorDomain", 102},
        {"WebKitPolicyError", 199, "NSURLErrorDomain", -1},
        {"", 0, "NSURLErrorDomain", -1},
    };
    for (const auto& c : cases) {
        const Error error = WebLoadError::fromEngineError(c.domain, c.code, "why", "http://x/");
        EXPECT_EQ(error.domain(), c.expectedDomain) << c.domain << " " << c.code;
        EXPECT_EQ(error.code(), c.expected) << c.domain << " " << c.code;
        EXPECT_EQ(error.localizedDescription(), "why");
        EXPECT_EQ(error.userInfo()[URLConnection::kFailingURLStringKey].str(), "http://x/");
    }
}

} // namespace
} // namespace zindle
