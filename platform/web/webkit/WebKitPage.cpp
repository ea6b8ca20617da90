/*
 * Drives one engine view, kept in an offscreen window, for a page client reached through a weak
 * pointer. create makes a view or takes one from the spare, then wires the activity, snapshot,
 * link-tap and load-limit helpers and the engine's signals, whose handlers turn policy questions,
 * load events and failures into client calls. Loads, history steps and input hold the activity.
 * detach, also run by the destructor, cancels pending work, disconnects the handlers and gives the
 * view back to the spare or destroys it. On a taken view, takenView_ and firstItem_ keep the
 * earlier page's history out.
 */
#include "platform/web/webkit/WebKitPage.h"

#include "platform/web/WebEngineHost.h"
#include "platform/web/webkit/WebKitActivity.h"
#include "platform/web/webkit/WebKitInput.h"
#include "platform/web/webkit/WebKitLoadErrors.h"
#include "platform/web/webkit/WebKitSnapshots.h"
#include "platform/web/webkit/WebKitSpareView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zindle {

namespace {

// What a kept view shows before the page that takes it loads (WebKitSpareView).
constexpr std::string_view kEmptyDocument = "about:blank";

// Any engine kind without a case of its own becomes Other.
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

} // namespace

// Returns null with no context. A view from the spare comes first; only a view made here is
// counted in `made`, gets the settings and the link-tap scripts, and is put in its window. The
// helpers are built next, then come the size, the signals and the showing of the window, in that
// order.
std::shared_ptr<WebKitPage> WebKitPage::create(WebEngineHost& host, WebKitWebContext* context,
                                               WebKitWebView* related,
                                               const std::shared_ptr<WebKitSpareView>& spare,
                                               int& made, std::weak_ptr<WebPageClient> client,
                                               int width, int height) {
    if (!context) {
        return nullptr;
    }
    auto page = std::make_shared<WebKitPage>();
    page->client_ = std::move(client);
    page->spare_ = spare;
    // The one cancellable handed to the activity, the snapshots and every script run; detach
    // cancels it, so the engine's pending work for this page ends with the page.
    page->cancellable_ = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    // take fills window_ and web_ when the spare has a view; takenView_ then records that the
    // view's history may hold a page before this one.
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
        WebKitLinkTaps::install(page->web_);
        gtk_container_add(GTK_CONTAINER(page->window_), GTK_WIDGET(page->web_));
    }
    page->activity_ = std::make_shared<WebKitActivity>(host, page->web_, page->cancellable_.get());
    // The snapshot callback holds the page weakly, so a picture that arrives after the page is
    // gone is dropped.
    const std::weak_ptr<WebKitPage> weak = page;
    page->snapshots_ = std::make_shared<WebKitSnapshots>(
        page->web_, page->cancellable_.get(), [weak](cairo_surface_t* surface, uint64_t serial) {
            if (auto self = weak.lock()) {
                self->snapshotArrived(surface, serial);
            }
        });
    page->taps_.listen(page->web_);
    page->resize(width, height);
    page->connectSignals();
    // Showing the offscreen window realises the view; WebKitInput sends nothing to a view that is
    // not realised.
    gtk_widget_show_all(page->window_);
    return page;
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
    // Scripts cannot open windows unasked, and a page loaded from a file reaches neither other
    // files nor other origins.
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

// Cancels the shared cancellable before anything else, then ends the limits and detaches the
// helpers, so pending replies and timers are stopped before the signals come off and the view
// leaves.
void WebKitPage::detach() {
    if (cancellable_) {
        g_cancellable_cancel(cancellable_.get());
        cancellable_.reset();
    }
    limits_.ended();
    if (activity_) {
        activity_->detach();
    }
    if (snapshots_) {
        snapshots_->detach();
    }
    taps_.stop();
    if (web_) {
        // The page's handlers come off before stop_loading, so the stop raises nothing in this
        // page while it is leaving.
        g_signal_handlers_disconnect_by_data(web_, this);
        webkit_web_view_stop_loading(web_);
    }
    requestedURL_.clear();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        // The view goes to the next page when the spare has none; the toolkit never gives
        // back all of a view it made.
        const auto spare = spare_.lock();
        // The window and view are destroyed when there is no view, when the spare is gone, or when
        // it declines to keep them; otherwise the spare holds them from here.
        if (!web_ || !spare || !spare->keep(window_, web_)) {
            gtk_widget_destroy(window_);
        }
        window_ = nullptr;
    }
    web_ = nullptr;
    firstItem_.reset();
}

// Both sides are clamped to 1..4096, so 0 by 5000 becomes 1 by 4096. A size equal to the current
// one changes nothing; otherwise both the widget and the window take it, and the picture is marked
// stale.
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
    snapshots_->markDirty();
}

// ---- the engine's signals ----

void WebKitPage::connectSignals() {
    using Self = WebKitPage;
    // Each handler is connected with this as its data, and that is how the disconnect by data in
    // detach removes all of them.
    g_signal_connect(web_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return static_cast<Self*>(self)->decidePolicy(decision, type);
                     }),
                     this);
    g_signal_connect(web_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         static_cast<Self*>(self)->loadChanged(event);
                     }),
                     this);
    g_signal_connect(web_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer self) -> gboolean {
                         static_cast<Self*>(self)->loadFailed(uri, error);
                         return TRUE; // no error page: the client decides what the user sees
                     }),
                     this);
    g_signal_connect(web_, "notify::estimated-load-progress",
                     G_CALLBACK(+[](WebKitWebView*, GParamSpec*, gpointer self) {
                         static_cast<Self*>(self)->limits_.progressed();
                     }),
                     this);
    g_signal_connect(web_, "notify::title",
                     G_CALLBACK(+[](WebKitWebView*, GParamSpec*, gpointer self) {
                         if (auto client = static_cast<Self*>(self)->client_.lock()) {
                             client->pageTitleDidChange();
                         }
                     }),
                     this);
    g_signal_connect(web_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self) { static_cast<Self*>(self)->processEnded(); }),
                     this);
    // Damage to the offscreen window means the last picture is stale; returning FALSE lets the
    // event go on.
    g_signal_connect(window_, "damage-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<Self*>(self)->snapshots_->markDirty();
                         return FALSE;
                     }),
                     this);
    // No second window (new-window navigations load in place), no dialog (alerts are
    // dismissed, confirms answer no, prompts nothing), no permission, no context menu, no file
    // chooser (no files leave the machine).
    g_signal_connect(web_, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                    gpointer) -> GtkWidget* { return nullptr; }),
                     this);
    g_signal_connect(
        web_, "script-dialog",
        G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer) -> gboolean { return TRUE; }),
        this);
    g_signal_connect(
        web_, "permission-request",
        G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
            // Every permission the page asks for is denied, and TRUE marks the request handled.
            webkit_permission_request_deny(request);
            return TRUE;
        }),
        this);
    g_signal_connect(web_, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     this);
    g_signal_connect(web_, "run-file-chooser",
                     G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest*,
                                    gpointer) -> gboolean { return TRUE; }),
                     this);
}

// Answers every navigation question itself and returns TRUE; a response question returns FALSE and
// keeps the engine's default. The order matters: a taken view's back step to the empty document is
// refused before the client hears of it, the tap and the app's own request are matched before the
// client is asked, and an address approved for a new-window load passes its next question without
// a second asking.
bool WebKitPage::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // The client may close the page while it answers: it stays until this is over.
    const auto keep = weak_from_this().lock();
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto client = client_.lock();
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
    if (takenView_ && navigation.type == WebViewNavigationType::BackForward &&
        url == kEmptyDocument) {
        // The empty document a taken view was left with is no page of this one's history.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    navigation.redirect = webkit_navigation_action_is_redirect(action) != FALSE;
    navigation.newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // match may set tappedLink and frame, and forgets the tap once it matches.
    taps_.match(url, navigation);
    // Only a direct, same-window navigation to exactly the address load() asked for counts as the
    // app's, and only once, since the address is cleared when it matches.
    if (!navigation.redirect && !navigation.newWindow && !requestedURL_.empty() &&
        url == requestedURL_) {
        navigation.requestedByApp = true;
        requestedURL_.clear();
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A page that opens a window: the link opens here instead.
        webkit_policy_decision_ignore(decision);
        // When the client allows it, the address loads in this view and is kept in approvedURL_,
        // so the navigation question that load raises is used below without asking the client
        // twice.
        if (client->pageShouldNavigate(url, navigation) && web_) {
            approvedURL_ = url;
            webkit_web_view_load_uri(web_, url.c_str());
            activity_->hold();
        }
        return TRUE;
    }
    // This is the question raised by an approved new-window load: it is used at once and the
    // address is cleared, so a later navigation to the same address is asked again.
    if (!approvedURL_.empty() && approvedURL_ == url) {
        approvedURL_.clear();
        webkit_policy_decision_use(decision);
        activity_->hold();
        return TRUE;
    }
    const bool allowed = client->pageShouldNavigate(url, navigation);
    if (!web_) {
        // The client closed the page: nothing of it goes anywhere.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (allowed) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    activity_->hold();
    return TRUE;
}

void WebKitPage::loadChanged(WebKitLoadEvent event) {
    const auto keep = weak_from_this().lock();
    // At the first commit on a taken view, the current history item is kept as this page's first,
    // before the client check, so canGoBack can stop there even with no client.
    if (event == WEBKIT_LOAD_COMMITTED && takenView_ && !firstItem_) {
        // The engine may have put this page's first item in the place of the closed page's.
        WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(web_);
        firstItem_ = GObjectRef<WebKitBackForwardListItem>::retain(
            webkit_back_forward_list_get_current_item(list));
    }
    auto client = client_.lock();
    if (!client) {
        return;
    }
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // Cleared at each start: the FINISHED case reads it to tell a failed load from a finished
        // one.
        failedThisLoad_ = false;
        // The address the load started with, kept for the restricted-port check at the finish.
        startedURI_ = uri();
        limits_.started();
        activity_->hold(true);
        client->pageDidStartLoad();
        break;
    case WEBKIT_LOAD_REDIRECTED:
        // A redirect is a step of the load, so the idle limit starts afresh while the deadline
        // runs on.
        limits_.restartIdle();
        break;
    case WEBKIT_LOAD_COMMITTED:
        limits_.restartIdle();
        if (client->pageScalesToFit()) {
            // Laid out at full size first, so that the page's width is its own.
            webkit_web_view_set_zoom_level(web_, 1);
        }
        snapshots_->markDirty();
        break;
    case WEBKIT_LOAD_FINISHED: {
        limits_.ended();
        // A web address on a port the engine refuses (9, 25, ...) ends as an empty page
        // with no failure of its own: it is one, of the engine's restricted-port kind.
        if (!failedThisLoad_ && uri() == kEmptyDocument &&
            (startedURI_.rfind("http://", 0) == 0 || startedURI_.rfind("https://", 0) == 0)) {
            failedThisLoad_ = true;
            WebPageFailure failure;
            failure.reason = WebPageFailure::Reason::CannotUseRestrictedPort;
            failure.message = "Not allowed to use restricted network port";
            failure.failingURL = startedURI_;
            client->pageDidFailLoad(failure);
        }
        const bool failed = std::exchange(failedThisLoad_, false);
        if (!failed) {
            fitPageIfWanted();
        }
        // A picture is awaited after every finish, failed or not, before the client is told.
        holdForSnapshot(true);
        if (!failed) {
            client->pageDidFinishLoad();
        }
        break;
    }
    }
}

// Marks the load failed, so the FINISHED that follows reports no success. takeTimedOut is read
// after ended(), which leaves the flag alone, so a failure caused by the limits' own stop comes
// out as timedOut.
void WebKitPage::loadFailed(const char* uri, const GError* error) {
    const auto keep = weak_from_this().lock();
    auto client = client_.lock();
    if (!client) {
        return;
    }
    failedThisLoad_ = true;
    limits_.ended();
    WebPageFailure failure;
    failure.timedOut = limits_.takeTimedOut();
    failure.reason = WebKitLoadErrors::reasonFor(error);
    failure.message = error && error->message ? error->message : "";
    failure.failingURL = uri ? uri : "";
    client->pageDidFailLoad(failure);
}

// The web process is gone: the limits stop, and the activity and the snapshots are told before the
// client hears.
void WebKitPage::processEnded() {
    const auto keep = weak_from_this().lock();
    limits_.ended();
    activity_->processEnded();
    snapshots_->processEnded();
    if (auto client = client_.lock()) {
        client->pageProcessDidEnd();
    }
}

// ---- pictures ----

void WebKitPage::holdForSnapshot(bool freshRoundTrip) {
    // The serial is read before markDirty, so the activity waits for a picture later than any
    // asked for so far.
    activity_->waitForSnapshotAfter(snapshots_->requested());
    snapshots_->markDirty();
    activity_->hold(freshRoundTrip);
}

void WebKitPage::holdForSnapshot() {
    if (web_) {
        holdForSnapshot(false);
    }
}

// Returns the serial the next picture will carry, for the caller to compare with snapshotsArrived:
// with 4 requested so far, it returns 5.
uint64_t WebKitPage::requestSnapshot() {
    const uint64_t wanted = snapshots_->requested() + 1;
    snapshots_->markDirty();
    return wanted;
}

uint64_t WebKitPage::snapshotsArrived() const {
    return snapshots_->arrived();
}

// A picture is dropped once the page is detached or the client is gone. Otherwise the client sees
// it only while the view shows this page's own document, and the activity hears of the serial
// either way.
void WebKitPage::snapshotArrived(cairo_surface_t* surface, uint64_t serial) {
    auto client = client_.lock();
    if (!web_ || !client) {
        return;
    }
    if (surface && showsOwnDocument()) {
        client->pageDidSnapshot(surface);
    }
    activity_->snapshotArrived(serial);
}

// ---- loads and history ----

void WebKitPage::load(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      bool revalidate, double timeoutSeconds) {
    if (!web_) {
        return;
    }
    const auto engineRequest =
        GObjectRef<WebKitURIRequest>::adopt(webkit_uri_request_new(url.c_str()));
    if (SoupMessageHeaders* fields = webkit_uri_request_get_http_headers(engineRequest.get())) {
        for (const auto& [name, value] : headers) {
            soup_message_headers_replace(fields, name.c_str(), value.c_str());
        }
        if (revalidate) {
            soup_message_headers_replace(fields, "Cache-Control", "no-cache");
            soup_message_headers_replace(fields, "Pragma", "no-cache");
        }
    }
    // The request's time-out becomes the idle limit; the deadline stays as set.
    limits_.setIdleSeconds(timeoutSeconds);
    // Until the first load uri() is empty, so a taken view's empty document never shows as this
    // page's address.
    loadedAny_ = true;
    // Read back from the engine's request rather than taken from url, so decidePolicy compares
    // against the request's own form of the address.
    requestedURL_ = webkit_uri_request_get_uri(engineRequest.get());
    webkit_web_view_load_request(web_, engineRequest.get());
    activity_->hold();
}

void WebKitPage::loadHTML(const std::string& html, const std::string& baseURL) {
    if (!web_) {
        return;
    }
    // HTML gets a fixed 60 s idle limit and sets no requestedURL_, so its navigation is never
    // marked as the app's.
    limits_.setIdleSeconds(60);
    loadedAny_ = true;
    webkit_web_view_load_html(web_, html.c_str(), baseURL.c_str());
    activity_->hold();
}

void WebKitPage::stop() {
    if (web_) {
        webkit_web_view_stop_loading(web_);
        activity_->hold();
    }
}

void WebKitPage::reload() {
    if (web_) {
        webkit_web_view_reload(web_);
        activity_->hold();
    }
}

void WebKitPage::goBack() {
    // Goes through canGoBack, so a taken view never steps back into the page before this one.
    if (canGoBack()) {
        webkit_web_view_go_back(web_);
        activity_->hold();
    }
}

void WebKitPage::goForward() {
    if (web_ && webkit_web_view_can_go_forward(web_)) {
        webkit_web_view_go_forward(web_);
        activity_->hold();
    }
}

// On a taken view, back is false until the first commit has set firstItem_, and after that it is
// true only while the current item is a different one.
bool WebKitPage::canGoBack() const {
    if (!web_ || !webkit_web_view_can_go_back(web_)) {
        return false;
    }
    // What came before this page on a view it took is not its history.
    return !takenView_ ||
           (firstItem_ && webkit_back_forward_list_get_current_item(
                              webkit_web_view_get_back_forward_list(web_)) != firstItem_.get());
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
    // A taken view shows the empty document, and its title, until the first commit.
    const char* text = web_ && showsOwnDocument() ? webkit_web_view_get_title(web_) : nullptr;
    return text ? text : "";
}

// ---- scripts ----

void WebKitPage::evaluateScript(const std::string& script,
                                std::function<void(const std::string&)> done) {
    if (!web_) {
        done({});
        return;
    }
    using Done = std::function<void(const std::string&)>;
    // The reply owns the callback: an answer after the page is gone still reaches it.
    webkit_web_view_evaluate_javascript(
        web_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
        cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            // The heap callback is freed when this reply ends; an undefined, null or failed result
            // reaches it as an empty string.
            std::unique_ptr<Done> reply(static_cast<Done*>(data));
            const auto value =
                GObjectRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(object), result, nullptr));
            std::string text;
            if (value && !jsc_value_is_undefined(value.get()) && !jsc_value_is_null(value.get())) {
                if (char* answer = jsc_value_to_string(value.get())) {
                    text = answer;
                    g_free(answer);
                }
            }
            (*reply)(text);
        },
        new Done(std::move(done)));
}

// Measures the page's width with a script in a world named zindle and zooms out when the page is
// wider than the view. The reply holds the page weakly, so an answer after the page is gone does
// nothing.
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
        -1, "zindle", nullptr, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<WebKitPage>> page(
                static_cast<std::weak_ptr<WebKitPage>*>(data));
            const auto value =
                GObjectRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(object), result, nullptr));
            auto self = page->lock();
            // A reply that is not a number, or a page that is missing or detached, leaves the zoom
            // as it is.
            if (!value || !self || !self->web_ || !jsc_value_is_number(value.get())) {
                return;
            }
            const double pageWidth = jsc_value_to_double(value.get());
            // Example: a view 400 wide and a page 1000 wide give zoom 0.4; a page 3000 wide would
            // give 0.133 but stops at 0.25; a page 400 wide or less changes nothing.
            if (pageWidth > self->width_ && std::isfinite(pageWidth)) {
                webkit_web_view_set_zoom_level(self->web_,
                                               std::max(0.25, self->width_ / pageWidth));
                self->holdForSnapshot(false);
            }
        },
        new std::weak_ptr<WebKitPage>(weak_from_this()));
}

// ---- input ----

void WebKitPage::click(float x, float y) {
    if (!web_) {
        return;
    }
    // The engine passes input on to the page one event at a time, so a round trip sent after
    // the events may overtake them: the activity's goes first (WebKitActivity::holdForClick).
    activity_->waitForSnapshotAfter(snapshots_->requested());
    snapshots_->markDirty();
    activity_->holdForClick();
    WebKitInput::click(web_, x, y);
}

void WebKitPage::scroll(float x, float y, float dx, float dy) {
    // Only a scroll the view took waits for a picture.
    if (web_ && WebKitInput::scroll(web_, x, y, dx, dy)) {
        holdForSnapshot(false);
    }
}

} // namespace zindle
