/*
 * Runs the in-app browser: one web view, a top and a bottom bar, at most one store-link cleaner,
 * and at most one error alert. presentBrowserFromView makes the web view and starts its load
 * before the takeover; loadViewWithBounds builds the bars and lays the views into the root view.
 * Every start, finish or failure of a load rebuilds both bars, so the back, forward, reload and
 * title follow the page. shouldStartNavigation routes each request: web pages load here, and other
 * apps open only for a tap or the ad's requested page. Store links go to a cleaner whose callback
 * opens the result. closeLandingPage and the destructor cancel the cleaner and close the page.
 */
#include "adclient/actions/AdNetBrowserController.h"

#include "adclient/actions/AdNetAppLinks.h"
#include "adclient/actions/AdNetITunesURLCleaner.h"
#include "adclient/actions/AdNetURLOpener.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocalizer.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/web/WebView.h"

namespace zindle {

namespace {

// Without a shared localizer, the key itself is shown as the text.
std::string localized(std::string_view key) {
    if (auto localizer = AdNetLocalizer::sharedLocalizer()) {
        return localizer->localizedStringForKey(key);
    }
    return std::string(key);
}

} // namespace

// Same teardown order as closeLandingPage: the cleaner is cancelled first, then the page is closed
// and released.
AdNetBrowserController::~AdNetBrowserController() {
    if (cleaner_) {
        cleaner_->cancel();
        cleaner_.reset();
    }
    releaseWebView();
}

const std::vector<std::string>& AdNetBrowserController::browserIcons() {
    static const std::vector<std::string> names{"back", "back_disable", "forward",
                                                "forward_disable"};
    return names;
}

// Called before a new web view is made, so presenting twice never leaves an earlier page running.
void AdNetBrowserController::releaseWebView() {
    if (webView_) {
        webView_->close();
        webView_.reset();
    }
}

void AdNetBrowserController::presentBrowserFromView(const std::shared_ptr<View>& adView,
                                                    const URL& url,
                                                    std::weak_ptr<AdNetDelegate> delegate) {
    releaseWebView();
    webView_ = std::make_shared<WebView>();
    webView_->setDelegate(
        std::static_pointer_cast<WebViewDelegate>(sharedAs<AdNetBrowserController>()));
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The load starts before the takeover, so the page may already be loading when
    // loadViewWithBounds lays it out.
    webView_->loadRequest(URLRequest(url.absoluteString()));
    commandeerScreenFromAdView(adView, AdNetModalTransitionExpandBackground, std::move(delegate));
}

void AdNetBrowserController::loadViewWithBounds(const Rect& bounds) {
    const float width = bounds.width();
    const float height = bounds.height();
    if (webView_) {
        // The page fills the space between the two bars; for bounds of 320 x 480 it gets Rect(0,
        // 44, 320, 392).
        webView_->setFrame(Rect(0, kBarHeight, width, height - 2 * kBarHeight));
    }
    // Each layout builds new bars, so the old ones are removed first to leave no duplicates
    // behind.
    if (bottomToolbar_) {
        bottomToolbar_->removeFromSuperview();
    }
    bottomToolbar_ = std::make_shared<Toolbar>(Rect(0, height - kBarHeight, width, kBarHeight));
    bottomToolbar_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin |
                                        AutoresizingFlexibleBottomMargin);
    if (topToolbar_) {
        topToolbar_->removeFromSuperview();
    }
    topToolbar_ = std::make_shared<NavigationBar>(Rect(0, 0, width, kBarHeight));
    topToolbar_->setAutoresizingMask(AutoresizingFlexibleWidth);

    if (auto host = delegate()) {
        const auto style = host->embeddedWebViewBarStyle();
        if (style.hasValue()) {
            // The host's style is compared as an int with Black; any other value falls back to
            // Default.
            const BarStyle barStyle = *style.value() == static_cast<int>(BarStyle::Black)
                                          ? BarStyle::Black
                                          : BarStyle::Default;
            topToolbar_->setBarStyle(barStyle);
            bottomToolbar_->setBarStyle(barStyle);
        }
        const auto tint = host->embeddedWebViewTintColor();
        if (tint.hasValue()) {
            topToolbar_->setTintColor(*tint.value());
            bottomToolbar_->setTintColor(*tint.value());
        }
    }

    // A new item each layout; its Done button and title are filled in by refreshTopToolbar.
    topNavItem_ = std::make_shared<NavigationItem>("");
    topToolbar_->setItems({topNavItem_});
    refreshBottomToolbar();
    refreshTopToolbar();

    auto root = view();
    root->addSubview(bottomToolbar_);
    root->addSubview(topToolbar_);
    if (webView_) {
        root->addSubview(webView_);
    }
}

void AdNetBrowserController::refreshTopToolbar() {
    if (!topNavItem_ || !topToolbar_) {
        return;
    }
    // The Done button is rebuilt on each refresh and reaches dismissModal through a weak pointer,
    // so the bar does not keep the controller alive.
    auto done = std::make_shared<BarButtonItem>(BarButtonSystemItem::Done);
    done->setTarget(std::weak_ptr<AdNetBrowserController>(sharedAs<AdNetBrowserController>()),
                    &AdNetBrowserController::dismissModal);
    topNavItem_->setLeftBarButtonItem(done);

    std::string title;
    // While loading, the title stays empty and a spinner is centred; on a 320 x 44 bar it sits at
    // (150, 12, 20, 20). It is made only once per load.
    if (webView_ && webView_->isLoading()) {
        if (!spinner_) {
            spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White);
            spinner_->startAnimating();
            const Rect bar = topToolbar_->frame();
            spinner_->setFrame(Rect((bar.width() - kSpinnerSize) * 0.5f,
                                    (bar.height() - kSpinnerSize) * 0.5f, kSpinnerSize,
                                    kSpinnerSize));
            topToolbar_->addSubview(spinner_);
        }
    } else {
        if (webView_) {
            // The title is read by script only once loading has stopped; without a web view it
            // stays empty.
            title = webView_->stringByEvaluatingJavaScriptFromString("document.title");
        }
        if (spinner_) {
            spinner_->removeFromSuperview();
            spinner_.reset();
        }
    }
    // The script above turns the run loop: the bar may have gone meanwhile.
    if (topNavItem_) {
        topNavItem_->setTitle(title);
    }
}

// Picks the enabled or disabled picture by state; without an image cache the item has no picture.
// The web view is held weakly by the item.
std::shared_ptr<BarButtonItem> AdNetBrowserController::barButtonItemWithImageName(
    const std::string& imageName, const std::string& disabledImageName, bool isEnabled,
    const std::weak_ptr<WebView>& target, void (WebView::*action)()) {
    std::shared_ptr<Image> image;
    if (auto cache = AdNetImageCache::sharedCache()) {
        image = cache->fetchImageNamed(isEnabled ? imageName : disabledImageName);
    }
    auto item = std::make_shared<BarButtonItem>(image, BarButtonItemStyle::Plain);
    item->setTarget(target, action);
    item->setEnabled(isEnabled);
    return item;
}

void AdNetBrowserController::refreshBottomToolbar() {
    if (!bottomToolbar_) {
        return;
    }
    // One weak pointer shared by all page buttons. With no web view, back and forward are disabled
    // and the reload button's target has already expired.
    const std::weak_ptr<WebView> web = webView_;
    const bool loading = webView_ && webView_->isLoading();
    auto back = barButtonItemWithImageName(
        "back", "back_disable", webView_ && webView_->canGoBack(), web, &WebView::goBack);
    auto forward =
        barButtonItemWithImageName("forward", "forward_disable",
                                   webView_ && webView_->canGoForward(), web, &WebView::goForward);
    // One button swaps between Stop and Refresh; the whole bar is rebuilt on every load event, so
    // it follows the loading state.
    auto reloadOrStop = std::make_shared<BarButtonItem>(loading ? BarButtonSystemItem::Stop
                                                                : BarButtonSystemItem::Refresh);
    reloadOrStop->setTarget(web, loading ? &WebView::stopLoading : &WebView::reload);
    auto action = std::make_shared<BarButtonItem>(BarButtonSystemItem::Action);
    action->setTarget(std::weak_ptr<AdNetBrowserController>(sharedAs<AdNetBrowserController>()),
                      &AdNetBrowserController::systemAction);
    // The same flexible-space item fills all three gaps.
    auto flexible = std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
    bottomToolbar_->setItems({back, flexible, forward, flexible, reloadOrStop, flexible, action});
}

void AdNetBrowserController::webViewDidStartLoad(WebView&) {
    // Keeps the controller alive through both refreshes, since the title script in
    // refreshTopToolbar can turn the run loop.
    auto self = sharedAs<AdNetBrowserController>();
    refreshBottomToolbar();
    refreshTopToolbar();
}

void AdNetBrowserController::webViewDidFinishLoad(WebView&) {
    auto self = sharedAs<AdNetBrowserController>();
    refreshBottomToolbar();
    refreshTopToolbar();
}

// Maps a load error code to alert text. -999 (cancelled) gives no alert, -1009 gives "Couldn't
// connect to that page.", and -1 falls through to the default.
std::optional<std::string> AdNetBrowserController::messageForErrorCode(int code) {
    switch (code) {
    case -999:
        return std::nullopt;
    case -1000:
    case -1002:
        return "That page is not supported.";
    case -1001:
    case -1004:
    case -1005:
    case -1008:
    case -1009:
    case -2000:
        return "Couldn't connect to that page.";
    case -1100:
    case -1101:
        return "That file can't be displayed.";
    case -1103:
        return "That page is too large to load.";
    default:
        break;
    }
    // The ranges are checked after the switch and overlap none of its cases; for example -3002
    // means a file that can't be displayed, and -1202 means a page that is not secure.
    if (code >= -3005 && code <= -3000) {
        return "That file can't be displayed.";
    }
    if (code >= -1204 && code <= -1200) {
        return "That page is not secure.";
    }
    return "That page could not be loaded.";
}

void AdNetBrowserController::didFailLoadWithError(WebView&, const Error& error) {
    auto self = sharedAs<AdNetBrowserController>();
    refreshBottomToolbar();
    refreshTopToolbar();
    // The error's code is narrowed to int before the lookup.
    const auto message = messageForErrorCode(static_cast<int>(error.code()));
    if (!message) {
        return;
    }
    // One error alert at a time: a page that keeps failing must not bury the Done button
    // under a stack of them. While one shows, later failures add none.
    if (auto shown = errorAlert_.lock(); shown && shown->isVisible()) {
        return;
    }
    // Title, message and Ok are all localized; the alert has no delegate.
    auto alert = std::make_shared<AlertView>(localized("Whoops"), localized(*message),
                                             std::weak_ptr<AlertViewDelegate>(), localized("Ok"));
    // Held weakly: once the alert is gone or hidden, the next failure may show a new one.
    errorAlert_ = alert;
    alert->show();
}

bool AdNetBrowserController::shouldStartNavigation(WebView&, const URLRequest& request,
                                                   const WebViewNavigation& navigation) {
    // Keeps the controller alive while apps are opened and a cleaner is created.
    auto self = sharedAs<AdNetBrowserController>();
    const std::string& text = request.url();
    const std::string scheme = AdNetURLOpener::schemeOf(text);
    // Local files, and script or inline documents passed off as links, never load or leave.
    if (scheme == "file" || scheme == "javascript" || scheme == "data" || scheme.empty()) {
        return false;
    }
    if (scheme == "about") {
        return true;
    }
    if (!AdNetAppLinks::isAppLink(text)) {
        // Any scheme that reaches here and is not an app link is http or https, so it loads only
        // if it parses.
        return URL::parse(text).has_value(); // a web page: it loads here
    }
    const bool web = scheme == "http" || scheme == "https";
    // Another app opens only for the user's own tap on a link that names it (in the top frame
    // or in a frame the user tapped), or for the page the ad's click asked for: never for a
    // redirect, a script, a hidden frame or a page that loads.
    const bool tapped = navigation.tappedLink;
    // For example, an untapped https page the app requested, with no redirect, passes; an untapped
    // "tel:" link is refused even if the app requested it.
    if (!tapped && !(web && navigation.requestedByApp && !navigation.redirect)) {
        AdNetURLOpener::refuseUntapped(text);
        return false;
    }
    // A tapped link goes through openURLForUser; the requested page goes through openURL.
    const auto open = [&](const std::string& link) {
        if (tapped) {
            AdNetURLOpener::openURLForUser(link);
        } else {
            AdNetURLOpener::openURL(link);
        }
    };
    if (!web) {
        // A mail, phone or message link: its application takes it; calls and texts are
        // confirmed first.
        open(text);
        return true;
    }
    const auto url = URL::parse(text);
    // isAppLink returned true for this http or https text only after URL::parse succeeded, so *url
    // is a parsed URL.
    if (!AdNetITunesURLCleaner::isITunesURL(*url)) {
        // The map service or a video page: its application takes it, and it loads here too.
        open(text);
        return true;
    }
    // The newest store link wins: an earlier cleaner still resolving is let go.
    if (cleaner_) {
        // An earlier cleaner is cancelled here, but its callback still checks that it is current
        // before clearing cleaner_.
        cleaner_->cancel();
    }
    auto cleaner = AdNetITunesURLCleaner::create(
        *url, std::static_pointer_cast<AdNetITunesURLCleanerDelegate>(self));
    // Stored only while still resolving; a cleaner already done at creation leaves nothing to
    // cancel later.
    cleaner_ = cleaner->isResolving() ? cleaner : nullptr;
    // The cleaner follows the link's redirects itself; the page does not load here as well,
    // or every redirect of it would be asked about and opened once more.
    return false;
}

void AdNetBrowserController::cleaner(const std::shared_ptr<AdNetITunesURLCleaner>& cleaner,
                                     const URL& url) {
    // The cleaned link is opened even from a cleaner that is no longer current.
    AdNetURLOpener::openURL(url.absoluteString());
    // Only the current cleaner clears cleaner_, so a superseded one cannot drop a newer one.
    if (cleaner_ == cleaner) {
        cleaner_.reset();
    }
}

void AdNetBrowserController::systemAction() {
    // "Launch Safari" and "Email link" are given in the order that actionSheetClickedButtonAtIndex
    // maps to indexes 0 and 1.
    auto sheet = std::make_shared<ActionSheet>(
        "", std::static_pointer_cast<ActionSheetDelegate>(sharedAs<AdNetBrowserController>()),
        localized("Cancel"), "",
        std::vector<std::string>{localized("Launch Safari"), localized("Email link")});
    // The sheet rises from the bottom bar when there is one, else from the root view.
    sheet->showInView(bottomToolbar_ ? std::static_pointer_cast<View>(bottomToolbar_) : view());
}

void AdNetBrowserController::actionSheetClickedButtonAtIndex(ActionSheet&, int buttonIndex) {
    // Any index other than 0 or 1 does nothing.
    if (buttonIndex == 0) {
        openPageOutside();
    } else if (buttonIndex == 1) {
        mail();
    }
}

void AdNetBrowserController::openPageOutside() {
    if (webView_) {
        // Opens the current request's address, which may differ from the URL first presented.
        AdNetURLOpener::openURL(webView_->request().url());
    }
}

std::string AdNetBrowserController::escapedURIComponent(std::string_view text) {
    return URLEscaping::percentEscaped(text, URLEscaping::kURIComponentMarks);
}

void AdNetBrowserController::mail() {
    if (!webView_) {
        return;
    }
    // The local copy keeps the web view alive while the title script can turn the run loop and
    // webView_ may be released.
    auto keep = webView_;
    const std::string title = keep->stringByEvaluatingJavaScriptFromString("document.title");
    const std::string link = keep->request().url();
    // Each part is one component: an "&" in the title or the link adds no field.
    AdNetURLOpener::openURL("mailto:?subject=" + escapedURIComponent(title) +
                            "&body=" + escapedURIComponent(link));
}

// Returns the screen to the app.
void AdNetBrowserController::dismissModal() {
    relinquishScreen();
}

void AdNetBrowserController::closeLandingPage() {
    if (webView_) {
        webView_->close();
    }
    // Cancels any store link still being resolved and drops it.
    if (cleaner_) {
        cleaner_->cancel();
        cleaner_.reset();
    }
    if (auto alert = errorAlert_.lock(); alert && alert->isVisible()) {
        // The alert is dismissed as if button 0 were pressed, without animation, then forgotten so
        // a later failure could show a new one.
        alert->dismissWithClickedButtonIndex(0, false);
    }
    errorAlert_.reset();
}

} // namespace zindle
