#pragma once
// WebKitSpareView: at most one engine view (an offscreen window holding its web view) kept
// after its page closed, for the next page to take instead of making a new one. Every web
// view the toolkit makes leaves memory behind when it goes (about 10 KB of its widgets, and
// without a shared web process the process's connection thread too), so a browser opened and
// closed again and again would grow with each page; with the kept view it does not.
//
// A kept view has its load stopped, its zoom at 1 and its scripts off (so nothing of the
// closed page's document runs on: its timers and handlers do nothing), and while kept it may
// navigate nowhere, open no dialog and get no permission; scripts are on again for the page
// that takes it. Its history stays (the engine keeps at most 100
// items): the page that takes it counts none of it. Signal handlers are the page's to connect and
// to disconnect.
//
//   WebKitSpareView spare;
//   if (!spare.take(window, web)) { ...make a view... }
//   if (!spare.keep(window, web)) { gtk_widget_destroy(window); }

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace zindle {

class WebKitSpareView {
public:
    WebKitSpareView() = default;
    ~WebKitSpareView();
    WebKitSpareView(const WebKitSpareView&) = delete;
    WebKitSpareView& operator=(const WebKitSpareView&) = delete;

    // Hands out the kept view; false when none is kept or it has not yet heard the end of
    // the load it was closed in (that report would reach the next page).
    bool take(GtkWidget*& window, WebKitWebView*& web);
    // Keeps the view of a closed page (the window holds the web view); false when one is
    // kept already, so the caller destroys it.
    bool keep(GtkWidget* window, WebKitWebView* web);
    // Whether a view is kept and may be taken now.
    bool isReady() const;

private:
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_ = nullptr;
};

} // namespace zindle
