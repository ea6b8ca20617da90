#pragma once
// WebKitLinkTaps: which link the user tapped, and in which frame. Scripts of ours, in a
// script world of their own that the page can neither see nor reach, report the address a
// link element named at the moment of the user's own tap (the top frame's and the inner
// frames' to message handlers of their own); the navigation that follows counts as the tapped
// link's only when it goes to that very address, with no redirect, within 3 s.
//
//   WebKitLinkTaps::install(web);     // once, when the view is made
//   taps.listen(web);                 // while a page owns the view
//   taps.match(url, navigation);      // in the policy question
//   taps.stop();

#include "platform/web/WebViewNavigationType.h"

#include <cstdint>
#include <optional>
#include <string>

typedef struct _JSCValue JSCValue;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace zindle {

class WebKitLinkTaps {
public:
    WebKitLinkTaps() = default;
    ~WebKitLinkTaps() { stop(); }
    WebKitLinkTaps(const WebKitLinkTaps&) = delete;
    WebKitLinkTaps& operator=(const WebKitLinkTaps&) = delete;

    // The link-tap scripts and their message handlers, for a view just made.
    static void install(WebKitWebView* web);
    // Hears the taps reported in the view, until stop().
    void listen(WebKitWebView* web);
    void stop();
    // Marks the navigation as the tapped link's when it is (and forgets the tap then).
    void match(const std::string& url, WebViewNavigation& navigation);

private:
    struct Tap {
        std::string url;
        bool topFrame = false;
        int64_t at = 0; // monotonic microseconds
    };

    // A link-tap script's report: the address of the link the user tapped.
    void note(JSCValue* value, bool topFrame);

    WebKitUserContentManager* manager_ = nullptr;
    std::optional<Tap> lastTap_;
};

} // namespace zindle
