/*
 * Bridges a View to one engine page. Loads, script runs and snapshot waits go out to the WebPage
 * that ensurePage creates on demand, and the page's reports come back through the WebPageClient
 * methods, which turn them into calls on the weakly held delegate. The page is created at the
 * view's bounds rounded to whole points, and syncSize keeps it matched on layout, on drawing and
 * on each later ensurePage. Touches become page input: a finger that moves past the slop scrolls
 * the page, and any other touch clicks when it ends. After close(), closed_ stops any new page
 * from being made and page_ stays null, so every call that tests page_ does nothing.
 */
#include "platform/web/WebView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Context.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebLoadError.h"

#include <cmath>

namespace zindle {

namespace {

// A finger that moves farther than this (points) drags instead of tapping.
constexpr float kDragSlop = 6;

// A page's address as a log line shows it: at most 200 bytes, control bytes as "?".
std::string forLog(const std::string& url) {
    std::string text = url.substr(0, 200);
    for (char& c : text) {
        // The cast keeps bytes of 0x80 and above (parts of UTF-8 sequences) from reading as
        // negative and being replaced; only 0x00 to 0x1F and 0x7F become '?', so a URL with an
        // embedded newline cannot split a log line.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

} // namespace

WebView::WebView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
}

WebView::~WebView() {
    if (page_) {
        // Detaching here ends the page's loads, timers and document at once, as WebPage::detach
        // describes, instead of waiting for page_'s last reference to go.
        page_->detach();
    }
}

bool WebView::isEngineAvailable() {
    return WebEngine::isAvailable();
}

bool WebView::isEngineInstalled() {
    return WebEngine::isInstalled();
}

void WebView::prewarm() {
    WebEngine::prewarm();
}

bool WebView::canLoadURL(const std::string& url) {
    const std::string scheme = URL::schemeOf(url);
    // Only these three exact strings pass, so any other scheme, or an address with none, is
    // refused.
    return scheme == "http" || scheme == "https" || scheme == "about";
}

void WebView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("url", Value::string(url()));
    properties.emplace_back("title", Value::string(title()));
    properties.emplace_back("loading", Value::boolean(isLoading()));
}

void WebView::close() {
    // closed_ is set first so that ensurePage can no longer make a page. page_ is moved out before
    // detach runs, so any view method reached during detach already sees no page.
    closed_ = true;
    delegate_.reset();
    dragging_ = false;
    if (auto page = std::move(page_)) {
        page->detach();
    }
}

// Creates the page at the bounds rounded to whole points (std::lround turns a width of 320.5 into
// 321) and gives it the default load deadline; if the page already exists, this only resizes it.
// When createPage answers null, page_ stays empty and the callers report that through
// failWithoutEngine.
void WebView::ensurePage() {
    // Asked each time: it also attaches the engine again after RunLoop::reset().
    if (closed_ || !WebEngine::isAvailable()) {
        return;
    }
    if (!page_) {
        const Rect b = bounds();
        page_ = WebEngine::createPage(sharedAs<WebView>(), static_cast<int>(std::lround(b.width())),
                                      static_cast<int>(std::lround(b.height())));
        if (page_) {
            // The engine's module has no transfers of its own to read the deadline from.
            page_->setLoadDeadline(URLConnection::defaultDeadline());
        }
        // A page that was just created already has the current size, so syncSize is not needed.
        return;
    }
    syncSize();
}

bool WebView::askDelegate(const std::string& url, const WebViewNavigation& navigation) {
    auto delegate = delegate_.lock();
    // With no delegate, every navigation is allowed.
    if (!delegate) {
        return true;
    }
    // The question carries the new URL with the cache policy and time-out of the last request the
    // view loaded, not those of this navigation.
    URLRequest question(url, request_.cachePolicy(), request_.timeoutInterval());
    return delegate->shouldStartNavigation(*this, question, navigation);
}

void WebView::failWithoutEngine(const URLRequest& request) {
    // The failure is posted so that the delegate hears of it from the main loop after loadRequest
    // has returned, never inside it; the weak pointer drops the report if the view is released in
    // the meantime.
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
    if (closed_) {
        return;
    }
    if (!canLoadURL(request.url())) {
        // Never handed to the engine; the delegate still hears of it so that it can pass the
        // URL on (a mail or phone link, a store link).
        std::weak_ptr<WebView> weak = sharedAs<WebView>();
        RunLoop::main().post([weak, request] {
            if (auto self = weak.lock()) {
                WebViewNavigation navigation;
                navigation.requestedByApp = true;
                // The answer is ignored: such a URL is never loaded, whatever the delegate says.
                self->askDelegate(request.url(), navigation);
            }
        });
        return;
    }
    // request_ is stored before any page exists, so url() answers the requested address even when
    // there is no page or no engine.
    request_ = request;
    ensurePage();
    if (!page_) {
        failWithoutEngine(request);
        return;
    }
    // Reload-ignoring-cache policies (1, and 4 past every cache): every cache on the way
    // revalidates.
    const bool revalidate = request.cachePolicy() == URLRequest::ReloadIgnoringLocalCacheData ||
                            request.cachePolicy() == 4;
    page_->load(request.url(), request.allHTTPHeaderFields(), revalidate,
                request.timeoutInterval());
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    if (closed_) {
        return;
    }
    // An empty base becomes about:blank, which canLoadURL accepts, so url() and request() answer
    // it until the page reports its own address.
    const std::string base = baseURL.empty() ? "about:blank" : baseURL;
    request_ = URLRequest(base);
    ensurePage();
    if (!page_) {
        failWithoutEngine(request_);
        return;
    }
    page_->loadHTML(html, base);
}

void WebView::stopLoading() {
    if (page_) {
        page_->stop();
    }
}

void WebView::reload() {
    if (page_) {
        page_->reload();
    }
}

void WebView::goBack() {
    if (page_) {
        page_->goBack();
    }
}

void WebView::goForward() {
    if (page_) {
        page_->goForward();
    }
}

bool WebView::canGoBack() const {
    return page_ && page_->canGoBack();
}

bool WebView::canGoForward() const {
    return page_ && page_->canGoForward();
}

bool WebView::isLoading() const {
    return page_ && page_->isLoading();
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
    const std::string shown = page_ ? page_->uri() : std::string();
    // The page's uri() wins once it is non-empty; before the first load it is empty and the
    // requested URL is answered instead.
    return shown.empty() ? request_.url() : shown;
}

std::string WebView::title() const {
    return page_ ? page_->title() : std::string();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    ensurePage();
    if (!page_) {
        return {};
    }
    struct Answer {
        bool done = false;
        std::string text;
    };
    // The page holds the answer too: one that comes after the time limit lands harmlessly.
    auto answer = std::make_shared<Answer>();
    page_->evaluateScript(script, [answer](const std::string& text) {
        answer->text = text;
        answer->done = true;
    });
    // Keep this view (and so its page) alive while the loop turns.
    auto self = sharedAs<WebView>();
    // Turns the main run loop until the callback sets done or scriptTimeout_ real seconds pass, so
    // delegate calls and other posted work can run during the wait.
    RunLoop::main().runUntil([&answer] { return answer->done; }, scriptTimeout_);
    // page_ is checked again because the loop turns above may have run close(), which empties it.
    if (page_) {
        // The script may have changed the page or started a navigation.
        page_->holdForSnapshot();
    }
    return answer->done ? answer->text : std::string();
}

bool WebView::waitForSnapshot(double realTimeoutSeconds) {
    ensurePage();
    if (!page_) {
        return false;
    }
    // The copy keeps the lambda on the page it asked, even if close() empties page_ while the loop
    // turns.
    auto page = page_;
    // The answer is the count the new picture will carry: with 3 pictures arrived and an answer of
    // 4, the wait ends when the fourth arrives.
    const uint64_t wanted = page->requestSnapshot();
    auto self = sharedAs<WebView>();
    return RunLoop::main().runUntil([&page, wanted] { return page->snapshotsArrived() >= wanted; },
                                    realTimeoutSeconds);
}

void WebView::syncSize() {
    if (page_) {
        const Rect b = bounds();
        page_->resize(static_cast<int>(std::lround(b.width())),
                      static_cast<int>(std::lround(b.height())));
    }
}

void WebView::layoutSubviews() {
    syncSize();
}

void WebView::drawRect(Context& context, const Rect& rect) {
    syncSize();
    const Rect b = bounds();
    // The white fill comes first, so a view with no snapshot yet, or no engine, shows blank white.
    context.setFillColor(Color::whiteColor());
    context.fillRect(b);
    if (snapshot_) {
        // The snapshot is of the page at the view's size in points; a view resized since
        // shows it stretched until the next one arrives.
        context.drawImageInRect(*snapshot_, Rect(b.x(), b.y(), b.width(), b.height()));
    }
}

// ---- the page's reports ----

bool WebView::pageShouldNavigate(const std::string& url, const WebViewNavigation& navigation) {
    // A page opens no window of its own: a link the user tapped that asks for one opens here,
    // a script's window.open nowhere.
    if (navigation.newWindow && !navigation.tappedLink) {
        Log::line("Refused a window the page opened itself: " + forLog(url));
        return false;
    }
    // The delegate is asked before the scheme check, so it also hears of mail or phone links the
    // page tries to open; such a scheme is still refused when the delegate agrees.
    return askDelegate(url, navigation) && canLoadURL(url);
}

void WebView::pageDidStartLoad() {
    if (auto delegate = this->delegate()) {
        delegate->webViewDidStartLoad(*this);
    }
}

void WebView::pageDidFinishLoad() {
    if (auto delegate = this->delegate()) {
        delegate->webViewDidFinishLoad(*this);
    }
}

void WebView::pageDidFailLoad(const WebPageFailure& failure) {
    // When the request's own time-out ran out, the error is ErrorTimedOut, whatever reason the
    // engine gave; every other failure is mapped from its reason.
    const Error error =
        failure.timedOut
            ? WebLoadError::urlError(URLConnection::ErrorTimedOut, "The request timed out.",
                                     failure.failingURL)
            : WebLoadError::fromFailure(failure.reason, failure.message, failure.failingURL);
    if (auto delegate = this->delegate()) {
        delegate->didFailLoadWithError(*this, error);
    }
}

void WebView::pageProcessDidEnd() {
    if (auto delegate = this->delegate()) {
        // Reported as a lost connection for the view's current address; the delegate's default
        // passes it on as a failed load.
        delegate->webViewProcessDidEnd(
            *this, WebLoadError::urlError(URLConnection::ErrorNetworkConnectionLost,
                                          "The page's process ended.", url()));
    }
}

void WebView::pageTitleDidChange() {
    // Only noted as a display change; title() reads the title from the page each time it is asked.
    View::noteDisplayChange();
}

void WebView::pageDidSnapshot(cairo_surface_t* surface) {
    // A surface that fails to convert leaves the previous snapshot in place.
    if (auto image = Image::fromCairoSurface(surface, 1)) {
        snapshot_ = std::move(image);
        setNeedsDisplay();
        View::noteDisplayChange();
    }
}

// ---- touches ----

void WebView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty()) {
        return;
    }
    const Rect b = bounds();
    // Only the first touch is tracked, shifted by the bounds origin: with bounds at y 100, a
    // finger at y 150 reads as page y 50. Each new touch starts as a possible tap.
    touchStart_ = touches.front()->locationInView(this);
    touchStart_ = Point{touchStart_.x - b.x(), touchStart_.y - b.y()};
    touchLast_ = touchStart_;
    dragging_ = false;
}

void WebView::touchesMoved(const TouchSet& touches, const Event&) {
    if (touches.empty() || !page_) {
        return;
    }
    const Rect b = bounds();
    Point now = touches.front()->locationInView(this);
    now = Point{now.x - b.x(), now.y - b.y()};
    // The slop is measured from where the finger started, not from its last position, so a slow
    // drift of 7 points in total turns the touch into a drag.
    if (!dragging_ && std::hypot(now.x - touchStart_.x, now.y - touchStart_.y) > kDragSlop) {
        dragging_ = true;
    }
    if (dragging_) {
        // The page follows the finger: moving it up scrolls the page down.
        page_->scroll(now.x, now.y, touchLast_.x - now.x, touchLast_.y - now.y);
        // Updated only while dragging, and it starts at touchStart_, so the first scroll after the
        // slop is crossed covers the whole move from the start point.
        touchLast_ = now;
    }
}

void WebView::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty()) {
        return;
    }
    // ensurePage lets a tap create or resize the page before it clicks. A touch that became a drag
    // ends without a click and clears the flag.
    ensurePage();
    if (!page_ || dragging_) {
        dragging_ = false;
        return;
    }
    const Rect b = bounds();
    const Point at = touches.front()->locationInView(this);
    page_->click(at.x - b.x(), at.y - b.y());
}

void WebView::touchesCancelled(const TouchSet&, const Event&) {
    // Only the drag flag is cleared; the next touchesBegan resets touchStart_ and touchLast_.
    dragging_ = false;
}

} // namespace zindle
