#pragma once
// WebViewDelegate: hears what a WebView does with its pages. It is asked before every
// navigation (a load asked for in code, a link, a form, history, a reload, a redirect) and
// may refuse it; it is told when a page starts loading, finishes, or fails. Every operation
// has a default, so a delegate implements only what it needs. All arrive from the main run
// loop, never inside the call that started a load; a script evaluation turns the run loop
// while it waits, so they may arrive during one.

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/web/WebViewNavigationType.h"

namespace zindle {

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Answers whether the navigation may go on. Requests whose scheme the view never loads
    // (anything but http, https and about) are asked too, so the delegate can hand them
    // elsewhere; they are not loaded whatever the answer.
    virtual bool shouldStartLoadWithRequest(WebView& webView, const URLRequest& request,
                                            WebViewNavigationType navigationType) {
        return true;
    }
    // The same question with all the view knows of the navigation (whether the user's own
    // tap started it); by default it is the question above.
    virtual bool shouldStartNavigation(WebView& webView, const URLRequest& request,
                                       const WebViewNavigation& navigation) {
        return shouldStartLoadWithRequest(webView, request, navigation.type);
    }
    virtual void webViewDidStartLoad(WebView& webView) {}
    virtual void webViewDidFinishLoad(WebView& webView) {}
    // Domain "NSURLErrorDomain" with a URL-loading code (-999 when the load was stopped or
    // superseded by another), or "WebKitErrorDomain" for a page the view will not show.
    virtual void didFailLoadWithError(WebView& webView, const Error& error) {}
    // The page's process ended under it (a crash, the system's memory killer): what the view
    // showed is gone. By default a failed load, -1005 (the next load starts a new process).
    virtual void webViewProcessDidEnd(WebView& webView, const Error& error) {
        didFailLoadWithError(webView, error);
    }
};

} // namespace zindle
