// The engine module's own pieces that need no page: the translation of the engine's errors
// and the owned GLib timeout.

#include "platform/web/webkit/GLibTimeout.h"
#include "platform/web/webkit/WebKitLoadErrors.h"

#include <gtest/gtest.h>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace zindle {
namespace {

TEST(WebKitLoadErrorsTest, EngineErrorsBecomeNeutralReasons) {
    using Reason = WebPageFailure::Reason;
    struct Case {
        GQuark domain;
        int code;
        Reason expected;
    };
    const Case cases[] = {
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, Reason::Cancelled},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, Reason::UnsupportedURL},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, Reason::NetworkConnectionLost},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, Reason::FileDoesNotExist},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, Reason::Unknown},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, Reason::CannotConnectToHost},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, Reason::TimedOut},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, Reason::Cancelled},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, Reason::NotConnectedToInternet},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, Reason::CannotFindHost},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, Reason::NetworkConnectionLost},
        {G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE, Reason::DataLengthExceedsMaximum},
        {G_IO_ERROR, 1000, Reason::Unknown},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, Reason::CannotFindHost},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, Reason::SecureConnectionFailed},
        {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, Reason::TooManyRedirects},
        {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, Reason::BadServerResponse},
        {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_REDIRECT_BAD_URI, Reason::BadURL},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE,
         Reason::CannotShowMIMEType},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
         Reason::FrameLoadInterrupted},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
         Reason::CannotUseRestrictedPort},
        {WEBKIT_POLICY_ERROR, 199, Reason::Unknown},
        {g_quark_from_static_string("some-other-domain"), 1, Reason::Unknown},
    };
    for (const auto& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "why");
        EXPECT_EQ(WebKitLoadErrors::reasonFor(error), c.expected)
            << g_quark_to_string(c.domain) << " " << c.code;
        g_error_free(error);
    }
    EXPECT_EQ(WebKitLoadErrors::reasonFor(nullptr), Reason::Unknown);
}

// Turns GLib's default context until `done` holds or a second of real time has passed.
bool turnUntil(const std::function<bool()>& done) {
    const gint64 limit = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < limit) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return done();
}

TEST(GLibTimeoutTest, FiresOnceUnlessCancelledAndMayRestartOrGoInsideItsCallback) {
    int fired = 0;
    GLibTimeout once;
    once.start(5, [&] { ++fired; });
    EXPECT_TRUE(once.isActive());
    ASSERT_TRUE(turnUntil([&] { return fired == 1; }));
    EXPECT_FALSE(once.isActive());
    turnUntil([] { return false; });
    EXPECT_EQ(fired, 1) << "once";

    int cancelled = 0;
    {
        GLibTimeout dropped;
        dropped.start(5, [&] { ++cancelled; });
        GLibTimeout stopped;
        stopped.start(5, [&] { ++cancelled; });
        stopped.cancel();
        EXPECT_FALSE(stopped.isActive());
    } // the holder goes: so does its timeout
    GLibTimeout replaced;
    int second = 0;
    replaced.start(5, [&] { ++cancelled; });
    replaced.start(5, [&] { ++second; });
    ASSERT_TRUE(turnUntil([&] { return second == 1; }));
    turnUntil([] { return false; });
    EXPECT_EQ(cancelled, 0);

    // Started again from its own callback: runs again.
    int rounds = 0;
    GLibTimeout again;
    std::function<void()> tick = [&] {
        if (++rounds < 3) {
            again.start(1, tick);
        }
    };
    again.start(1, tick);
    ASSERT_TRUE(turnUntil([&] { return rounds == 3; }));

    // The holder destroyed by its own callback.
    auto owned = std::make_unique<GLibTimeout>();
    bool gone = false;
    owned->start(1, [&] {
        owned.reset();
        gone = true;
    });
    ASSERT_TRUE(turnUntil([&] { return gone; }));
    EXPECT_FALSE(owned);
}

} // namespace
} // namespace zindle
