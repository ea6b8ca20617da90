#pragma once
// WebKitSpareView: at most one engine view (an offscreen window holding its web view) kept
// after its page closed, for the next page to take instead of making a new one. Every web
// view the toolkit makes leaves memory behind when it goes (about 10 KB of its widgets, and
// without a shared web process the process's connection thread too), so a browser opened and
// closed again and again would grow with each page; with the kept view it does not.
//
// A kept view carries nothing of the page that closed: on keeping, its load is stopped, its
// scripts turned off and an empty document loaded, which unloads the closed page's document
// (its timers, workers, media and transfers end; no view keeps documents for going back),
// then its history is replaced by the empty document's alone, so no later page can go back
// into the closed one. The view is lent only once all that is done (the run loop's activity
// is held meanwhile, so virtual time waits for it); scripts are on again for the page that
// takes it. While kept it navigates nowhere but to the empty document, opens no dialog and
// gets no permission. A kept view whose web process ends is let go. Signal handlers of a
// page are the page's to connect and to disconnect.
//
//   WebKitSpareView spare(host);
//   if (!spare.take(window, web)) { ...make a view... }
//   if (!spare.keep(window, web)) { gtk_widget_destroy(window); }

#include "platform/web/webkit/GLibTimeout.h"
#include "platform/web/webkit/GObjectRef.h"

#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebViewSessionState WebKitWebViewSessionState;

namespace zindle {

class WebEngineHost;

class WebKitSpareView {
public:
    explicit WebKitSpareView(WebEngineHost& host) : host_(host) {}
    ~WebKitSpareView();
    WebKitSpareView(const WebKitSpareView&) = delete;
    WebKitSpareView& operator=(const WebKitSpareView&) = delete;

    // Hands out the kept view; false when none is kept or it is not yet emptied.
    bool take(GtkWidget*& window, WebKitWebView*& web);
    // Keeps the view of a closed page (the window holds the web view) and starts emptying
    // it; false when one is kept already, so the caller destroys it.
    bool keep(GtkWidget* window, WebKitWebView* web);
    // Whether a view is kept and emptied, ready to be taken.
    bool isReady() const;

private:
    enum class State { None, Unloading, Clearing, Ready };

    // The empty document has loaded: the history goes next.
    void unloaded();
    // The history a view has after loading the empty document alone, made once on a hidden
    // view of its own; then every kept view's history is replaced by it.
    void makeEmptyHistory();
    void emptyHistoryMade();
    void clearHistory();
    void dropHistoryMaker();
    // Lets go of the kept view (its load went wrong or its process ended).
    void drop();

    WebEngineHost& host_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_ = nullptr;
    State state_ = State::None;
    std::shared_ptr<void> busy_;
    GLibTimeout limit_;
    GObjectRef<WebKitWebView> historyMaker_;
    WebKitWebViewSessionState* emptyHistory_ = nullptr;
};

} // namespace zindle
