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

bool showsEmptyDocument(WebKitWebView* web) {
    const char* uri = webkit_web_view_get_uri(web);
    return uri && std::string_view(uri) == kEmptyDocument;
}

} // namespace

// The kept view's signals and those of the view that makes the empty history.
struct WebKitSpareView::Handlers {
    static WebKitSpareView* of(gpointer data) { return static_cast<WebKitSpareView*>(data); }

    // Nothing but the empty document loads in a kept view.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (of(data)->state_ == State::Unloading &&
            type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
            std::string_view(uri) == kEmptyDocument) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
        WebKitSpareView* self = of(data);
        if (event == WEBKIT_LOAD_FINISHED && self->state_ == State::Unloading &&
            !webkit_web_view_is_loading(web) && showsEmptyDocument(web)) {
            self->unloaded();
        }
    }

    static void onProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        of(data)->drop();
    }

    static gboolean dismiss(WebKitWebView*, gpointer, gpointer) { return TRUE; }

    static gboolean deny(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    static void onHistoryMakerLoaded(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED && !webkit_web_view_is_loading(web)) {
            of(data)->emptyHistoryMade();
        }
    }
};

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
    g_signal_handlers_disconnect_by_data(web_, this);
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web_), TRUE);
    window = std::exchange(window_, nullptr);
    web = std::exchange(web_, nullptr);
    state_ = State::None;
    return true;
}

bool WebKitSpareView::keep(GtkWidget* window, WebKitWebView* web) {
    if (window_ || !window || !web) {
        return false;
    }
    window_ = window;
    web_ = web;
    state_ = State::Unloading;
    // Virtual time waits until the view is emptied (or given up on).
    busy_ = host_.beginActivity();
    webkit_web_view_stop_loading(web);
    webkit_web_view_set_zoom_level(web, 1);
    // The closed page's scripts stop at once; its document goes with the empty one.
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web), FALSE);
    g_signal_connect(web, "decide-policy", G_CALLBACK(&Handlers::onDecidePolicy), this);
    g_signal_connect(web, "load-changed", G_CALLBACK(&Handlers::onLoadChanged), this);
    g_signal_connect(web, "web-process-terminated", G_CALLBACK(&Handlers::onProcessGone), this);
    g_signal_connect(web, "script-dialog", G_CALLBACK(&Handlers::dismiss), this);
    g_signal_connect(web, "run-file-chooser", G_CALLBACK(&Handlers::dismiss), this);
    g_signal_connect(web, "permission-request", G_CALLBACK(&Handlers::deny), this);
    webkit_web_view_load_uri(web, kEmptyDocument);
    limit_.start(kEmptyingLimitMs, [this] { drop(); });
    return true;
}

void WebKitSpareView::unloaded() {
    state_ = State::Clearing;
    if (emptyHistory_) {
        clearHistory();
    } else if (!historyMaker_) {
        makeEmptyHistory();
    }
}

void WebKitSpareView::makeEmptyHistory() {
    // A hidden view sharing the kept view's web process: its history after the empty
    // document alone is what every kept view's history becomes.
    historyMaker_ = WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", web_, nullptr)));
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(historyMaker_), FALSE);
    g_signal_connect(historyMaker_, "load-changed", G_CALLBACK(&Handlers::onHistoryMakerLoaded),
                     this);
    webkit_web_view_load_uri(historyMaker_, kEmptyDocument);
}

void WebKitSpareView::emptyHistoryMade() {
    emptyHistory_ = webkit_web_view_get_session_state(historyMaker_);
    dropHistoryMaker();
    if (web_ && state_ == State::Clearing) {
        clearHistory();
    }
}

void WebKitSpareView::clearHistory() {
    webkit_web_view_restore_session_state(web_, emptyHistory_);
    state_ = State::Ready;
    limit_.cancel();
    busy_.reset();
}

void WebKitSpareView::drop() {
    limit_.cancel();
    busy_.reset();
    state_ = State::None;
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
    if (WebKitWebView* maker = std::exchange(historyMaker_, nullptr)) {
        g_signal_handlers_disconnect_by_data(maker, this);
        gtk_widget_destroy(GTK_WIDGET(maker));
        g_object_unref(maker);
    }
}

} // namespace zindle
