#include "platform/web/WebView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Context.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebLoadError.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace zindle {

namespace {

// Snapshots are taken at most this often (real time) while the page keeps changing.
constexpr gint64 kSnapshotIntervalUs = 100 * 1000;
// A finger that moves farther than this (points) drags instead of tapping.
constexpr float kDragSlop = 6;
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

std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return {};
    }
    std::string scheme = url.substr(0, colon);
    for (char c : scheme) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) {
            return {};
        }
    }
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

} // namespace

// The engine's side of one view: the offscreen window with the engine's view in it, the
// signal handlers, and the bookkeeping of loads, snapshots and the activity token. Signal
// handlers get this object; asynchronous replies get a weak reference to it, so a reply that
// comes after the view is gone does nothing.
struct WebView::Engine : std::enable_shared_from_this<WebView::Engine> {
    std::weak_ptr<WebView> view;
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    GCancellable* cancellable = nullptr;
    int width = 0;
    int height = 0;

    // The load under way.
    bool failedThisLoad = false;
    bool timedOut = false;
    double timeoutInterval = URLRequest::kDefaultTimeoutInterval;
    guint timeoutSource = 0;
    guint deadlineSource = 0; // the whole load's deadline, which progress does not move
    std::string approvedURL;

    // The activity token: held from a navigation's start (or request) until the engine has
    // answered a round trip while no load runs, and the first snapshot after a load is in.
    std::shared_ptr<void> busy; // a token holds no object: test `holding`, not the pointer
    bool holding = false;
    uint64_t busySerial = 0;
    bool roundTripInFlight = false;
    uint64_t roundTripId = 0;
    uint64_t serialAtRoundTrip = 0;
    guint roundTripWatchdog = 0;
    bool busyWantsSnapshot = false;
    uint64_t busySnapshotAfter = 0;

    // Snapshots.
    bool dirty = false;
    bool snapshotInFlight = false;
    gint64 lastSnapshotUs = 0;
    guint snapshotTimer = 0;
    uint64_t snapshotsRequested = 0;
    uint64_t snapshotsArrived = 0;

    ~Engine() { detach(); }

    template <class T> struct Reply {
        std::weak_ptr<Engine> engine;
        T data;
    };

    bool create(int w, int h) {
        WebKitWebContext* context = WebEngine::context();
        if (!context) {
            return false;
        }
        cancellable = g_cancellable_new();
        window = gtk_offscreen_window_new();
        web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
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
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
        resize(w, h);

        g_signal_connect(web, "decide-policy", G_CALLBACK(&Engine::onDecidePolicy), this);
        g_signal_connect(web, "load-changed", G_CALLBACK(&Engine::onLoadChanged), this);
        g_signal_connect(web, "load-failed", G_CALLBACK(&Engine::onLoadFailed), this);
        g_signal_connect(web, "notify::estimated-load-progress", G_CALLBACK(&Engine::onProgress),
                         this);
        g_signal_connect(web, "notify::title", G_CALLBACK(&Engine::onTitle), this);
        g_signal_connect(web, "web-process-terminated", G_CALLBACK(&Engine::onProcessGone), this);
        g_signal_connect(web, "create", G_CALLBACK(&Engine::onCreate), this);
        g_signal_connect(web, "script-dialog", G_CALLBACK(&Engine::onScriptDialog), this);
        g_signal_connect(web, "permission-request", G_CALLBACK(&Engine::onPermission), this);
        g_signal_connect(web, "context-menu", G_CALLBACK(&Engine::onContextMenu), this);
        g_signal_connect(web, "run-file-chooser", G_CALLBACK(&Engine::onFileChooser), this);
        g_signal_connect(window, "damage-event", G_CALLBACK(&Engine::onDamage), this);
        gtk_widget_show_all(window);
        return true;
    }

    void detach() {
        if (cancellable) {
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
            cancellable = nullptr;
        }
        if (timeoutSource) {
            g_source_remove(timeoutSource);
            timeoutSource = 0;
        }
        if (deadlineSource) {
            g_source_remove(deadlineSource);
            deadlineSource = 0;
        }
        if (snapshotTimer) {
            g_source_remove(snapshotTimer);
            snapshotTimer = 0;
        }
        if (roundTripWatchdog) {
            g_source_remove(roundTripWatchdog);
            roundTripWatchdog = 0;
        }
        if (web) {
            g_signal_handlers_disconnect_by_data(web, this);
            webkit_web_view_stop_loading(web);
            web = nullptr;
        }
        if (window) {
            g_signal_handlers_disconnect_by_data(window, this);
            gtk_widget_destroy(window);
            window = nullptr;
        }
        busy.reset();
        holding = false;
    }

    void resize(int w, int h) {
        w = std::clamp(w, 1, 4096);
        h = std::clamp(h, 1, 4096);
        if (w == width && h == height) {
            return;
        }
        width = w;
        height = h;
        gtk_widget_set_size_request(GTK_WIDGET(web), w, h);
        gtk_window_resize(GTK_WINDOW(window), w, h);
        markDirty();
    }

    // ---- the activity token ----

    // Load events start a fresh round trip: the page that would answer the one in flight
    // may be gone.
    void hold(bool freshRoundTrip = false, const char* roundTripScript = kRoundTripScript) {
        if (!holding) {
            busy = RunLoop::main().beginActivity();
            holding = true;
        }
        ++busySerial;
        startRoundTrip(freshRoundTrip, roundTripScript);
    }

    // A round trip through the page: a script in a world of our own that answers after one
    // turn of the page's event loop, so navigations the page has already scheduled (a form
    // submitted, a link clicked by script) reach the policy question before the answer.
    void startRoundTrip(bool fresh = false, const char* script = kRoundTripScript) {
        if ((roundTripInFlight && !fresh) || !web) {
            return;
        }
        roundTripInFlight = true;
        serialAtRoundTrip = busySerial;
        ++roundTripId;
        if (roundTripWatchdog) {
            g_source_remove(roundTripWatchdog);
        }
        // A page torn down under the script may never answer.
        roundTripWatchdog = g_timeout_add(kRoundTripLimitMs, &Engine::onRoundTripLimit, this);
        auto* reply = new Reply<uint64_t>{weak_from_this(), roundTripId};
        webkit_web_view_call_async_javascript_function(web, script, -1, nullptr, "zindle", nullptr,
                                                       cancellable, &Engine::onRoundTrip, reply);
    }

    static void onRoundTrip(GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply<uint64_t>> reply(static_cast<Reply<uint64_t>*>(data));
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, nullptr)) {
            g_object_unref(value);
        }
        if (auto self = reply->engine.lock()) {
            self->roundTripDone(reply->data);
        }
    }

    static gboolean onRoundTripLimit(gpointer data) {
        auto* self = static_cast<Engine*>(data);
        self->roundTripWatchdog = 0;
        self->roundTripDone(self->roundTripId);
        return G_SOURCE_REMOVE;
    }

    void roundTripDone(uint64_t id) {
        if (!web || !roundTripInFlight || id != roundTripId) {
            return;
        }
        roundTripInFlight = false;
        if (roundTripWatchdog) {
            g_source_remove(roundTripWatchdog);
            roundTripWatchdog = 0;
        }
        if (serialAtRoundTrip != busySerial) {
            // Something happened meanwhile (a navigation allowed): ask again, so that its
            // start has had time to reach us.
            startRoundTrip();
            return;
        }
        maybeRelease();
    }

    void maybeRelease() {
        if (!holding || roundTripInFlight || !web || webkit_web_view_is_loading(web) ||
            busyWantsSnapshot) {
            return;
        }
        busy.reset();
        holding = false;
    }

    // ---- snapshots ----

    void markDirty() {
        dirty = true;
        scheduleSnapshot();
    }

    void scheduleSnapshot() {
        if (!web || snapshotInFlight || snapshotTimer || !dirty) {
            return;
        }
        const gint64 elapsed = g_get_monotonic_time() - lastSnapshotUs;
        if (elapsed >= kSnapshotIntervalUs) {
            takeSnapshot();
            return;
        }
        const guint waitMs = static_cast<guint>((kSnapshotIntervalUs - elapsed) / 1000 + 1);
        snapshotTimer = g_timeout_add(waitMs, &Engine::onSnapshotTimer, this);
    }

    static gboolean onSnapshotTimer(gpointer data) {
        auto* self = static_cast<Engine*>(data);
        self->snapshotTimer = 0;
        self->scheduleSnapshot();
        return G_SOURCE_REMOVE;
    }

    void takeSnapshot() {
        dirty = false;
        snapshotInFlight = true;
        lastSnapshotUs = g_get_monotonic_time();
        auto* reply = new Reply<uint64_t>{weak_from_this(), ++snapshotsRequested};
        webkit_web_view_get_snapshot(web, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                     WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable, &Engine::onSnapshot,
                                     reply);
    }

    static void onSnapshot(GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply<uint64_t>> reply(static_cast<Reply<uint64_t>*>(data));
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        auto self = reply->engine.lock();
        auto view = self ? self->view.lock() : nullptr;
        if (!self || !self->web || !view) {
            if (surface) {
                cairo_surface_destroy(surface);
            }
            return;
        }
        if (surface) {
            if (auto image = Image::fromCairoSurface(surface, 1)) {
                view->snapshot_ = std::move(image);
                view->setNeedsDisplay();
                View::noteDisplayChange();
            }
            cairo_surface_destroy(surface);
        }
        self->snapshotInFlight = false;
        self->snapshotsArrived = reply->data;
        if (self->busyWantsSnapshot && reply->data > self->busySnapshotAfter) {
            self->busyWantsSnapshot = false;
        }
        self->scheduleSnapshot();
        self->maybeRelease();
    }

    // The token waits for the first snapshot taken after now.
    void holdForSnapshot(bool freshRoundTrip = false) {
        busyWantsSnapshot = true;
        busySnapshotAfter = snapshotsRequested;
        markDirty();
        hold(freshRoundTrip);
    }

    // ---- time-out ----

    // The idle time-out starts afresh; the deadline stays.
    void armTimeout() {
        if (timeoutSource) {
            g_source_remove(timeoutSource);
            timeoutSource = 0;
        }
        const double seconds = std::clamp(timeoutInterval, 0.001, 1e6);
        timeoutSource =
            g_timeout_add(static_cast<guint>(std::ceil(seconds * 1000)), &Engine::onTimeout, this);
    }

    // The load has ended: neither time limit runs.
    void disarmTimeout() {
        if (timeoutSource) {
            g_source_remove(timeoutSource);
            timeoutSource = 0;
        }
        if (deadlineSource) {
            g_source_remove(deadlineSource);
            deadlineSource = 0;
        }
    }

    // A page that keeps sending a byte now and then never runs into the idle time-out; the
    // deadline of every transfer ends its load all the same.
    void armDeadline() {
        if (deadlineSource) {
            g_source_remove(deadlineSource);
        }
        const double seconds = std::clamp(URLConnection::defaultDeadline(), 0.001, 1e6);
        deadlineSource =
            g_timeout_add(static_cast<guint>(std::ceil(seconds * 1000)), &Engine::onDeadline, this);
    }

    static gboolean onTimeout(gpointer data) {
        auto* self = static_cast<Engine*>(data);
        self->timeoutSource = 0;
        self->timedOut = true;
        webkit_web_view_stop_loading(self->web);
        return G_SOURCE_REMOVE;
    }

    static gboolean onDeadline(gpointer data) {
        auto* self = static_cast<Engine*>(data);
        self->deadlineSource = 0;
        self->timedOut = true;
        webkit_web_view_stop_loading(self->web);
        return G_SOURCE_REMOVE;
    }

    // ---- signals ----

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Engine*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        auto view = self->view.lock();
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* engineRequest = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(engineRequest);
        const std::string url = uri ? uri : "";
        if (!view) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const WebViewNavigationType navigationType =
            navigationTypeFor(webkit_navigation_action_get_navigation_type(action));

        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A page that opens a window: the link opens here instead.
            webkit_policy_decision_ignore(decision);
            if (view->askDelegate(url, navigationType) && canLoadURL(url)) {
                self->approvedURL = url;
                webkit_web_view_load_uri(self->web, url.c_str());
                self->hold();
            }
            return TRUE;
        }
        if (!self->approvedURL.empty() && self->approvedURL == url) {
            self->approvedURL.clear();
            webkit_policy_decision_use(decision);
            self->hold();
            return TRUE;
        }
        const bool allowed = view->askDelegate(url, navigationType) && canLoadURL(url);
        if (!self->web) {
            return TRUE; // the delegate closed the view: the decision went with it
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
        auto* self = static_cast<Engine*>(data);
        auto view = self->view.lock();
        if (!view) {
            return;
        }
        switch (event) {
        case WEBKIT_LOAD_STARTED: {
            self->failedThisLoad = false;
            self->timedOut = false;
            self->armTimeout();
            self->armDeadline();
            self->hold(true);
            if (auto delegate = view->delegate()) {
                delegate->webViewDidStartLoad(*view);
            }
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            self->armTimeout();
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->armTimeout();
            if (view->scalesPageToFit_) {
                webkit_web_view_set_zoom_level(self->web, 1);
            }
            self->markDirty();
            break;
        case WEBKIT_LOAD_FINISHED: {
            self->disarmTimeout();
            const bool failed = self->failedThisLoad;
            self->failedThisLoad = false;
            if (!failed) {
                view->fitPageIfWanted();
            }
            self->holdForSnapshot(true);
            if (!failed) {
                if (auto delegate = view->delegate()) {
                    delegate->webViewDidFinishLoad(*view);
                }
            }
            break;
        }
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
        auto* self = static_cast<Engine*>(data);
        auto view = self->view.lock();
        if (!view) {
            return TRUE;
        }
        self->failedThisLoad = true;
        self->disarmTimeout();
        Error failure;
        if (self->timedOut) {
            failure = WebLoadError::urlError(URLConnection::ErrorTimedOut, "The request timed out.",
                                             uri ? uri : "");
        } else {
            failure = WebLoadError::fromEngineError(
                error ? g_quark_to_string(error->domain) : "", error ? error->code : 0,
                error && error->message ? error->message : "", uri ? uri : "");
        }
        self->timedOut = false;
        if (auto delegate = view->delegate()) {
            delegate->didFailLoadWithError(*view, failure);
        }
        return TRUE; // no error page: the delegate decides what the user sees
    }

    static void onProgress(WebKitWebView*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Engine*>(data);
        if (self->timeoutSource) {
            self->armTimeout();
        }
    }

    static void onTitle(WebKitWebView*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Engine*>(data);
        if (auto view = self->view.lock()) {
            View::noteDisplayChange();
        }
    }

    static void onProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* self = static_cast<Engine*>(data);
        auto view = self->view.lock();
        self->disarmTimeout();
        self->roundTripInFlight = false;
        self->busyWantsSnapshot = false;
        self->snapshotInFlight = false;
        self->busy.reset();
        self->holding = false;
        if (view) {
            if (auto delegate = view->delegate()) {
                delegate->didFailLoadWithError(
                    *view, WebLoadError::urlError(URLConnection::ErrorNetworkConnectionLost,
                                                  "The page's process ended.", view->url()));
            }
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
        static_cast<Engine*>(data)->markDirty();
        return FALSE;
    }

    // ---- input ----

    GdkEvent* newEvent(GdkEventType type, Point at) {
        GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(web));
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
            event->motion.x = event->motion.x_root = at.x;
            event->motion.y = event->motion.y_root = at.y;
            break;
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            event->button.window = GDK_WINDOW(g_object_ref(target));
            event->button.send_event = TRUE;
            event->button.time = time;
            event->button.x = event->button.x_root = at.x;
            event->button.y = event->button.y_root = at.y;
            event->button.button = 1;
            event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
            break;
        case GDK_SCROLL:
            event->scroll.window = GDK_WINDOW(g_object_ref(target));
            event->scroll.send_event = TRUE;
            event->scroll.time = time;
            event->scroll.x = event->scroll.x_root = at.x;
            event->scroll.y = event->scroll.y_root = at.y;
            event->scroll.direction = GDK_SCROLL_SMOOTH;
            break;
        default:
            break;
        }
        return event;
    }

    void send(GdkEvent* event) {
        if (event) {
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }

    void click(Point at) {
        // The engine passes input on to the page one event at a time, so a round trip sent
        // after the events may overtake them. This one goes first and answers only once the
        // page has seen the button go up (or at its time limit): what the tap starts (a
        // link followed) holds the token before it is let go.
        busyWantsSnapshot = true;
        busySnapshotAfter = snapshotsRequested;
        markDirty();
        hold(true, kAfterClickScript);
        send(newEvent(GDK_MOTION_NOTIFY, at));
        send(newEvent(GDK_BUTTON_PRESS, at));
        send(newEvent(GDK_BUTTON_RELEASE, at));
    }

    void scroll(Point at, float dx, float dy) {
        GdkEvent* event = newEvent(GDK_SCROLL, at);
        if (!event) {
            return;
        }
        event->scroll.delta_x = dx / kPixelsPerScrollUnit;
        event->scroll.delta_y = dy / kPixelsPerScrollUnit;
        send(event);
        holdForSnapshot();
    }
};

WebView::WebView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
}

WebView::~WebView() {
    if (engine_) {
        engine_->detach();
    }
}

bool WebView::isEngineAvailable() {
    return WebEngine::isAvailable();
}

bool WebView::canLoadURL(const std::string& url) {
    const std::string scheme = schemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "about";
}

void WebView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("url", Value::string(url()));
    properties.emplace_back("title", Value::string(title()));
    properties.emplace_back("loading", Value::boolean(isLoading()));
}

void WebView::ensureEngine() {
    // Attached again each time: RunLoop::reset() may have dropped the engine's source.
    if (!WebEngine::isAvailable()) {
        return;
    }
    if (!engine_) {
        auto engine = std::make_shared<Engine>();
        engine->view = sharedAs<WebView>();
        const Rect b = bounds();
        if (!engine->create(static_cast<int>(std::lround(b.width())),
                            static_cast<int>(std::lround(b.height())))) {
            return;
        }
        engine_ = std::move(engine);
        return;
    }
    syncSize();
}

bool WebView::askDelegate(const std::string& url, WebViewNavigationType type) {
    auto delegate = delegate_.lock();
    if (!delegate) {
        return true;
    }
    URLRequest question(url, request_.cachePolicy(), request_.timeoutInterval());
    return delegate->shouldStartLoadWithRequest(*this, question, type);
}

void WebView::failWithoutEngine(const URLRequest& request) {
    std::weak_ptr<WebView> weak = sharedAs<WebView>();
    const std::string url = request.url();
    RunLoop::main().post([weak, url] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (auto delegate = self->delegate()) {
            delegate->didFailLoadWithError(
                *self, WebLoadError::urlError(URLConnection::ErrorUnknown,
                                              "the web engine is not available", url));
        }
    });
}

void WebView::loadRequest(const URLRequest& request) {
    if (!canLoadURL(request.url())) {
        // Never handed to the engine; the delegate still hears of it so that it can pass the
        // URL on (a mail or phone link, a store link).
        std::weak_ptr<WebView> weak = sharedAs<WebView>();
        RunLoop::main().post([weak, request] {
            if (auto self = weak.lock()) {
                self->askDelegate(request.url(), WebViewNavigationType::Other);
            }
        });
        return;
    }
    request_ = request;
    ensureEngine();
    if (!engine_) {
        failWithoutEngine(request);
        return;
    }
    WebKitURIRequest* engineRequest = webkit_uri_request_new(request.url().c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
        for (const auto& [name, value] : request.allHTTPHeaderFields()) {
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
        // Reload-ignoring-cache policies (1, and 4 past every cache): ask every cache on the
        // way to revalidate.
        if (request.cachePolicy() == URLRequest::ReloadIgnoringLocalCacheData ||
            request.cachePolicy() == 4) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    engine_->timeoutInterval = request.timeoutInterval();
    webkit_web_view_load_request(engine_->web, engineRequest);
    g_object_unref(engineRequest);
    engine_->hold();
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    const std::string base = baseURL.empty() ? "about:blank" : baseURL;
    request_ = URLRequest(base);
    ensureEngine();
    if (!engine_) {
        failWithoutEngine(request_);
        return;
    }
    engine_->timeoutInterval = URLRequest::kDefaultTimeoutInterval;
    webkit_web_view_load_html(engine_->web, html.c_str(), base.c_str());
    engine_->hold();
}

void WebView::stopLoading() {
    if (engine_) {
        webkit_web_view_stop_loading(engine_->web);
        engine_->hold();
    }
}

void WebView::reload() {
    if (engine_) {
        webkit_web_view_reload(engine_->web);
        engine_->hold();
    }
}

void WebView::goBack() {
    if (engine_ && webkit_web_view_can_go_back(engine_->web)) {
        webkit_web_view_go_back(engine_->web);
        engine_->hold();
    }
}

void WebView::goForward() {
    if (engine_ && webkit_web_view_can_go_forward(engine_->web)) {
        webkit_web_view_go_forward(engine_->web);
        engine_->hold();
    }
}

bool WebView::canGoBack() const {
    return engine_ && webkit_web_view_can_go_back(engine_->web);
}

bool WebView::canGoForward() const {
    return engine_ && webkit_web_view_can_go_forward(engine_->web);
}

bool WebView::isLoading() const {
    return engine_ && webkit_web_view_is_loading(engine_->web);
}

URLRequest WebView::request() const {
    URLRequest current = request_;
    const std::string shown = url();
    if (!shown.empty()) {
        current.setURL(shown);
    }
    return current;
}

std::string WebView::url() const {
    if (!engine_) {
        return request_.url();
    }
    const char* uri = webkit_web_view_get_uri(engine_->web);
    return uri ? uri : request_.url();
}

std::string WebView::title() const {
    if (!engine_) {
        return {};
    }
    const char* text = webkit_web_view_get_title(engine_->web);
    return text ? text : "";
}

namespace {

struct ScriptAnswer {
    bool done = false;
    std::string text;
};

void onScriptAnswer(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<ScriptAnswer>> answer(
        static_cast<std::shared_ptr<ScriptAnswer>*>(data));
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
    if (value) {
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* text = jsc_value_to_string(value);
            if (text) {
                (*answer)->text = text;
                g_free(text);
            }
        }
        g_object_unref(value);
    }
    (*answer)->done = true;
}

} // namespace

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    ensureEngine();
    if (!engine_) {
        return {};
    }
    auto answer = std::make_shared<ScriptAnswer>();
    // The engine sees the weak side only: an answer after the time limit lands harmlessly.
    webkit_web_view_evaluate_javascript(
        engine_->web, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
        engine_->cancellable, &onScriptAnswer, new std::shared_ptr<ScriptAnswer>(answer));
    // Keep this view (and so its engine) alive while the loop turns.
    auto self = sharedAs<WebView>();
    RunLoop::main().runUntil([&answer] { return answer->done; }, scriptTimeout_);
    if (engine_) {
        // The script may have changed the page or started a navigation.
        engine_->holdForSnapshot();
    }
    return answer->text;
}

void WebView::fitPageIfWanted() {
    if (!scalesPageToFit_ || !engine_) {
        return;
    }
    // Zoom out so that a page wider than the view fits its width; never zoom in. The page
    // was laid out at full size (see the load's commit), so its width is its own.
    auto* reply = new Engine::Reply<int>{engine_->weak_from_this(), 0};
    webkit_web_view_evaluate_javascript(
        engine_->web,
        "Math.max(document.documentElement.scrollWidth, document.body ? "
        "document.body.scrollWidth : 0)",
        -1, "zindle", nullptr, engine_->cancellable,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Engine::Reply<int>> fit(static_cast<Engine::Reply<int>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object),
                                                                         result, nullptr);
            auto self = fit->engine.lock();
            if (value && self && self->web && jsc_value_is_number(value)) {
                const double pageWidth = jsc_value_to_double(value);
                if (pageWidth > self->width && std::isfinite(pageWidth)) {
                    webkit_web_view_set_zoom_level(self->web,
                                                   std::max(0.25, self->width / pageWidth));
                    self->holdForSnapshot();
                }
            }
            if (value) {
                g_object_unref(value);
            }
        },
        reply);
}

bool WebView::waitForSnapshot(double realTimeoutSeconds) {
    ensureEngine();
    if (!engine_) {
        return false;
    }
    auto engine = engine_;
    const uint64_t wanted = engine->snapshotsRequested + 1;
    engine->markDirty();
    auto self = sharedAs<WebView>();
    return RunLoop::main().runUntil(
        [&engine, wanted] { return engine->snapshotsArrived >= wanted; }, realTimeoutSeconds);
}

void WebView::syncSize() {
    if (engine_) {
        const Rect b = bounds();
        engine_->resize(static_cast<int>(std::lround(b.width())),
                        static_cast<int>(std::lround(b.height())));
    }
}

void WebView::layoutSubviews() {
    syncSize();
}

void WebView::drawRect(Context& context, const Rect& rect) {
    syncSize();
    const Rect b = bounds();
    context.setFillColor(Color::whiteColor());
    context.fillRect(b);
    if (snapshot_) {
        // The snapshot is of the page at the view's size in points; a view resized since
        // shows it stretched until the next one arrives.
        context.drawImageInRect(*snapshot_, Rect(b.x(), b.y(), b.width(), b.height()));
    }
}

void WebView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty()) {
        return;
    }
    const Rect b = bounds();
    touchStart_ = touches.front()->locationInView(this);
    touchStart_ = Point{touchStart_.x - b.x(), touchStart_.y - b.y()};
    touchLast_ = touchStart_;
    dragging_ = false;
}

void WebView::touchesMoved(const TouchSet& touches, const Event&) {
    if (touches.empty() || !engine_) {
        return;
    }
    const Rect b = bounds();
    Point now = touches.front()->locationInView(this);
    now = Point{now.x - b.x(), now.y - b.y()};
    if (!dragging_ && std::hypot(now.x - touchStart_.x, now.y - touchStart_.y) > kDragSlop) {
        dragging_ = true;
    }
    if (dragging_) {
        // The page follows the finger: moving it up scrolls the page down.
        engine_->scroll(now, touchLast_.x - now.x, touchLast_.y - now.y);
        touchLast_ = now;
    }
}

void WebView::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty()) {
        return;
    }
    ensureEngine();
    if (!engine_ || dragging_) {
        dragging_ = false;
        return;
    }
    const Rect b = bounds();
    Point at = touches.front()->locationInView(this);
    engine_->click(Point{at.x - b.x(), at.y - b.y()});
}

void WebView::touchesCancelled(const TouchSet&, const Event&) {
    dragging_ = false;
}

} // namespace zindle
