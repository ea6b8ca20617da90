#include "adclient/actions/AdNetController.h"

#include "adclient/actions/AdNetClickToCallAlert.h"
#include "adclient/actions/AdNetClickToContactsAlert.h"
#include "adclient/actions/AdNetITunesURLCleaner.h"
#include "adclient/actions/AdNetModalViewController.h"
#include "adclient/actions/AdNetSearchAdView.h"
#include "adclient/actions/AdNetSearchViewController.h"
#include "adclient/actions/AdNetURLOpener.h"
#include "adclient/actions/AdNetView.h"
#include "adclient/core/AdNetAd.h"
#include "adclient/render/AdNetFlexAd.h"
#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetOldSchoolSingleAdView.h"
#include "adclient/render/AdNetSingleAdView.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"

#include "platform/foundation/Timer.h"

#if ZINDLE_HAS_WEB_VIEW
#include "adclient/actions/AdNetBrowserController.h"
#include "adclient/actions/AdNetCanvasController.h"
#include "platform/web/WebView.h"
#endif

namespace zindle {

AdNetController::~AdNetController() {
    detach(currentlyDisplayedAd_);
    detach(loadingAd_);
}

void AdNetController::detach(const std::shared_ptr<AdNetAd>& ad) {
    if (ad) {
        ad->setDelegate({});
    }
}

void AdNetController::startFirstAdRequest() {
    // The ad is in place before its request starts: a failure raised inside request() must
    // find it as the current ad, or the app would never hear of it.
    auto self = shared_from_this();
    currentlyDisplayedAd_ = createAd();
    auto ad = currentlyDisplayedAd_;
    ad->request();
}

std::shared_ptr<AdNetAd> AdNetController::createAd() {
    auto ad = AdNetAd::create(0);
    ad->setFlexAdMaker(AdNetFlexAd::maker());
    ad->setDelegate(delegate_);
    ad->setAdDelegate(weak_from_this());
    return ad;
}

std::shared_ptr<AdNetAd> AdNetController::createAdWithInitiatedAdRequest() {
    auto ad = createAd();
    ad->request();
    return ad;
}

void AdNetController::requestFreshAd() {
    const double now = Clock::now();
    // An age of exactly 30 seconds passes.
    if (lastRequestForFreshAd_ && now - *lastRequestForFreshAd_ < kFreshAdInterval) {
        return;
    }
    lastRequestForFreshAd_ = now;
    // A picture banner stays for good; the stamp above has moved all the same.
    if (currentlyDisplayedAd_ && currentlyDisplayedAd_->medium() == AdNetAd::PictureBanner) {
        return;
    }
    // A loading ad that has not finished is dropped; whatever it reports later is ignored.
    auto self = shared_from_this();
    detach(loadingAd_);
    loadingAd_ = createAd();
    auto ad = loadingAd_;
    ad->request();
}

Size AdNetController::adSize() {
    if (auto banner = view_.lock()) {
        return banner->bounds().size;
    }
    return Size{AdNetView::kBannerWidth, AdNetView::kBannerHeight};
}

std::shared_ptr<View> AdNetController::currentAdView() const {
    // Only the banner's own subviews count: a flex ad's inner views may carry tags too.
    if (auto banner = view_.lock()) {
        for (const auto& subview : banner->subviews()) {
            if (subview->tag() == kCurrentAdViewTag) {
                return subview;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<AdNetSingleAdView>
AdNetController::createSingleAdViewWithAd(const std::shared_ptr<AdNetAd>& ad) {
    auto banner = view_.lock();
    const Rect frame =
        banner ? banner->bounds() : Rect(0, 0, AdNetView::kBannerWidth, AdNetView::kBannerHeight);
    std::shared_ptr<AdNetSingleAdView> adView;
    // A flex ad shows its own root view, a search ad its search banner.
    if (auto flexAd = std::dynamic_pointer_cast<AdNetFlexAd>(ad ? ad->flexAd() : nullptr)) {
        adView = flexAd->containerView();
    } else if (ad && ad->medium() == AdNetAd::SearchAd) {
        adView = std::make_shared<AdNetSearchAdView>(frame);
    }
    if (!adView) {
        adView = std::make_shared<AdNetOldSchoolSingleAdView>(frame);
    }
    adView->setAd(ad);
    adView->setController(weak_from_this());
    return adView;
}

void AdNetController::adDidLoad(const std::shared_ptr<AdNetAd>& ad) {
    if (!ad) {
        return;
    }
    if (ad == currentlyDisplayedAd_) {
        // The app may let go of the banner, and so of this controller, inside its callback.
        auto self = shared_from_this();
        auto banner = view_.lock();
        if (auto delegate = delegate_.lock()) {
            delegate->didReceiveAd(banner);
        }
        if (banner) {
            auto adView = createSingleAdViewWithAd(ad);
            adView->setTag(kCurrentAdViewTag);
            banner->addSubview(adView);
        }
        warmUpWebEngineFor(ad);
    } else if (ad == loadingAd_) {
        swapInFreshAd();
    }
}

void AdNetController::swapInFreshAd() {
    if (auto banner = view_.lock()) {
        auto oldView = currentAdView();
        auto newView = createSingleAdViewWithAd(loadingAd_);
        newView->setTag(kCurrentAdViewTag);
        if (oldView) {
            oldView->setTag(kOutgoingAdViewTag);
        }
        // The animation holds the outgoing view until its end.
        View::beginAnimations(kNewAdAnimationID, std::any(oldView));
        View::setAnimationDuration(kNewAdAnimationDuration);
        View::setAnimationTransition(AnimationTransition::FlipFromRight, banner, true);
        View::setAnimationDelegate(weak_from_this(),
                                   &AdNetController::newAdAnimationDidStopWithAnimationID);
        banner->addSubview(newView);
        if (oldView) {
            oldView->removeFromSuperview();
        }
        View::commitAnimations();
    }
    warmUpWebEngineFor(loadingAd_);
    // Fresh ads come in silently: the app hears of the first ad only.
    detach(currentlyDisplayedAd_);
    currentlyDisplayedAd_ = std::move(loadingAd_);
    loadingAd_.reset();
}

void AdNetController::warmUpWebEngineFor(const std::shared_ptr<AdNetAd>& ad) {
#if ZINDLE_HAS_WEB_VIEW
    const std::string action = ad && ad->action() ? *ad->action() : std::string();
    if (warmUpAsked_ || (action != "url" && action != "canvas" && action != "search")) {
        return;
    }
    // A tap on this ad would open a page: have the engine and a web process ready by then,
    // but only after the ad has had its turns to be drawn.
    warmUpAsked_ = true;
    warmUpTimer_ = Timer::scheduled(kWebWarmUpDelay, false, [](Timer&) { WebView::prewarm(); });
#endif
}

void AdNetController::newAdAnimationDidStopWithAnimationID(const std::string&, bool,
                                                           const std::any& context) {
    if (const auto* oldView = std::any_cast<std::shared_ptr<View>>(&context); oldView && *oldView) {
        (*oldView)->removeFromSuperview();
    }
}

void AdNetController::adDidFailToLoad(const std::shared_ptr<AdNetAd>& ad) {
    if (!ad) {
        return;
    }
    if (ad == currentlyDisplayedAd_) {
        auto self = shared_from_this();
        if (auto delegate = delegate_.lock()) {
            delegate->didFailToReceiveAd(view_.lock());
        }
        // The app may have asked for a fresh ad inside its callback; only this ad goes.
        if (ad == currentlyDisplayedAd_) {
            detach(currentlyDisplayedAd_);
            currentlyDisplayedAd_.reset();
        }
    } else if (ad == loadingAd_) {
        // Silent: the current ad stays on screen.
        detach(loadingAd_);
        loadingAd_.reset();
    }
}

void AdNetController::click(const std::shared_ptr<AdNetSingleAdView>& view) {
    if (!view) {
        return;
    }
    if (auto ad = view->ad()) {
        ad->click();
    }
    view->animateForClick();
}

void AdNetController::click(const std::shared_ptr<AdNetSingleAdView>& view, const Value& data) {
    if (!view) {
        return;
    }
    if (auto ad = view->ad()) {
        ad->click(data);
    }
    view->animateForClick();
}

void AdNetController::restoreAdAfterClickAnimationIfPossibleForAd(
    const std::shared_ptr<AdNetAd>& ad) {
    // A view swapped out meanwhile is no longer the banner's current one and stays as it is.
    auto adView = std::dynamic_pointer_cast<AdNetSingleAdView>(currentAdView());
    if (adView && ad && adView->ad() == ad) {
        adView->restoreAdAfterClickAnimation();
    }
}

void AdNetController::clickDidFail(const std::shared_ptr<AdNetAd>& ad) {
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // A search screen waiting for this click's answer goes; without one nothing happens.
    if (searchController_) {
        searchController_->relinquishScreen();
    }
}

void AdNetController::clickDidSucceed(const std::shared_ptr<AdNetAd>& ad, const Value& response) {
    auto self = shared_from_this();
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // A search sent from the search screen: the screen stays only if the action puts a new
    // landing screen over it; every other outcome gives the screen back below.
    const auto search = searchController_;
    const bool searchWaits = search && search->searchSent() && search->originalAd() == ad;
    const auto browserBefore = browserController_;
    const auto canvasBefore = canvasController_;

    // Only text makes a URL; any other value is a broken answer. Text that is no URL, or
    // no "redirect_url" at all, leaves the click without a URL.
    std::optional<URL> url;
    if (const Value redirect = response["redirect_url"]; !redirect.isNone()) {
        if (!redirect.isString()) {
            clickDidFail(ad);
            return;
        }
        url = URL::parse(redirect.string());
    }

    const std::string action = ad && ad->action() ? *ad->action() : std::string();
    if (action == "app" || action == "itunes" ||
        (url && AdNetITunesURLCleaner::isITunesURL(*url))) {
        if (url) {
            startCleaner(*url);
        }
    } else if (action == "url" || action == "canvas") {
        // A landing screen needs a page to show: without one the click has failed.
        if (!isLandingPageURL(url)) {
            clickDidFail(ad);
            return;
        }
        if (action == "url") {
            launchWebClick(*url);
        } else {
            displayCanvasWithURL(*url, ad);
        }
    } else if (action == "search") {
        // A search's results: a web page in the browser, which replaces the search screen.
        if (isLandingPageURL(url)) {
            launchWebClick(*url);
        } else {
            openWithSystem(url);
        }
    } else if (action == "call" || action == "contact") {
        // Only text names an acquisition URL. The alerts look after themselves until their
        // work is done.
        const Value acquisitionValue = response["acquisition_url"];
        const auto acquisition = acquisitionValue.isString()
                                     ? std::optional<std::string>(acquisitionValue.str())
                                     : std::nullopt;
        if (action == "call") {
            if (auto alert = AdNetClickToCallAlert::initWithPhoneNumber(url, acquisition)) {
                alert->showOrCall();
            }
        } else if (auto alert = AdNetClickToContactsAlert::initWithContact(response["contact"],
                                                                           acquisition)) {
            alert->show();
        }
    } else {
        openWithSystem(url);
    }

    bool replaced = false;
#if ZINDLE_HAS_WEB_VIEW
    replaced = tookOverScreen(browserBefore, browserController_) ||
               tookOverScreen(canvasBefore, canvasController_);
#endif
    if (searchWaits && !replaced) {
        search->relinquishScreen();
    }
}

bool AdNetController::tookOverScreen(const std::shared_ptr<AdNetModalViewController>& before,
                                     const std::shared_ptr<AdNetModalViewController>& after) {
    return after && after != before && after->modalWindow();
}

void AdNetController::startCleaner(const URL& url) {
    auto cleaner = AdNetITunesURLCleaner::create(url, weak_from_this());
    // A link already on the store opens at once and never reports: nothing to hold.
    if (cleaner->isResolving()) {
        cleaners_.insert(std::move(cleaner));
    }
}

void AdNetController::cleaner(const std::shared_ptr<AdNetITunesURLCleaner>& cleaner,
                              const URL& url) {
    AdNetURLOpener::openURL(url.absoluteString());
    cleaners_.erase(cleaner);
}

bool AdNetController::isLandingPageURL(const std::optional<URL>& url) {
    if (!url || url->host().empty()) {
        return false;
    }
    const std::string scheme = AdNetURLOpener::schemeOf(url->absoluteString());
    return scheme == "http" || scheme == "https";
}

void AdNetController::launchWebClick(const URL& url) {
    displayEmbeddedBrowserWithURL(url);
}

void AdNetController::displayEmbeddedBrowserWithURL(const URL& url) {
#if ZINDLE_HAS_WEB_VIEW
    if (!WebView::isEngineInstalled()) {
        // The web engine cannot be loaded here: the system shows the page.
        openWithSystem(url);
        return;
    }
    // The previous browser is let go only once the new one has taken its place on screen.
    auto previous = std::move(browserController_);
    browserController_ = std::make_shared<AdNetBrowserController>();
    letGoWhenClosed(browserController_, &AdNetController::browserController_);
    browserController_->presentBrowserFromView(view_.lock(), url, delegate_);
#else
    // Built without the web engine: the system shows the page.
    openWithSystem(url);
#endif
}

void AdNetController::displayCanvasWithURL(const URL& url, const std::shared_ptr<AdNetAd>& ad) {
#if ZINDLE_HAS_WEB_VIEW
    if (!WebView::isEngineInstalled()) {
        openWithSystem(url);
        return;
    }
    auto previous = std::move(canvasController_);
    canvasController_ = std::make_shared<AdNetCanvasController>();
    letGoWhenClosed(canvasController_, &AdNetController::canvasController_);
    const std::string title = ad && ad->userString() ? *ad->userString() : std::string();
    canvasController_->presentCanvasFromView(view_.lock(), url, title, delegate_);
#else
    openWithSystem(url);
#endif
}

bool AdNetController::displaySearchWithAd(const std::shared_ptr<AdNetAd>& ad,
                                          const std::optional<std::string>& placeholderText,
                                          const std::optional<std::string>& webpageURL) {
    auto self = shared_from_this();
    auto banner = view_.lock();
    auto previous = std::move(searchController_);
    searchController_ = std::make_shared<AdNetSearchViewController>();
    letGoWhenClosed(searchController_, &AdNetController::searchController_);
    searchController_->setSearchBarHeight(banner ? banner->bounds().height()
                                                 : AdNetView::kBannerHeight);
    searchController_->setTileImage(ad ? ad->userImage() : nullptr);
    searchController_->setPlaceholderText(placeholderText);
    searchController_->setWebpageURL(webpageURL);
    searchController_->presentFromView(banner, ad, delegate_);
    return true;
}

template <class T>
void AdNetController::letGoWhenClosed(const std::shared_ptr<T>& controller,
                                      std::shared_ptr<T> AdNetController::*slot) {
    // A landing screen's controller goes with its screen: nothing of it outlives the close.
    const std::weak_ptr<AdNetController> weak = weak_from_this();
    const T* const screen = controller.get();
    controller->setScreenEndedHandler([weak, slot, screen] {
        if (auto self = weak.lock(); self && ((*self).*slot).get() == screen) {
            ((*self).*slot).reset();
        }
    });
}

void AdNetController::openWithSystem(const std::optional<URL>& url) {
    // The ad's own click is the user's doing: a call is still confirmed before it is placed.
    if (url) {
        AdNetURLOpener::openURLForUser(url->absoluteString());
    }
}

} // namespace zindle
