#pragma once
// WebPageClient: hears what one page of the engine module does. The WebView is the client of
// its page; the module holds it weakly and calls it from the main run loop only, never
// inside the call that started a load.

#include "platform/web/WebViewNavigationType.h"

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace zindle {

// Why a load failed, in neutral terms: the module translates the engine's own errors, and
// WebLoadError makes the platform's of them.
struct WebPageFailure {
    enum class Reason {
        Unknown,
        Cancelled, // stopped, or superseded by another load
        TimedOut,
        CannotFindHost,
        CannotConnectToHost,
        NotConnectedToInternet,
        NetworkConnectionLost,
        UnsupportedURL,
        BadURL,
        FileDoesNotExist,
        DataLengthExceedsMaximum,
        BadServerResponse,
        TooManyRedirects,
        SecureConnectionFailed,
        // The engine will not show the page:
        CannotShowMIMEType,
        CannotShowURL,
        FrameLoadInterrupted,
        CannotUseRestrictedPort,
    };
    Reason reason = Reason::Unknown;
    std::string message;
    std::string failingURL;
    bool timedOut = false; // the request's own time-out ran out
};

class WebPageClient {
public:
    virtual ~WebPageClient() = default;

    // Asked before every navigation of every frame (a load asked for in code, a link, a form,
    // history, a redirect, a page that opens a window); answers whether the engine may load
    // it. The navigation says what the engine knows of it: the user's gesture, a redirect,
    // and for a link the user tapped, that link's frame.
    virtual bool pageShouldNavigate(const std::string& url,
                                    const WebViewNavigation& navigation) = 0;
    virtual void pageDidStartLoad() = 0;
    virtual void pageDidFinishLoad() = 0;
    virtual void pageDidFailLoad(const WebPageFailure& failure) = 0;
    // The page's process ended under it (a crash, the system's memory killer).
    virtual void pageProcessDidEnd() = 0;
    virtual void pageTitleDidChange() = 0;
    // A picture of the page at its size in points (image surface, premultiplied ARGB32);
    // the surface stays the module's.
    virtual void pageDidSnapshot(cairo_surface_t* surface) = 0;
    // Whether wide pages are zoomed out to the page's width once they have loaded.
    virtual bool pageScalesToFit() const = 0;
};

} // namespace zindle
