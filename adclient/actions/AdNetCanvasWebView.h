#pragma once
// AdNetCanvasWebView: the web view of the canvas panel, its own delegate. It loads the ad
// network's fixed canvas page from the static-content host (a grey spinner turns meanwhile),
// hands the page the click's URL (with "#sdk" appended) and the ad's title by calling the
// page's cb(url, title) once it has loaded, and listens to the page through URLs of the
// "adnet" scheme: "adnet://launch?url=..." opens a URL outside the app and
// "adnet://closecanvas" closes the panel (the controller's dismiss action).
//
// Bridge commands count only for the user's own tap on a link of the panel's top frame (never
// a page script setting an address, never a frame inside the page), never once the panel has
// closed, and "launch" only from the canvas page itself, within kLaunchAfterTapLimit seconds
// of a tap on the panel (one launch a tap); the bridge never reaches the phone (no tel: or
// sms:). Refused commands log "canvas bridge: ignored ...". The panel always has a way out:
// "closecanvas" from any page of the top frame; a small close button once the page has left
// the canvas host; and a canvas page that fails to load, lacks the page's `adnet` object, or
// has not loaded within kFirstLoadLimit seconds closes the panel at once, as does the end of
// the page's process. Every close logs "canvas closed: <why>", once.
//
//   auto canvas = AdNetCanvasWebView::create(Rect(80, 12.5f, 320, 295));
//   canvas->setController(weakController, &AdNetModalViewController::relinquishScreen);
//   canvas->setCanvasUrl(clickURL);
//   canvas->setCanvasTitle(ad->userString().value_or(""));
//   canvas->startLoadingCanvas();

#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/URL.h"
#include "platform/web/WebView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class AdNetCanvasWebView : public WebView, public WebViewDelegate {
public:
    static constexpr const char* kCanvasPath = "/static/iphone/canvas.html";
    static constexpr double kCanvasTimeout = 600;
    // The first load gives up after this long, however slowly it progresses.
    static constexpr double kFirstLoadLimit = 15;
    // A "launch" counts only this long (seconds) after the user's tap on the panel.
    static constexpr double kLaunchAfterTapLimit = 2;
    static constexpr int kSpinnerTag = 1;
    static constexpr float kSpinnerSize = 20;
    static constexpr int kCloseButtonTag = 2;
    static constexpr float kCloseButtonSize = 28;

    // A canvas web view that is its own delegate.
    static std::shared_ptr<AdNetCanvasWebView> create(const Rect& frame);
    explicit AdNetCanvasWebView(const Rect& frame);

    std::string className() const override { return "AdNetCanvasWebView"; }
    // The page stops for good: no bridge command, hand-over or close is carried out after.
    void close() override;

    // What closes the panel: a method of the controller, which is held weakly.
    template <class T> void setController(std::weak_ptr<T> controller, void (T::*dismiss)()) {
        dismissAction_ = [controller, dismiss] {
            if (auto strong = controller.lock()) {
                ((*strong).*dismiss)();
            }
        };
    }

    // The click URL's text with "#sdk" appended to the whole of it (a URL that has a
    // fragment gets a second one); empty until set.
    const std::string& canvasUrl() const { return canvasUrl_; }
    void setCanvasUrl(const URL& url);
    const std::string& canvasTitle() const { return canvasTitle_; }
    void setCanvasTitle(std::string title) { canvasTitle_ = std::move(title); }
    // True until the canvas page has loaded and taken the hand-over.
    bool initialLoad() const { return initialLoad_; }

    // The fixed canvas page on the static-content host.
    static std::string canvasPageURL();
    // Starts loading the canvas page, past every cache, and shows the spinner.
    void startLoadingCanvas();
    // Whether the page shown defines the `adnet` object.
    bool webviewIsFromAdNet();

    // The arguments of a bridge URL's query: pieces split at "&", each "key=value" decoded
    // as UTF-8; a piece without "=", starting with "=", or not decoding is skipped; a later
    // key replaces an earlier one.
    static std::map<std::string, std::string> dictionaryWithQueryString(std::string_view query);
    // The text as a script string literal (JSON's, with U+2028 and U+2029 escaped too and
    // bytes that are no UTF-8 replaced), safe to splice into a script.
    static std::string scriptStringLiteral(std::string_view text);
    // Whether a URL "launch" may open: http, https, the store's scheme and mail links; never
    // the phone's (a page cannot place a call or send a message).
    static bool mayLaunch(std::string_view url);
    // A decoded address made fit to hand on: bytes that may not stand in a URL (non-ASCII,
    // spaces, controls) are percent-escaped; everything else, escapes included, stays.
    static std::string escapedForLaunch(std::string_view url);

    // The close button shown once the page has left the canvas host, if it shows.
    std::shared_ptr<View> closeButton() const;

    // Whether the panel has been closed (the bridge is deaf from then on, and the page
    // stopped once the controller closed it).
    bool isClosed() const { return closed_; }

    // A tap on the panel (which the page gets as a click) allows one "launch".
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    // WebViewDelegate: the bridge, the hand-over, and closing on a failed canvas page.
    bool shouldStartNavigation(WebView& webView, const URLRequest& request,
                               const WebViewNavigation& navigation) override;
    void webViewDidStartLoad(WebView& webView) override;
    void webViewDidFinishLoad(WebView& webView) override;
    void didFailLoadWithError(WebView& webView, const Error& error) override;
    // The page's process ended: the panel shows nothing any more and closes.
    void webViewProcessDidEnd(WebView& webView, const Error& error) override;

private:
    // Closes the panel, logging why.
    void dismiss(const std::string& reason);
    void firstLoadTookTooLong(Timer& timer);
    // Shows the close button while the page is not on the canvas host.
    void updateCloseButton();
    // Whether the address is on the canvas page's host (scheme, host and port).
    static bool isOnCanvasHost(std::string_view url);
    void removeSpinner();
    // Whether the address is the canvas page (query and fragment aside).
    static bool isCanvasPage(std::string_view url);

    std::function<void()> dismissAction_;
    std::string canvasUrl_;
    std::string canvasTitle_;
    bool initialLoad_ = true;
    bool closed_ = false;
    // When the user last lifted a finger from the panel (the clock's time), until a launch
    // uses it.
    std::optional<double> lastTapAt_;
    ScopedTimer firstLoadTimer_;
};

} // namespace zindle
