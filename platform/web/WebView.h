#pragma once
// WebView: a view that shows a web page rendered by the web engine (WebEngine). The engine
// draws the page into an offscreen window of the view's size; the view shows the engine's
// latest snapshot of it, taken again (at most ten times a second) whenever the page changes.
// A tap on the view is a click on the page (a tapped link navigates), a drag scrolls it.
//
// Only http, https and about: pages load; other requests go no further than the delegate's
// navigation question. While a load runs the view holds a run-loop activity token, so the
// virtual clock waits for real page loads as it does for downloads.
//
//   auto web = std::make_shared<WebView>(Rect(0, 44, 480, 232));
//   web->setDelegate(controller);
//   web->loadRequest(URLRequest("http://127.0.0.1:8080/landing"));
//   std::string title = web->stringByEvaluatingJavaScriptFromString("document.title");
//
// The engine is a module loaded on the first page shown (WebEngine). Without it, or without
// an X display, the engine cannot start (isEngineAvailable() is false): the view then stays
// blank and every load fails with -1 "the web engine is not available".

#include "platform/graphics/Image.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/View.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageClient.h"
#include "platform/web/WebViewDelegate.h"

#include <memory>
#include <string>

namespace zindle {

class WebView : public View, public WebPageClient {
public:
    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;

    // Starts the engine if needed; false when pages cannot be shown in this process.
    static bool isEngineAvailable();
    // Whether the engine's module can be loaded at all (it is not started).
    static bool isEngineInstalled();
    // Starts the engine and keeps a web process running, so that the next page's request
    // goes out at once. Pages shown later share that process.
    static void prewarm();
    // Whether a URL's scheme is one the view loads (http, https, about).
    static bool canLoadURL(const std::string& url);

    std::string className() const override { return "WebView"; }
    // Adds "url", "title" and "loading".
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    // Closes the page for good, at once: its load stops, its document is unloaded (timers,
    // workers, media, transfers), the delegate is let go, and nothing the page still does
    // reaches the program. The view keeps showing its last picture; nothing loads in it
    // again (loads, scripts and input do nothing). The screen that shows a page closes it
    // when the user closes the screen.
    virtual void close();
    bool isClosed() const { return closed_; }

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Loads a request: its URL, header fields, cache policy (1 and 4 reload past every cache)
    // and time-out (real seconds without progress before the load fails with -1001). The
    // method and body are not used: pages are fetched with GET.
    void loadRequest(const URLRequest& request);
    // Shows markup as if it came from baseURL (about:blank when empty).
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // Stops the load; the delegate hears -999.
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;

    // The request of the page shown or being loaded (its URL after redirects); an empty one
    // before the first load.
    URLRequest request() const;
    std::string url() const;
    std::string title() const;

    // Runs a script in the page and answers its result as text ("" for undefined, null, an
    // exception, or no answer within the limit). Turns the run loop while it waits.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    void setScriptTimeout(double realSeconds) { scriptTimeout_ = realSeconds; }

    // Wide pages are zoomed out to the view's width once they have loaded.
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

    // The latest picture of the page (none before the first snapshot).
    std::shared_ptr<Image> snapshot() const { return snapshot_; }
    // Turns the run loop until a snapshot taken after this call has arrived; answers
    // whether one did within the real-time limit.
    bool waitForSnapshot(double realTimeoutSeconds);

    void drawRect(Context& context, const Rect& rect) override;
    void layoutSubviews() override;

    // Taps click the page; drags scroll it.
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // The page's reports (WebPageClient).
    bool pageShouldNavigate(const std::string& url, const WebViewNavigation& navigation) override;
    void pageDidStartLoad() override;
    void pageDidFinishLoad() override;
    void pageDidFailLoad(const WebPageFailure& failure) override;
    void pageProcessDidEnd() override;
    void pageTitleDidChange() override;
    void pageDidSnapshot(cairo_surface_t* surface) override;
    bool pageScalesToFit() const override { return scalesPageToFit_; }

private:
    void ensurePage();
    void syncSize();
    bool askDelegate(const std::string& url, const WebViewNavigation& navigation);
    void failWithoutEngine(const URLRequest& request);

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<WebPage> page_;
    URLRequest request_;
    std::shared_ptr<Image> snapshot_;
    double scriptTimeout_ = 10;
    bool scalesPageToFit_ = false;
    // The finger of the touch under way, in the view's bounds.
    Point touchStart_;
    Point touchLast_;
    bool dragging_ = false;
    bool closed_ = false;
};

} // namespace zindle
