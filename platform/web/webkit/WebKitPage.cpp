#include "platform/web/webkit/WebKitPage.h"

#include "platform/web/WebEngineHost.h"
#include "platform/web/webkit/WebKitSpareView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zindle {

namespace {

// What a kept view shows before the page that takes it loads (WebKitSpareView).
constexpr std::string_view kEmptyDocument = "about:blank";
// Snapshots are taken at most this often (real time) while the page keeps changing.
constexpr gint64 kSnapshotIntervalUs = 100 * 1000;
// Page pixels one unit of a smooth scroll event moves.
constexpr double kPixelsPerScrollUnit = 34;
// Real time a round trip through the page may take before it counts as answered.
constexpr guint kRoundTripLimitMs = 3000;
// One turn of the page's event loop.
constexpr const char* kRoundTripScript =
    "return new Promise(function (done) { setTimeout(done, 0); });";
// The turn after the page has seen a mouse button go up.
constexpr const char* kAfterClickScript =
    "return new Promise(function (done) { window.addEventListener('mouseup', function () {"
    " setTimeout(done, 0); }, {capture: true, once: true}); });";

// The script world of the link-tap scripts and their message handlers (see watchLinkTaps).
constexpr const char* kLinkWorld = "zindle-links";
constexpr const char* kTopTapHandler = "zindleTopTap";
constexpr const char* kFrameTapHandler = "zindleFrameTap";
// A tap's navigation follows it within milliseconds; a tap older than this (real time)
// matches none.
constexpr gint64 kTapLimitUs = 3 * 1000 * 1000;
// A tapped link's address is kept only up to this many bytes (a longer one matches nothing).
constexpr size_t kTapAddressLimit = 64 * 1024;

WebViewNavigationType navigationTypeFor(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return WebViewNavigationType::FormResubmitted;
    default:
        return WebViewNavigationType::Other;
    }
}

// What an asynchronous reply carries: the page, weakly, and its own datum.
template <class T> struct Reply {
    std::weak_ptr<WebKitPage> page;
    T data;
};

} // namespace

// The engine's signals and replies, with access to the page's state.
struct WebKitPageSignals {
    static WebKitPage* of(gpointer data) { return static_cast<WebKitPage*>(data); }

    static void connect(WebKitPage* page) {
        WebKitWebView* web = page->web_;
        g_signal_connect(web, "decide-policy", G_CALLBACK(&onDecidePolicy), page);
        g_signal_connect(web, "load-changed", G_CALLBACK(&onLoadChanged), page);
        g_signal_connect(web, "load-failed", G_CALLBACK(&onLoadFailed), page);
        g_signal_connect(web, "notify::estimated-load-progress", G_CALLBACK(&onProgress), page);
        g_signal_connect(web, "notify::title", G_CALLBACK(&onTitle), page);
        g_signal_connect(web, "web-process-terminated", G_CALLBACK(&onProcessGone), page);
        g_signal_connect(web, "create", G_CALLBACK(&onCreate), page);
        g_signal_connect(web, "script-dialog", G_CALLBACK(&onScriptDialog), page);
        g_signal_connect(web, "permission-request", G_CALLBACK(&onPermission), page);
        g_signal_connect(web, "context-menu", G_CALLBACK(&onContextMenu), page);
        g_signal_connect(web, "run-file-chooser", G_CALLBACK(&onFileChooser), page);
        g_signal_connect(page->window_, "damage-event", G_CALLBACK(&onDamage), page);
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web);
        g_signal_connect(manager,
                         (std::string("script-message-received::") + kTopTapHandler).c_str(),
                         G_CALLBACK(&onTopFrameTap), page);
        g_signal_connect(manager,
                         (std::string("script-message-received::") + kFrameTapHandler).c_str(),
                         G_CALLBACK(&onInnerFrameTap), page);
    }

    static void onTopFrameTap(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
        of(data)->noteTap(webkit_javascript_result_get_js_value(result), true);
    }

    static void onInnerFrameTap(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
        of(data)->noteTap(webkit_javascript_result_get_js_value(result), false);
    }

    static void onRoundTrip(GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply<uint64_t>> reply(static_cast<Reply<uint64_t>*>(data));
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, nullptr)) {
            g_object_unref(value);
        }
        if (auto self = reply->page.lock()) {
            self->roundTripDone(reply->data);
        }
    }

    static gboolean onRoundTripLimit(gpointer data) {
        WebKitPage* self = of(data);
        self->roundTripWatchdog_ = 0;
        self->roundTripDone(self->roundTripId_);
        return G_SOURCE_REMOVE;
    }

    static gboolean onSnapshotTimer(gpointer data) {
        WebKitPage* self = of(data);
        self->snapshotTimer_ = 0;
        self->scheduleSnapshot();
        return G_SOURCE_REMOVE;
    }

    static void onSnapshot(GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply<uint64_t>> reply(static_cast<Reply<uint64_t>*>(data));
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        auto self = reply->page.lock();
        auto client = self ? self->client_.lock() : nullptr;
        // A taken view shows the closed page's document until this page's first commit.
        const bool own = self && (!self->takenView_ || self->firstItem_);
        if (self && self->web_ && client && surface && own) {
            client->pageDidSnapshot(surface);
        }
        if (surface) {
            cairo_surface_destroy(surface);
        }
        if (self && self->web_ && client) {
            self->snapshotArrived(reply->data);
        }
    }

    static gboolean onTimeout(gpointer data) {
        WebKitPage* self = of(data);
        self->timeoutSource_ = 0;
        self->timedOut_ = true;
        webkit_web_view_stop_loading(self->web_);
        return G_SOURCE_REMOVE;
    }

    static gboolean onDeadline(gpointer data) {
        WebKitPage* self = of(data);
        self->deadlineSource_ = 0;
        self->timedOut_ = true;
        webkit_web_view_stop_loading(self->web_);
        return G_SOURCE_REMOVE;
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        WebKitPage* self = of(data);
        // The client may close the page while it answers: it stays until this is over.
        const auto keep = self->weak_from_this().lock();
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        auto client = self->client_.lock();
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* engineRequest = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(engineRequest);
        const std::string url = uri ? uri : "";
        if (!client) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        WebViewNavigation navigation;
        navigation.type = navigationTypeFor(webkit_navigation_action_get_navigation_type(action));
        navigation.userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
        if (self->takenView_ && navigation.type == WebViewNavigationType::BackForward &&
            url == kEmptyDocument) {
            // The empty document a taken view was left with is no page of this one's history.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        navigation.redirect = webkit_navigation_action_is_redirect(action) != FALSE;
        navigation.newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        self->matchTap(url, navigation);
        if (!navigation.redirect && !navigation.newWindow && !self->requestedURL_.empty() &&
            url == self->requestedURL_) {
            navigation.requestedByApp = true;
            self->requestedURL_.clear();
        }

        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A page that opens a window: the link opens here instead.
            webkit_policy_decision_ignore(decision);
            if (client->pageShouldNavigate(url, navigation) && self->web_) {
                self->approvedURL_ = url;
                webkit_web_view_load_uri(self->web_, url.c_str());
                self->hold();
            }
            return TRUE;
        }
        if (!self->approvedURL_.empty() && self->approvedURL_ == url) {
            self->approvedURL_.clear();
            webkit_policy_decision_use(decision);
            self->hold();
            return TRUE;
        }
        const bool allowed = client->pageShouldNavigate(url, navigation);
        if (!self->web_) {
            // The client closed the page: nothing of it goes anywhere.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (allowed) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        self->hold();
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        WebKitPage* self = of(data);
        const auto keep = self->weak_from_this().lock();
        if (event == WEBKIT_LOAD_COMMITTED && self->takenView_ && !self->firstItem_) {
            // The engine may have put this page's first item in the place of the closed page's.
            WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(self->web_);
            if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(list)) {
                self->firstItem_ = WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(item));
            }
        }
        auto client = self->client_.lock();
        if (!client) {
            return;
        }
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->failedThisLoad_ = false;
            self->timedOut_ = false;
            self->startedURI_ = self->uri();
            self->armTimeout();
            self->armDeadline();
            self->hold(true);
            client->pageDidStartLoad();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            self->armTimeout();
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->armTimeout();
            if (client->pageScalesToFit()) {
                // Laid out at full size first, so that the page's width is its own.
                webkit_web_view_set_zoom_level(self->web_, 1);
            }
            self->markDirty();
            break;
        case WEBKIT_LOAD_FINISHED: {
            self->disarmTimeout();
            // A web address on a port the engine refuses (9, 25, ...) ends as an empty page
            // with no failure of its own: it is one, of the engine's restricted-port kind.
            if (!self->failedThisLoad_ && self->uri() == "about:blank" &&
                (self->startedURI_.rfind("http://", 0) == 0 ||
                 self->startedURI_.rfind("https://", 0) == 0)) {
                self->failedThisLoad_ = true;
                WebPageFailure failure;
                failure.domain = "WebKitPolicyError";
                failure.code = WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT;
                failure.message = "Not allowed to use restricted network port";
                failure.failingURL = self->startedURI_;
                client->pageDidFailLoad(failure);
            }
            const bool failed = self->failedThisLoad_;
            self->failedThisLoad_ = false;
            if (!failed) {
                self->fitPageIfWanted();
            }
            self->holdForSnapshot(true);
            if (!failed) {
                client->pageDidFinishLoad();
            }
            break;
        }
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
        WebKitPage* self = of(data);
        const auto keep = self->weak_from_this().lock();
        auto client = self->client_.lock();
        if (!client) {
            return TRUE;
        }
        self->failedThisLoad_ = true;
        self->disarmTimeout();
        WebPageFailure failure;
        failure.timedOut = self->timedOut_;
        failure.domain = error ? g_quark_to_string(error->domain) : "";
        failure.code = error ? error->code : 0;
        failure.message = error && error->message ? error->message : "";
        failure.failingURL = uri ? uri : "";
        self->timedOut_ = false;
        client->pageDidFailLoad(failure);
        return TRUE; // no error page: the client decides what the user sees
    }

    static void onProgress(WebKitWebView*, GParamSpec*, gpointer data) {
        WebKitPage* self = of(data);
        if (self->timeoutSource_) {
            self->armTimeout();
        }
    }

    static void onTitle(WebKitWebView*, GParamSpec*, gpointer data) {
        if (auto client = of(data)->client_.lock()) {
            client->pageTitleDidChange();
        }
    }

    static void onProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        WebKitPage* self = of(data);
        const auto keep = self->weak_from_this().lock();
        auto client = self->client_.lock();
        self->disarmTimeout();
        self->roundTripInFlight_ = false;
        self->busyWantsSnapshot_ = false;
        self->snapshotInFlight_ = false;
        self->busy_.reset();
        self->holding_ = false;
        if (client) {
            client->pageProcessDidEnd();
        }
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr; // no second window: new-window navigations load in place
    }

    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) {
        return TRUE; // alerts are dismissed, confirms answer no, prompts nothing
    }

    static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
        return TRUE;
    }

    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer) {
        return TRUE; // cancelled: no files leave the machine
    }

    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
        of(data)->markDirty();
        return FALSE;
    }

    static void onFit(GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply<int>> fit(static_cast<Reply<int>*>(data));
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        auto self = fit->page.lock();
        if (value && self && self->web_ && jsc_value_is_number(value)) {
            const double pageWidth = jsc_value_to_double(value);
            if (pageWidth > self->width_ && std::isfinite(pageWidth)) {
                webkit_web_view_set_zoom_level(self->web_,
                                               std::max(0.25, self->width_ / pageWidth));
                self->holdForSnapshot(false);
            }
        }
        if (value) {
            g_object_unref(value);
        }
    }

    static void onScriptAnswer(GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(const std::string&)>> done(
            static_cast<std::function<void(const std::string&)>*>(data));
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        std::string text;
        if (value) {
            if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                if (char* answer = jsc_value_to_string(value)) {
                    text = answer;
                    g_free(answer);
                }
            }
            g_object_unref(value);
        }
        (*done)(text);
    }

    // ---- input ----

    static GdkEvent* newEvent(WebKitPage* page, GdkEventType type, float x, float y) {
        GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(page->web_));
        if (!target) {
            return nullptr;
        }
        GdkEvent* event = gdk_event_new(type);
        GdkDevice* pointer =
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
        gdk_event_set_device(event, pointer);
        const guint32 time = static_cast<guint32>(g_get_monotonic_time() / 1000);
        switch (type) {
        case GDK_MOTION_NOTIFY:
            event->motion.window = GDK_WINDOW(g_object_ref(target));
            event->motion.send_event = TRUE;
            event->motion.time = time;
            event->motion.x = event->motion.x_root = x;
            event->motion.y = event->motion.y_root = y;
            break;
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            event->button.window = GDK_WINDOW(g_object_ref(target));
            event->button.send_event = TRUE;
            event->button.time = time;
            event->button.x = event->button.x_root = x;
            event->button.y = event->button.y_root = y;
            event->button.button = 1;
            event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
            break;
        case GDK_SCROLL:
            event->scroll.window = GDK_WINDOW(g_object_ref(target));
            event->scroll.send_event = TRUE;
            event->scroll.time = time;
            event->scroll.x = event->scroll.x_root = x;
            event->scroll.y = event->scroll.y_root = y;
            event->scroll.direction = GDK_SCROLL_SMOOTH;
            break;
        default:
            break;
        }
        return event;
    }

    static void send(GdkEvent* event) {
        if (event) {
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }
};

std::shared_ptr<WebKitPage> WebKitPage::create(WebEngineHost& host, WebKitWebContext* context,
                                               WebKitWebView* related,
                                               const std::shared_ptr<WebKitSpareView>& spare,
                                               int& made, std::weak_ptr<WebPageClient> client,
                                               int width, int height) {
    if (!context) {
        return nullptr;
    }
    auto page = std::make_shared<WebKitPage>(host);
    page->client_ = std::move(client);
    page->spare_ = spare;
    page->cancellable_ = g_cancellable_new();
    if (spare && spare->take(page->window_, page->web_)) {
        page->takenView_ = true;
    } else {
        page->window_ = gtk_offscreen_window_new();
        // A related view shares its web process (and so its context): no process to start.
        page->web_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                                            related, nullptr))
                             : WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        ++made;
        applySettings(page->web_);
        watchLinkTaps(page->web_);
        gtk_container_add(GTK_CONTAINER(page->window_), GTK_WIDGET(page->web_));
    }
    page->resize(width, height);
    WebKitPageSignals::connect(page.get());
    gtk_widget_show_all(page->window_);
    return page;
}

void WebKitPage::watchLinkTaps(WebKitWebView* web) {
    // In every frame, the user's own tap on a link element tells the page which address that
    // element named at that moment, before any listener of the page has seen the tap (the
    // script's listener is the first on the window). The navigation that follows counts as
    // the tapped link's only when it goes to that very address. Runs in a script world of its
    // own, so the page can neither see nor remove it, nor post to its message handlers; the
    // top frame's script (which the engine injects into the top frame only) and the inner
    // frames' post to different handlers.
    static const char* const kScript =
        "(function () {"
        "  var top = window.top === window;"
        "  if (top !== %s) { return; }"
        "  var handler = window.webkit && window.webkit.messageHandlers &&"
        "      window.webkit.messageHandlers['%s'];"
        "  if (!handler) { return; }"
        "  var HTML = 'http://www.w3.org/1999/xhtml', SVG = 'http://www.w3.org/2000/svg';"
        "  function linkOf(event) {"
        "    var path = event.composedPath();"
        "    for (var i = 0; i < path.length; ++i) {"
        "      var node = path[i];"
        "      if (!node || node.nodeType !== 1) { continue; }"
        "      var name = node.localName, ns = node.namespaceURI;"
        "      if ((ns === HTML && (name === 'a' || name === 'area')) ||"
        "          (ns === SVG && name === 'a')) { return node; }"
        "    }"
        "    return null;"
        "  }"
        "  function addressOf(link) {"
        "    try {"
        "      if (link.namespaceURI === SVG) {"
        "        var raw = link.href && link.href.animVal;"
        "        return raw ? new URL(raw, link.baseURI).href : '';"
        "      }"
        "      return link.hasAttribute('href') ? link.href : '';"
        "    } catch (e) { return ''; }"
        "  }"
        "  window.addEventListener('click', function (event) {"
        "    if (!event.isTrusted || event.button !== 0) { return; }"
        "    var link = linkOf(event);"
        "    if (!link || !link.isConnected || link.ownerDocument !== document) { return; }"
        "    var address = addressOf(link);"
        "    if (address) { handler.postMessage(address); }"
        "  }, true);"
        "})();";
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web);
    for (const bool top : {true, false}) {
        const char* handler = top ? kTopTapHandler : kFrameTapHandler;
        webkit_user_content_manager_register_script_message_handler_in_world(manager, handler,
                                                                             kLinkWorld);
        char* source = g_strdup_printf(kScript, top ? "true" : "false", handler);
        WebKitUserScript* script = webkit_user_script_new_for_world(
            source,
            top ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kLinkWorld, nullptr, nullptr);
        g_free(source);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
}

void WebKitPage::applySettings(WebKitWebView* web) {
    WebKitSettings* settings = webkit_web_view_get_settings(web);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Scrolls land at once (a drag moves the page under the finger); no media, GPU or
    // windows of the page's own.
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // A document the view leaves is unloaded, never kept for going back to it: nothing of a
    // page runs once it is gone.
    webkit_settings_set_enable_page_cache(settings, FALSE);
}

WebKitPage::~WebKitPage() {
    detach();
}

void WebKitPage::detach() {
    if (cancellable_) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
        cancellable_ = nullptr;
    }
    disarmTimeout();
    if (snapshotTimer_) {
        g_source_remove(snapshotTimer_);
        snapshotTimer_ = 0;
    }
    if (roundTripWatchdog_) {
        g_source_remove(roundTripWatchdog_);
        roundTripWatchdog_ = 0;
    }
    if (web_) {
        g_signal_handlers_disconnect_by_data(web_, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(web_), this);
        webkit_web_view_stop_loading(web_);
    }
    lastTap_.reset();
    requestedURL_.clear();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        // The view goes to the next page when the spare has none; the toolkit never gives
        // back all of a view it made.
        const auto spare = spare_.lock();
        if (!web_ || !spare || !spare->keep(window_, web_)) {
            gtk_widget_destroy(window_);
        }
        window_ = nullptr;
    }
    web_ = nullptr;
    if (firstItem_) {
        g_object_unref(firstItem_);
        firstItem_ = nullptr;
    }
    busy_.reset();
    holding_ = false;
}

void WebKitPage::resize(int width, int height) {
    if (!web_) {
        return;
    }
    width = std::clamp(width, 1, 4096);
    height = std::clamp(height, 1, 4096);
    if (width == width_ && height == height_) {
        return;
    }
    width_ = width;
    height_ = height;
    gtk_widget_set_size_request(GTK_WIDGET(web_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    markDirty();
}

// ---- the activity token ----

void WebKitPage::hold(bool freshRoundTrip, const char* roundTripScript) {
    if (!holding_) {
        busy_ = host_.beginActivity();
        holding_ = true;
    }
    ++busySerial_;
    startRoundTrip(freshRoundTrip, roundTripScript ? roundTripScript : kRoundTripScript);
}

// A round trip through the page: a script in a world of our own that answers after one turn
// of the page's event loop, so navigations the page has already scheduled (a form submitted,
// a link clicked by script) reach the policy question before the answer.
void WebKitPage::startRoundTrip(bool fresh, const char* script) {
    if ((roundTripInFlight_ && !fresh) || !web_) {
        return;
    }
    roundTripInFlight_ = true;
    serialAtRoundTrip_ = busySerial_;
    ++roundTripId_;
    if (roundTripWatchdog_) {
        g_source_remove(roundTripWatchdog_);
    }
    // A page torn down under the script may never answer.
    roundTripWatchdog_ =
        g_timeout_add(kRoundTripLimitMs, &WebKitPageSignals::onRoundTripLimit, this);
    auto* reply = new Reply<uint64_t>{weak_from_this(), roundTripId_};
    webkit_web_view_call_async_javascript_function(web_, script, -1, nullptr, "zindle", nullptr,
                                                   cancellable_, &WebKitPageSignals::onRoundTrip,
                                                   reply);
}

void WebKitPage::roundTripDone(uint64_t id) {
    if (!web_ || !roundTripInFlight_ || id != roundTripId_) {
        return;
    }
    roundTripInFlight_ = false;
    if (roundTripWatchdog_) {
        g_source_remove(roundTripWatchdog_);
        roundTripWatchdog_ = 0;
    }
    if (serialAtRoundTrip_ != busySerial_) {
        // Something happened meanwhile (a navigation allowed): ask again, so that its start
        // has had time to reach us.
        startRoundTrip(false, kRoundTripScript);
        return;
    }
    maybeRelease();
}

void WebKitPage::maybeRelease() {
    if (!holding_ || roundTripInFlight_ || !web_ || webkit_web_view_is_loading(web_) ||
        busyWantsSnapshot_) {
        return;
    }
    busy_.reset();
    holding_ = false;
}

// ---- snapshots ----

void WebKitPage::markDirty() {
    dirty_ = true;
    scheduleSnapshot();
}

void WebKitPage::scheduleSnapshot() {
    if (!web_ || snapshotInFlight_ || snapshotTimer_ || !dirty_) {
        return;
    }
    const gint64 elapsed = g_get_monotonic_time() - lastSnapshotUs_;
    if (elapsed >= kSnapshotIntervalUs) {
        takeSnapshot();
        return;
    }
    const guint waitMs = static_cast<guint>((kSnapshotIntervalUs - elapsed) / 1000 + 1);
    snapshotTimer_ = g_timeout_add(waitMs, &WebKitPageSignals::onSnapshotTimer, this);
}

void WebKitPage::takeSnapshot() {
    dirty_ = false;
    snapshotInFlight_ = true;
    lastSnapshotUs_ = g_get_monotonic_time();
    auto* reply = new Reply<uint64_t>{weak_from_this(), ++snapshotsRequested_};
    webkit_web_view_get_snapshot(web_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 cancellable_, &WebKitPageSignals::onSnapshot, reply);
}

void WebKitPage::snapshotArrived(uint64_t serial) {
    snapshotInFlight_ = false;
    snapshotsArrived_ = serial;
    if (busyWantsSnapshot_ && serial > busySnapshotAfter_) {
        busyWantsSnapshot_ = false;
    }
    scheduleSnapshot();
    maybeRelease();
}

void WebKitPage::holdForSnapshot(bool freshRoundTrip) {
    busyWantsSnapshot_ = true;
    busySnapshotAfter_ = snapshotsRequested_;
    markDirty();
    hold(freshRoundTrip);
}

void WebKitPage::holdForSnapshot() {
    if (web_) {
        holdForSnapshot(false);
    }
}

uint64_t WebKitPage::requestSnapshot() {
    const uint64_t wanted = snapshotsRequested_ + 1;
    markDirty();
    return wanted;
}

// ---- time-out ----

// The idle time-out starts afresh; the deadline stays.
void WebKitPage::armTimeout() {
    if (timeoutSource_) {
        g_source_remove(timeoutSource_);
        timeoutSource_ = 0;
    }
    const double seconds = std::clamp(timeoutInterval_, 0.001, 1e6);
    timeoutSource_ = g_timeout_add(static_cast<guint>(std::ceil(seconds * 1000)),
                                   &WebKitPageSignals::onTimeout, this);
}

// A page that keeps sending a byte now and then never runs into the idle time-out; the
// deadline ends its load all the same.
void WebKitPage::armDeadline() {
    if (deadlineSource_) {
        g_source_remove(deadlineSource_);
    }
    const double seconds = std::clamp(loadDeadline_, 0.001, 1e6);
    deadlineSource_ = g_timeout_add(static_cast<guint>(std::ceil(seconds * 1000)),
                                    &WebKitPageSignals::onDeadline, this);
}

// The load has ended: neither time limit runs.
void WebKitPage::disarmTimeout() {
    if (timeoutSource_) {
        g_source_remove(timeoutSource_);
        timeoutSource_ = 0;
    }
    if (deadlineSource_) {
        g_source_remove(deadlineSource_);
        deadlineSource_ = 0;
    }
}

// ---- loads ----

void WebKitPage::load(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      bool revalidate, double timeoutSeconds) {
    if (!web_) {
        return;
    }
    WebKitURIRequest* engineRequest = webkit_uri_request_new(url.c_str());
    if (SoupMessageHeaders* fields = webkit_uri_request_get_http_headers(engineRequest)) {
        for (const auto& [name, value] : headers) {
            soup_message_headers_replace(fields, name.c_str(), value.c_str());
        }
        if (revalidate) {
            soup_message_headers_replace(fields, "Cache-Control", "no-cache");
            soup_message_headers_replace(fields, "Pragma", "no-cache");
        }
    }
    timeoutInterval_ = timeoutSeconds;
    loadedAny_ = true;
    requestedURL_ = webkit_uri_request_get_uri(engineRequest);
    webkit_web_view_load_request(web_, engineRequest);
    g_object_unref(engineRequest);
    hold();
}

void WebKitPage::loadHTML(const std::string& html, const std::string& baseURL) {
    if (!web_) {
        return;
    }
    timeoutInterval_ = 60;
    loadedAny_ = true;
    webkit_web_view_load_html(web_, html.c_str(), baseURL.c_str());
    hold();
}

void WebKitPage::stop() {
    if (web_) {
        webkit_web_view_stop_loading(web_);
        hold();
    }
}

void WebKitPage::reload() {
    if (web_) {
        webkit_web_view_reload(web_);
        hold();
    }
}

void WebKitPage::goBack() {
    if (canGoBack()) {
        webkit_web_view_go_back(web_);
        hold();
    }
}

void WebKitPage::goForward() {
    if (web_ && webkit_web_view_can_go_forward(web_)) {
        webkit_web_view_go_forward(web_);
        hold();
    }
}

bool WebKitPage::canGoBack() const {
    if (!web_ || !webkit_web_view_can_go_back(web_)) {
        return false;
    }
    // What came before this page on a view it took is not its history.
    return !takenView_ ||
           (firstItem_ && webkit_back_forward_list_get_current_item(
                              webkit_web_view_get_back_forward_list(web_)) != firstItem_);
}

bool WebKitPage::canGoForward() const {
    return web_ && webkit_web_view_can_go_forward(web_);
}

bool WebKitPage::isLoading() const {
    return web_ && webkit_web_view_is_loading(web_);
}

std::string WebKitPage::uri() const {
    const char* uri = web_ && loadedAny_ ? webkit_web_view_get_uri(web_) : nullptr;
    return uri ? uri : "";
}

std::string WebKitPage::title() const {
    // A taken view shows the closed page's document, and its title, until the first commit.
    const char* text =
        web_ && (!takenView_ || firstItem_) ? webkit_web_view_get_title(web_) : nullptr;
    return text ? text : "";
}

void WebKitPage::evaluateScript(const std::string& script,
                                std::function<void(const std::string&)> done) {
    if (!web_) {
        done({});
        return;
    }
    // The reply owns the callback: an answer after the page is gone still reaches it.
    webkit_web_view_evaluate_javascript(
        web_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
        &WebKitPageSignals::onScriptAnswer,
        new std::function<void(const std::string&)>(std::move(done)));
}

void WebKitPage::fitPageIfWanted() {
    auto client = client_.lock();
    if (!client || !client->pageScalesToFit() || !web_) {
        return;
    }
    // Zoom out so that a page wider than the view fits its width; never zoom in.
    webkit_web_view_evaluate_javascript(
        web_,
        "Math.max(document.documentElement.scrollWidth, document.body ? "
        "document.body.scrollWidth : 0)",
        -1, "zindle", nullptr, cancellable_, &WebKitPageSignals::onFit,
        new Reply<int>{weak_from_this(), 0});
}

// ---- input ----

void WebKitPage::noteTap(JSCValue* value, bool topFrame) {
    if (!web_ || !value || !jsc_value_is_string(value)) {
        return;
    }
    char* text = jsc_value_to_string(value);
    if (!text) {
        return;
    }
    const std::string address = text;
    g_free(text);
    if (address.empty() || address.size() > kTapAddressLimit) {
        lastTap_.reset();
        return;
    }
    lastTap_ = LinkTap{address, topFrame, g_get_monotonic_time()};
}

void WebKitPage::matchTap(const std::string& url, WebViewNavigation& navigation) {
    if (!lastTap_) {
        return;
    }
    if (g_get_monotonic_time() - lastTap_->at > kTapLimitUs) {
        lastTap_.reset();
        return;
    }
    // Only the link's own navigation counts: a tap, no redirect, to the address the link
    // named when it was tapped.
    if (navigation.redirect || !navigation.userGesture ||
        navigation.type != WebViewNavigationType::LinkClicked || url != lastTap_->url) {
        return;
    }
    navigation.tappedLink = true;
    navigation.frame = lastTap_->topFrame ? WebViewFrame::Top : WebViewFrame::Inner;
    lastTap_.reset();
}

void WebKitPage::click(float x, float y) {
    if (!web_) {
        return;
    }
    // The engine passes input on to the page one event at a time, so a round trip sent after
    // the events may overtake them. This one goes first and answers only once the page has
    // seen the button go up (or at its time limit): what the tap starts (a link followed)
    // holds the token before it is let go.
    busyWantsSnapshot_ = true;
    busySnapshotAfter_ = snapshotsRequested_;
    markDirty();
    hold(true, kAfterClickScript);
    WebKitPageSignals::send(WebKitPageSignals::newEvent(this, GDK_MOTION_NOTIFY, x, y));
    WebKitPageSignals::send(WebKitPageSignals::newEvent(this, GDK_BUTTON_PRESS, x, y));
    WebKitPageSignals::send(WebKitPageSignals::newEvent(this, GDK_BUTTON_RELEASE, x, y));
}

void WebKitPage::scroll(float x, float y, float dx, float dy) {
    if (!web_) {
        return;
    }
    GdkEvent* event = WebKitPageSignals::newEvent(this, GDK_SCROLL, x, y);
    if (!event) {
        return;
    }
    event->scroll.delta_x = dx / kPixelsPerScrollUnit;
    event->scroll.delta_y = dy / kPixelsPerScrollUnit;
    WebKitPageSignals::send(event);
    holdForSnapshot(false);
}

} // namespace zindle
