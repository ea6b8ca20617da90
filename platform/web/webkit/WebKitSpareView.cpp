/*
 * Keeps at most one closed page's engine view and empties it step by step as the engine reports
 * progress. keep stops the view's load, turns its scripts off, connects this object's own handlers
 * and loads the empty document under a time limit. The empty document finishing moves the view to
 * Clearing, where its history is replaced by a session state captured once from a hidden related
 * view; the view is then Ready, and take disconnects these handlers and hands it out. state_
 * decides which replies still count, and drop (from the time limit, a process end or destruction)
 * lets the view go and releases the held activity.
 */
#include "platform/web/webkit/WebKitSpareView.h"

#include "platform/web/WebEngineHost.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>
#include <utility>

namespace zindle {

namespace {

// What a kept view is emptied to.
constexpr const char* kEmptyDocument = "about:blank";
// Real time the emptying may take before the view is let go instead.
constexpr unsigned kEmptyingLimitMs = 5000;

// A view with no address yet counts as not showing the empty document.
bool showsEmptyDocument(WebKitWebView* web) {
    const char* uri = webkit_web_view_get_uri(web);
    return uri && std::string_view(uri) == kEmptyDocument;
}

// Called only for navigation-action decisions, so the cast to a navigation decision holds.
bool navigatesToEmptyDocument(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri && std::string_view(uri) == kEmptyDocument;
}

// A dialog or file chooser of a kept view is dismissed.
gboolean dismiss(WebKitWebView*, gpointer, gpointer) {
    // Returning TRUE marks the signal handled, so the engine shows neither the dialog nor the
    // chooser.
    return TRUE;
}

} // namespace

// drop disconnects this object's handlers before it goes; the empty history lives as long as the
// spare, so every later kept view reuses it.
WebKitSpareView::~WebKitSpareView() {
    drop();
    if (emptyHistory_) {
        webkit_web_view_session_state_unref(emptyHistory_);
    }
}

bool WebKitSpareView::isReady() const {
    return web_ && state_ == State::Ready;
}

bool WebKitSpareView::take(GtkWidget*& window, WebKitWebView*& web) {
    if (!isReady()) {
        return false;
    }
    // Only the handlers keep connected with this object as data go; handlers connected by the page
    // are left alone.
    g_signal_handlers_disconnect_by_data(web_, this);
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web_), TRUE);
    window = std::exchange(window_, nullptr);
    web = std::exchange(web_, nullptr);
    state_ = State::None;
    return true;
}

bool WebKitSpareView::keep(GtkWidget* window, WebKitWebView* web) {
    // A view already kept, even one still being emptied, refuses another; the caller keeps
    // ownership.
    if (window_ || !window || !web) {
        return false;
    }
    window_ = window;
    web_ = web;
    state_ = State::Unloading;
    // Virtual time waits until the view is emptied (or given up on).
    busy_ = host_.beginActivity();
    webkit_web_view_stop_loading(web);
    // Resets zoom so the next page does not start at the closed page's zoom.
    webkit_web_view_set_zoom_level(web, 1);
    // The closed page's scripts stop at once; its document goes with the empty one.
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web), FALSE);
    using Self = WebKitSpareView;
    // Nothing but the empty document loads in a kept view, and it asks nothing.
    g_signal_connect(web, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         // Response decisions get the engine's default handling, so the empty
                         // document's own response goes through.
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
                             return FALSE;
                         }
                         // Outside Unloading, including while Ready, every navigation and
                         // new-window request is ignored, so the view stays on the empty document
                         // until taken.
                         const bool ours = static_cast<Self*>(self)->state_ == State::Unloading &&
                                           type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                                           navigatesToEmptyDocument(decision);
                         if (ours) {
                             webkit_policy_decision_use(decision);
                         } else {
                             webkit_policy_decision_ignore(decision);
                         }
                         return TRUE;
                     }),
                     this);
    g_signal_connect(web, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                         auto* spare = static_cast<Self*>(self);
                         // A finish of the stopped page's load does not count: its address is not
                         // the empty document.
                         if (event == WEBKIT_LOAD_FINISHED && spare->state_ == State::Unloading &&
                             !webkit_web_view_is_loading(view) && showsEmptyDocument(view)) {
                             spare->unloaded();
                         }
                     }),
                     this);
    g_signal_connect(web, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self) { static_cast<Self*>(self)->drop(); }),
                     this);
    g_signal_connect(web, "script-dialog", G_CALLBACK(&dismiss), this);
    g_signal_connect(web, "run-file-chooser", G_CALLBACK(&dismiss), this);
    g_signal_connect(
        web, "permission-request",
        G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
            webkit_permission_request_deny(request);
            return TRUE;
        }),
        this);
    webkit_web_view_load_uri(web, kEmptyDocument);
    // If the view is not Ready within 5000 ms it is dropped; clearHistory cancels this limit.
    limit_.start(kEmptyingLimitMs, [this] { drop(); });
    return true;
}

void WebKitSpareView::unloaded() {
    state_ = State::Clearing;
    // While the empty history is still being made, emptyHistoryMade finishes the clearing when it
    // arrives.
    if (emptyHistory_) {
        clearHistory();
    } else if (!historyMaker_) {
        makeEmptyHistory();
    }
}

void WebKitSpareView::makeEmptyHistory() {
    // A hidden view sharing the kept view's web process: its history after the empty
    // document alone is what every kept view's history becomes.
    historyMaker_ = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", web_, nullptr))));
    WebKitWebView* maker = historyMaker_.get();
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(maker), FALSE);
    g_signal_connect(maker, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                         // Captures the history only once the hidden view's load is completely
                         // over.
                         if (event == WEBKIT_LOAD_FINISHED && !webkit_web_view_is_loading(view)) {
                             static_cast<WebKitSpareView*>(self)->emptyHistoryMade();
                         }
                     }),
                     this);
    webkit_web_view_load_uri(maker, kEmptyDocument);
}

void WebKitSpareView::emptyHistoryMade() {
    emptyHistory_ = webkit_web_view_get_session_state(historyMaker_.get());
    dropHistoryMaker();
    // The kept view may have been dropped meanwhile; the captured history then waits for the next
    // kept view.
    if (web_ && state_ == State::Clearing) {
        clearHistory();
    }
}

void WebKitSpareView::clearHistory() {
    // Only once the history is replaced does the view become Ready, the limit stop and the
    // activity go, so virtual time resumes.
    webkit_web_view_restore_session_state(web_, emptyHistory_);
    state_ = State::Ready;
    limit_.cancel();
    busy_.reset();
}

void WebKitSpareView::drop() {
    limit_.cancel();
    busy_.reset();
    state_ = State::None;
    // Fields are cleared before anything is destroyed, so a handler running during destruction
    // finds no view; destroying the window also destroys the web view it holds.
    if (WebKitWebView* web = std::exchange(web_, nullptr)) {
        g_signal_handlers_disconnect_by_data(web, this);
    }
    if (GtkWidget* window = std::exchange(window_, nullptr)) {
        gtk_widget_destroy(window);
    }
    // An empty history still in the making is made again for the next view.
    dropHistoryMaker();
}

void WebKitSpareView::dropHistoryMaker() {
    // Moving out empties historyMaker_ first, so the maker is destroyed only once.
    if (auto maker = std::move(historyMaker_)) {
        g_signal_handlers_disconnect_by_data(maker.get(), this);
        gtk_widget_destroy(GTK_WIDGET(maker.get()));
    }
}

} // namespace zindle
