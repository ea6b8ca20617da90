#pragma once
// WebKitPage: one page on WebKitGTK, the engine module's WebPage. An offscreen GTK window of
// the page's size holds the engine's view: the one a closed page left in the engine's
// WebKitSpareView when there is one (it comes emptied, and this page counts none of its
// history), else a new one. The page asks its client before every navigation (with the facts
// WebKitLinkTaps gathers), runs its loads within their limits (WebKitLoadLimits), reports
// starts, finishes and failures (in neutral terms: WebKitLoadErrors), and hands its view on
// to the spare when it closes. Pictures come from WebKitSnapshots, the run loop's activity
// token from WebKitActivity, input through WebKitInput. The engine's signals reach member
// functions; asynchronous replies hold the page or its parts weakly, so a reply that comes
// after the page is gone does nothing.

#include "platform/web/WebPage.h"
#include "platform/web/WebPageClient.h"
#include "platform/web/webkit/GObjectRef.h"
#include "platform/web/webkit/WebKitLinkTaps.h"
#include "platform/web/webkit/WebKitLoadLimits.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zindle {

class WebEngineHost;
class WebKitActivity;
class WebKitSnapshots;
class WebKitSpareView;

class WebKitPage : public WebPage, public std::enable_shared_from_this<WebKitPage> {
public:
    // A page in the context on the spare's view, or on a new view that shares the web
    // process of `related` when one is given (`made` counts the new ones). The page leaves its
    // view to the spare when it closes.
    static std::shared_ptr<WebKitPage> create(WebEngineHost& host, WebKitWebContext* context,
                                              WebKitWebView* related,
                                              const std::shared_ptr<WebKitSpareView>& spare,
                                              int& made, std::weak_ptr<WebPageClient> client,
                                              int width, int height);
    // The settings every view of ours has: no GPU, media, windows of the page's own or file
    // access, no documents kept for going back; scrolls that land at once.
    static void applySettings(WebKitWebView* web);
    WebKitPage() = default;
    ~WebKitPage() override;

    void detach() override;
    void resize(int width, int height) override;
    void load(const std::string& url,
              const std::vector<std::pair<std::string, std::string>>& headers, bool revalidate,
              double timeoutSeconds) override;
    void loadHTML(const std::string& html, const std::string& baseURL) override;
    void setLoadDeadline(double seconds) override { limits_.setDeadlineSeconds(seconds); }
    void stop() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isLoading() const override;
    std::string uri() const override;
    std::string title() const override;
    void evaluateScript(const std::string& script,
                        std::function<void(const std::string&)> done) override;
    void holdForSnapshot() override;
    uint64_t requestSnapshot() override;
    uint64_t snapshotsArrived() const override;
    void click(float x, float y) override;
    void scroll(float x, float y, float dx, float dy) override;

private:
    // The engine's signals, each to the member function below it.
    void connectSignals();
    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void loadChanged(WebKitLoadEvent event);
    void loadFailed(const char* uri, const GError* error);
    void processEnded();

    // Holds the activity until a picture taken from now on is in.
    void holdForSnapshot(bool freshRoundTrip);
    void snapshotArrived(cairo_surface_t* surface, uint64_t serial);
    // Whether the view shows this page's own document (a taken view shows the empty one
    // until this page's first commit).
    bool showsOwnDocument() const { return !takenView_ || firstItem_; }
    void fitPageIfWanted();

    std::weak_ptr<WebPageClient> client_;
    std::weak_ptr<WebKitSpareView> spare_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_ = nullptr;
    GObjectRef<GCancellable> cancellable_;
    std::shared_ptr<WebKitActivity> activity_;
    std::shared_ptr<WebKitSnapshots> snapshots_;
    WebKitLinkTaps taps_;
    // Whether the view is one another page had, and then this page's first history item
    // (once its first load committed): the page never goes back past it.
    bool takenView_ = false;
    GObjectRef<WebKitBackForwardListItem> firstItem_;
    bool loadedAny_ = false;
    int width_ = 0;
    int height_ = 0;

    // The load under way: its time limits stop it.
    WebKitLoadLimits limits_{[this] {
        if (web_) {
            webkit_web_view_stop_loading(web_);
        }
    }};
    bool failedThisLoad_ = false;
    std::string approvedURL_;
    // The address the client's last load asked for, until its navigation has been asked about.
    std::string requestedURL_;
    std::string startedURI_; // what the load under way set out to show
};

} // namespace zindle
