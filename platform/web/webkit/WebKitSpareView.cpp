#include "platform/web/webkit/WebKitSpareView.h"

#include <gtk/gtk.h>
#include <string_view>
#include <webkit2/webkit2.h>

namespace zindle {

namespace {

constexpr const char* kEmptyDocument = "about:blank";

// While kept, the view shows an empty document that goes nowhere and asks nothing.
gboolean refuseNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    // Only the empty document the view was given when kept (asked about after keep()).
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        std::string_view(uri) == kEmptyDocument) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

gboolean dismiss(WebKitWebView*, gpointer, gpointer) {
    return TRUE;
}

gboolean deny(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

} // namespace

WebKitSpareView::~WebKitSpareView() {
    if (window_) {
        gtk_widget_destroy(window_);
    }
}

bool WebKitSpareView::isReady() const {
    return web_ && !webkit_web_view_is_loading(web_);
}

bool WebKitSpareView::take(GtkWidget*& window, WebKitWebView*& web) {
    // A view closed mid-load is lent once the end of its load has been told (to no page).
    if (!isReady()) {
        return false;
    }
    g_signal_handlers_disconnect_by_data(web_, this);
    window = window_;
    web = web_;
    window_ = nullptr;
    web_ = nullptr;
    return true;
}

bool WebKitSpareView::keep(GtkWidget* window, WebKitWebView* web) {
    if (window_ || !window || !web) {
        return false;
    }
    window_ = window;
    web_ = web;
    webkit_web_view_stop_loading(web);
    webkit_web_view_set_zoom_level(web, 1);
    // The closed page's document goes at once: its scripts, timers and requests end with
    // the page the user closed. The view is lent once that load has ended.
    webkit_web_view_load_uri(web, kEmptyDocument);
    g_signal_connect(web, "decide-policy", G_CALLBACK(&refuseNavigation), this);
    g_signal_connect(web, "script-dialog", G_CALLBACK(&dismiss), this);
    g_signal_connect(web, "run-file-chooser", G_CALLBACK(&dismiss), this);
    g_signal_connect(web, "permission-request", G_CALLBACK(&deny), this);
    return true;
}

} // namespace zindle
