#pragma once
// AdNetController: conducts one banner. It requests the banner's first ad at once, shows each
// ad that loads in a view suited to it, swaps in fresh ads with a 0.7 s flip (at most one
// fresh request per 30 seconds, never while a picture banner shows), tells the app about the
// first ad only, passes taps on an ad to the ad for click reporting, and carries out the
// action the click answer names.
//
// The banner view (AdNetViewInternal) owns its controller; the controller refers back to the
// banner and to the app's delegate weakly, and owns its current and loading ads. The ad view
// on screen is the banner's subview tagged 1; during a swap the outgoing view is tagged 0.

#include "adclient/actions/AdNetITunesURLCleanerDelegate.h"
#include "adclient/core/AdNetAdDelegate.h"
#include "adclient/core/AdNetDelegate.h"
#include "adclient/render/AdNetClickHandler.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <any>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace zindle {

class Timer;

class AdNetAd;
class AdNetBrowserController;
class AdNetCanvasController;
class AdNetITunesURLCleaner;
class AdNetModalViewController;
class AdNetSearchViewController;
class AdNetSingleAdView;
class AdNetView;
class View;

class AdNetController : public AdNetAdDelegate,
                        public AdNetClickHandler,
                        public AdNetITunesURLCleanerDelegate,
                        public std::enable_shared_from_this<AdNetController> {
public:
    // Fresh requests closer together than this are throttled.
    static constexpr double kFreshAdInterval = 30;
    static constexpr double kNewAdAnimationDuration = 0.7;
    // Seconds from showing the first ad with a web action to warming up the web engine.
    static constexpr double kWebWarmUpDelay = 0.25;
    static constexpr const char* kNewAdAnimationID = "newAdNetAd";
    // Tags of the banner's ad views.
    static constexpr int kCurrentAdViewTag = 1;
    static constexpr int kOutgoingAdViewTag = 0;

    AdNetController() = default;
    ~AdNetController() override;
    AdNetController(const AdNetController&) = delete;
    AdNetController& operator=(const AdNetController&) = delete;

    std::shared_ptr<AdNetView> view() const { return view_.lock(); }
    void setView(std::weak_ptr<AdNetView> view) { view_ = std::move(view); }
    std::shared_ptr<AdNetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AdNetDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<AdNetAd>& currentlyDisplayedAd() const { return currentlyDisplayedAd_; }
    const std::shared_ptr<AdNetAd>& loadingAd() const { return loadingAd_; }
    // When the last fresh request was accepted (clock seconds), if one was.
    std::optional<double> lastRequestForFreshAd() const { return lastRequestForFreshAd_; }
    // Store link cleaners still resolving a click's link.
    size_t activeCleanerCount() const { return cleaners_.size(); }
    // The embedded browser and the canvas panel a click opened, while their screens last.
    const std::shared_ptr<AdNetBrowserController>& browserController() const {
        return browserController_;
    }
    const std::shared_ptr<AdNetCanvasController>& canvasController() const {
        return canvasController_;
    }
    // The search screen a search ad opened, while it lasts.
    const std::shared_ptr<AdNetSearchViewController>& searchController() const {
        return searchController_;
    }

    void startFirstAdRequest();
    void requestFreshAd();
    // A new banner ad, its request under way.
    std::shared_ptr<AdNetAd> createAdWithInitiatedAdRequest();
    // A new view showing the ad, with this controller as its click handler.
    std::shared_ptr<AdNetSingleAdView> createSingleAdViewWithAd(const std::shared_ptr<AdNetAd>& ad);
    // The ad view on screen (the banner's subview tagged 1), if any.
    std::shared_ptr<View> currentAdView() const;

    // AdNetAdDelegate.
    Size adSize() override;
    void adDidLoad(const std::shared_ptr<AdNetAd>& ad) override;
    void adDidFailToLoad(const std::shared_ptr<AdNetAd>& ad) override;
    void clickDidSucceed(const std::shared_ptr<AdNetAd>& ad, const Value& response) override;
    void clickDidFail(const std::shared_ptr<AdNetAd>& ad) override;
    // A search ad was tapped: a new search screen takes the screen over from the banner.
    bool displaySearchWithAd(const std::shared_ptr<AdNetAd>& ad,
                             const std::optional<std::string>& placeholderText,
                             const std::optional<std::string>& webpageURL) override;

    // AdNetClickHandler.
    void click(const std::shared_ptr<AdNetSingleAdView>& view) override;
    void click(const std::shared_ptr<AdNetSingleAdView>& view, const Value& data) override;

    // AdNetITunesURLCleanerDelegate: opens the store link and lets the cleaner go.
    void cleaner(const std::shared_ptr<AdNetITunesURLCleaner>& cleaner, const URL& url) override;

    // Undoes the click animation of the view on screen if it still shows this ad.
    void restoreAdAfterClickAnimationIfPossibleForAd(const std::shared_ptr<AdNetAd>& ad);

    // Landing screens of a click: the embedded browser, the canvas panel. Each replaces the
    // previous screen of its kind.
    void launchWebClick(const URL& url);
    void displayEmbeddedBrowserWithURL(const URL& url);
    void displayCanvasWithURL(const URL& url, const std::shared_ptr<AdNetAd>& ad);
    // Whether a click answer's URL can be shown on a landing screen: an http or https address
    // with a host.
    static bool isLandingPageURL(const std::optional<URL>& url);

    // End of the swap's flip: the outgoing view (the context) leaves the banner.
    void newAdAnimationDidStopWithAnimationID(const std::string& animationID, bool finished,
                                              const std::any& context);

private:
    // A new banner ad reporting to this controller, its request not yet started.
    std::shared_ptr<AdNetAd> createAd();
    void swapInFreshAd();
    // The first shown ad whose tap opens a web page (url, canvas, search) has the web engine
    // started and a web process kept warm, kWebWarmUpDelay after it is shown.
    void warmUpWebEngineFor(const std::shared_ptr<AdNetAd>& ad);
    void startCleaner(const URL& url);
    // Drops an ad the controller no longer wants: it reports to nobody any more.
    static void detach(const std::shared_ptr<AdNetAd>& ad);
    static void openWithSystem(const std::optional<URL>& url);
    // True when a click's action started a new landing screen (after differs from before and
    // holds the screen).
    static bool tookOverScreen(const std::shared_ptr<AdNetModalViewController>& before,
                               const std::shared_ptr<AdNetModalViewController>& after);
    // The controller in the slot is let go once its screen has closed.
    template <class T>
    void letGoWhenClosed(const std::shared_ptr<T>& controller,
                         std::shared_ptr<T> AdNetController::*slot);

    std::weak_ptr<AdNetView> view_;
    std::weak_ptr<AdNetDelegate> delegate_;
    std::shared_ptr<AdNetAd> currentlyDisplayedAd_;
    std::shared_ptr<AdNetAd> loadingAd_;
    std::optional<double> lastRequestForFreshAd_;
    std::set<std::shared_ptr<AdNetITunesURLCleaner>> cleaners_;
    std::shared_ptr<AdNetCanvasController> canvasController_;
    std::shared_ptr<AdNetBrowserController> browserController_;
    std::shared_ptr<AdNetSearchViewController> searchController_;
    bool warmUpAsked_ = false;
    std::shared_ptr<Timer> warmUpTimer_;
};

} // namespace zindle
