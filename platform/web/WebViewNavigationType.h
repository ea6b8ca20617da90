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

} // namespace zindle
