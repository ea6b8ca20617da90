/*
 * Maps a load's GError to a neutral WebPageFailure::Reason. reasonFor picks a table by the error's
 * domain, and each table maps that domain's codes, with any code it does not list giving Unknown.
 * Resolver and TLS errors need no table, since every code of theirs has one reason.
 */
#include "platform/web/webkit/WebKitLoadErrors.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace zindle {

namespace {

using Reason = WebPageFailure::Reason;

// GLib's I/O codes: a plain not-found counts as a missing host, and a refused connection, an
// unreachable host and a failed proxy all read as CannotConnectToHost.
Reason ioReason(int code) {
    switch (code) {
    case G_IO_ERROR_CANCELLED:
        return Reason::Cancelled;
    case G_IO_ERROR_TIMED_OUT:
        return Reason::TimedOut;
    case G_IO_ERROR_NOT_FOUND:
    case G_IO_ERROR_HOST_NOT_FOUND:
        return Reason::CannotFindHost;
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_PROXY_FAILED:
        return Reason::CannotConnectToHost;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return Reason::NotConnectedToInternet;
    case G_IO_ERROR_CONNECTION_CLOSED:
        return Reason::NetworkConnectionLost;
    case G_IO_ERROR_MESSAGE_TOO_LARGE:
        return Reason::DataLengthExceedsMaximum;
    default:
        return Reason::Unknown;
    }
}

// The HTTP library's session codes: a redirect with no Location header is a bad server response,
// while a redirect to a bad address is BadURL.
Reason sessionReason(int code) {
    switch (code) {
    case SOUP_SESSION_ERROR_PARSING:
    case SOUP_SESSION_ERROR_ENCODING:
    case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
        return Reason::BadServerResponse;
    case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
    case SOUP_SESSION_ERROR_TOO_MANY_RESTARTS:
        return Reason::TooManyRedirects;
    case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
        return Reason::BadURL;
    default:
        return Reason::Unknown;
    }
}

// The engine's network codes; a transport failure reads as a lost connection.
Reason networkReason(int code) {
    switch (code) {
    case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return Reason::NetworkConnectionLost;
    case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return Reason::UnsupportedURL;
    case WEBKIT_NETWORK_ERROR_CANCELLED:
        return Reason::Cancelled;
    case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return Reason::FileDoesNotExist;
    default:
        return Reason::Unknown;
    }
}

// The engine's policy codes, one reason each.
Reason policyReason(int code) {
    switch (code) {
    case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE:
        return Reason::CannotShowMIMEType;
    case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
        return Reason::CannotShowURL;
    case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
        return Reason::FrameLoadInterrupted;
    case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
        return Reason::CannotUseRestrictedPort;
    default:
        return Reason::Unknown;
    }
}

} // namespace

// A null error gives Unknown. Domains are tried in turn and the first that matches decides; an
// error of any other domain is Unknown.
WebPageFailure::Reason WebKitLoadErrors::reasonFor(const GError* error) {
    if (!error) {
        return Reason::Unknown;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        return networkReason(error->code);
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        return policyReason(error->code);
    }
    if (error->domain == G_IO_ERROR) {
        return ioReason(error->code);
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return Reason::CannotFindHost;
    }
    // (The engine's own certificate errors go by the name "WebKitTLSError".)
    if (error->domain == G_TLS_ERROR ||
        error->domain == g_quark_from_static_string("WebKitTLSError")) {
        return Reason::SecureConnectionFailed;
    }
    if (error->domain == SOUP_SESSION_ERROR) {
        return sessionReason(error->code);
    }
    return Reason::Unknown;
}

} // namespace zindle
