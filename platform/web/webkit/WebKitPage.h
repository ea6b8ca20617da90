#pragma once
// WebKitPage: one page on WebKitGTK, the engine module's WebPage. An offscreen GTK window of
// the page's size holds the engine's view (the one a closed page left in the engine's
// WebKitSpareView when there is one: none of its history counts for this page); the page keeps the
// bookkeeping of loads (time-out, approved new-window links), snapshots (at most ten a second while
// the page changes) and the run loop's activity token, and reports to its client. Signal handlers
// get this object; asynchronous replies get a weak reference to it, so a reply that comes after the
// page is gone does nothing.

#include "platform/web/WebPage.h"
#include "platform/web/WebPageClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitBackForwardListItem WebKitBackForwardListItem;
typedef struct _JSCValue JSCValue;

namespace zindle {

class WebEngineHost;
class WebKitSpareView;
struct WebKitPageSignals;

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
    // access; scrolls that land at once.
    static void applySettings(WebKitWebView* web);
    // The scripts and message handlers that tell the page which link the user tapped, and
    // in which frame.
    static void watchLinkTaps(WebKitWebView* web);
    explicit WebKitPage(WebEngineHost& host) : host_(host) {}
    ~WebKitPage() override;

    void detach() override;
    void resize(int width, int height) override;
    void load(const std::string& url,
              const std::vector<std::pair<std::string, std::string>>& headers, bool revalidate,
              double timeoutSeconds) override;
    void loadHTML(const std::string& html, const std::string& baseURL) override;
    void setLoadDeadline(double seconds) override { loadDeadline_ = seconds; }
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
    uint64_t snapshotsArrived() const override { return snapshotsArrived_; }
    void click(float x, float y) override;
    void scroll(float x, float y, float dx, float dy) override;

private:
    friend struct WebKitPageSignals;

    // The activity token: held from a navigation's start (or request) until the engine has
    // answered a round trip while no load runs, and the first snapshot after a load is in.
    // Load events start a fresh round trip: the page that would answer the one in flight
    // may be gone.
    void hold(bool freshRoundTrip = false, const char* roundTripScript = nullptr);
    void startRoundTrip(bool fresh, const char* script);
    void roundTripDone(uint64_t id);
    void maybeRelease();
    void holdForSnapshot(bool freshRoundTrip);
    void markDirty();
    void scheduleSnapshot();
    void takeSnapshot();
    void snapshotArrived(uint64_t serial);
    void armTimeout();
    void armDeadline();
    void disarmTimeout();
    void fitPageIfWanted();
    // A link-tap script's report: the address of the link the user tapped.
    void noteTap(JSCValue* value, bool topFrame);
    // Marks the navigation as the tapped link's when it is (and forgets the tap then).
    void matchTap(const std::string& url, WebViewNavigation& navigation);

    WebEngineHost& host_;
    std::weak_ptr<WebPageClient> client_;
    std::weak_ptr<WebKitSpareView> spare_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_ = nullptr;
    // Whether the view is one another page had, and then this page's first history item
    // (once its first load committed): the page never goes back past it.
    bool takenView_ = false;
    WebKitBackForwardListItem* firstItem_ = nullptr;
    bool loadedAny_ = false;
    GCancellable* cancellable_ = nullptr;
    int width_ = 0;
    int height_ = 0;

    // The load under way.
    bool failedThisLoad_ = false;
    bool timedOut_ = false;
    double timeoutInterval_ = 60;
    unsigned timeoutSource_ = 0;
    double loadDeadline_ = 30;
    unsigned deadlineSource_ = 0; // the whole load's deadline, which progress does not move
    std::string approvedURL_;
    // The address the client's last load asked for, until its navigation has been asked about.
    std::string requestedURL_;
    // The link the user tapped last, until its navigation comes (or it is too old).
    struct LinkTap {
        std::string url;
        bool topFrame = false;
        int64_t at = 0; // monotonic microseconds
    };
    std::optional<LinkTap> lastTap_;
    std::string startedURI_; // what the load under way set out to show

    std::shared_ptr<void> busy_; // a token holds no object: test `holding_`, not the pointer
    bool holding_ = false;
    uint64_t busySerial_ = 0;
    bool roundTripInFlight_ = false;
    uint64_t roundTripId_ = 0;
    uint64_t serialAtRoundTrip_ = 0;
    unsigned roundTripWatchdog_ = 0;
    bool busyWantsSnapshot_ = false;
    uint64_t busySnapshotAfter_ = 0;

    // Snapshots.
    bool dirty_ = false;
    bool snapshotInFlight_ = false;
    int64_t lastSnapshotUs_ = 0;
    unsigned snapshotTimer_ = 0;
    uint64_t snapshotsRequested_ = 0;
    uint64_t snapshotsArrived_ = 0;
};

} // namespace zindle
