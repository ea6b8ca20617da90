#pragma once
// AdNetBrowserController: the in-app web browser that opens when a clicked ad's action is a
// plain web page. It takes the screen over from the banner (the dark rectangle that grows
// from it) and shows a navigation bar with a done button and the page's title (a spinner
// while a page loads), the page, and a toolbar with back, forward, reload or stop, and an
// action button (open the page outside the app, mail its link). Links that belong to other
// applications leave the app through the system: other URL schemes, the map service, the
// video site's watch pages, and store links once the store link cleaner has resolved them.
// A failed load shows an alert, except a load that was stopped or superseded.
//
//   auto browser = std::make_shared<AdNetBrowserController>();
//   browser->presentBrowserFromView(banner, url, appDelegate);

#include "adclient/actions/AdNetITunesURLCleanerDelegate.h"
#include "adclient/actions/AdNetModalViewController.h"
#include "platform/foundation/URL.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/web/WebViewDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class ActivityIndicator;
class AlertView;
class AdNetITunesURLCleaner;
class BarButtonItem;
class NavigationBar;
class NavigationItem;
class Toolbar;
class WebView;

class AdNetBrowserController : public AdNetModalViewController,
                               public WebViewDelegate,
                               public ActionSheetDelegate,
                               public AdNetITunesURLCleanerDelegate {
public:
    static constexpr float kBarHeight = 44;
    static constexpr float kSpinnerSize = 20;

    AdNetBrowserController() = default;
    ~AdNetBrowserController() override;

    // The names of the toolbar's icons in the image cache: back, back_disable, forward,
    // forward_disable.
    static const std::vector<std::string>& browserIcons();

    // A new web view starts loading the URL, then the screen is taken over from the banner.
    void presentBrowserFromView(const std::shared_ptr<View>& adView, const URL& url,
                                std::weak_ptr<AdNetDelegate> delegate);

    // The navigation bar, the page and the toolbar laid into the root view.
    void loadViewWithBounds(const Rect& bounds) override;
    // Done button, title (empty and a spinner while loading, else the page's title).
    void refreshTopToolbar();
    // Back, forward, reload or stop, action, with flexible spaces between.
    void refreshBottomToolbar();
    // An image item showing the cache's first picture when enabled, else the second.
    std::shared_ptr<BarButtonItem> barButtonItemWithImageName(const std::string& imageName,
                                                              const std::string& disabledImageName,
                                                              bool isEnabled,
                                                              const std::weak_ptr<WebView>& target,
                                                              void (WebView::*action)());

    // The action button: an action sheet with "Launch Safari", "Email link" and "Cancel".
    void systemAction();
    // Opens the page shown outside the app.
    void openPageOutside();
    // Opens a "mailto:" link whose subject is the page's title and body its address.
    void mail();
    // The done button: the screen goes back to the app.
    void dismissModal();
    // The page stops for good (its picture stays for the fade-out); a store link still
    // being resolved and an error alert go with it.
    void closeLandingPage() override;

    // The text escaped for use as one component of a URI: everything but letters, digits
    // and - _ . ! ~ * ' ( ) is percent-escaped, byte by byte.
    static std::string escapedURIComponent(std::string_view text);
    // The alert's message for a failed load's code; none for a cancelled load (-999).
    static std::optional<std::string> messageForErrorCode(int code);

    // WebViewDelegate.
    // Routing: web pages load; a link to another app opens it only for the user's own tap on
    // that link (or for the page the ad's click asked for), never for a redirect, a script or a
    // page that loads; calls and texts are confirmed first; store links go to the cleaner.
    bool shouldStartNavigation(WebView& webView, const URLRequest& request,
                               const WebViewNavigation& navigation) override;
    void webViewDidStartLoad(WebView& webView) override;
    void webViewDidFinishLoad(WebView& webView) override;
    void didFailLoadWithError(WebView& webView, const Error& error) override;

    // ActionSheetDelegate.
    void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) override;

    // AdNetITunesURLCleanerDelegate: opens the cleaned store link.
    void cleaner(const std::shared_ptr<AdNetITunesURLCleaner>& cleaner, const URL& url) override;

    std::shared_ptr<WebView> webView() const { return webView_; }
    std::shared_ptr<Toolbar> bottomToolbar() const { return bottomToolbar_; }
    std::shared_ptr<NavigationBar> topToolbar() const { return topToolbar_; }
    std::shared_ptr<NavigationItem> topNavItem() const { return topNavItem_; }
    std::shared_ptr<ActivityIndicator> spinner() const { return spinner_; }
    std::shared_ptr<AdNetITunesURLCleaner> activeCleaner() const { return cleaner_; }

private:
    void releaseWebView();

    std::shared_ptr<WebView> webView_;
    std::shared_ptr<Toolbar> bottomToolbar_;
    std::shared_ptr<NavigationBar> topToolbar_;
    std::shared_ptr<NavigationItem> topNavItem_;
    std::shared_ptr<ActivityIndicator> spinner_;
    std::shared_ptr<AdNetITunesURLCleaner> cleaner_;
    // The error alert on screen, if any: at most one at a time.
    std::weak_ptr<AlertView> errorAlert_;
};

} // namespace zindle
