#include "platform/web/webkit/WebKitSpareView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zindle {

namespace {

// While kept, the closed page's document (its scripts off) goes nowhere and asks nothing.
gboolean refuseNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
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
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web_), TRUE);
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
    // Nothing of the closed page's document runs on: with scripts off, its timers and
    // handlers do nothing (and so start no requests). Loading an empty document instead
    // would cost the toolkit memory at every close.
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web), FALSE);
    g_signal_connect(web, "decide-policy", G_CALLBACK(&refuseNavigation), this);
    g_signal_connect(web, "script-dialog", G_CALLBACK(&dismiss), this);
    g_signal_connect(web, "run-file-chooser", G_CALLBACK(&dismiss), this);
    g_signal_connect(web, "permission-request", G_CALLBACK(&deny), this);
    return true;
}

} // namespace zindle
