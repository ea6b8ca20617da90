#pragma once
// WebViewNavigationType: what started a navigation in a WebView (a link, a form, history, a
// reload, ...). Shared by the view's delegate and the engine module, which maps the engine's
// own kinds onto it.

namespace zindle {

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// What the view knows of a navigation when it asks about it.
struct WebViewNavigation {
    WebViewNavigationType type = WebViewNavigationType::Other;
    // The user's own tap or key started it; a page script, a timer, a redirect or a frame's
    // initial load did not.
    bool userGesture = false;
};

} // namespace zindle
