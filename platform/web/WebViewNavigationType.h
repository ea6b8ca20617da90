#pragma once
// WebViewNavigationType: what started a navigation in a WebView (a link, a form, history, a
// reload, ...), and WebViewNavigation: all the view knows of one. Shared by the view's delegate
// and the engine module, which fills them from the engine's own facts.

namespace zindle {

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// The frame a tapped link lay in.
enum class WebViewFrame {
    Unknown = 0, // not a tapped link: the engine does not say which frame navigates
    Top = 1,     // the page's top frame
    Inner = 2,   // a frame inside the page
};

// What the view knows of a navigation when it asks about it.
struct WebViewNavigation {
    WebViewNavigationType type = WebViewNavigationType::Other;
    // The user's own tap or key started it, or a script running inside the handler of one;
    // a page script on its own, a timer, a redirect or a frame's initial load did not.
    bool userGesture = false;
    // A server answered an earlier request of this navigation with a redirect to here.
    bool redirect = false;
    // The page asked for a window of its own (a link with a target, window.open).
    bool newWindow = false;
    // The user's own tap on a link element started it, and that element itself named this
    // address when it was tapped: a real tap (not a script's click), on an element in its
    // document, followed by no redirect. Script-made clicks, addresses changed under the tap
    // and elements that are no link never count.
    bool tappedLink = false;
    // Where the tapped link lay (Unknown unless tappedLink).
    WebViewFrame frame = WebViewFrame::Unknown;
    // The view's own loadRequest asked for it (the app's code, not the page).
    bool requestedByApp = false;
};

} // namespace zindle
