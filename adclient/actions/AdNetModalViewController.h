#pragma once
// AdNetModalViewController: the base of every full-screen landing page a banner click opens
// (the embedded browser, the canvas panel, the search screen). It takes the screen over from
// the banner with a short transition that starts at the banner's place, shows the landing
// page in a window of its own above the app's window, and gives the screen back with the
// reverse transition. The app hears willPresentFullScreenModal() when it loses the screen and
// didDismissFullScreenModal() when it has it back.
//
// Subclasses build their content in loadViewWithBounds() and react to landingPageDidAppear()
// and landingPageDidDisappear(); the window, the key window, the transitions and the tear-down
// are all here. At most one takeover shows at a time: a second one that starts while one
// shows replaces it without a transition and without a second pair of notifications.
//
//   auto browser = std::make_shared<AdNetBrowserController>();
//   browser->presentBrowserFromView(banner, url, appDelegate);   // calls commandeerScreen...
//   ...
//   browser->relinquishScreen();                                  // the done button
//
// Dropping the controller while its page shows takes the page off the screen at once.

#include "adclient/core/AdNetDelegate.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zindle {

class ImageView;
class View;
class Window;

// The transition of a takeover.
enum AdNetModalTransition : int32_t {
    // The landing page's window fades in and out.
    AdNetModalTransitionNone = 0,
    // A dark rectangle grows from the banner to the application frame, then the window fades
    // in; closing runs it backwards.
    AdNetModalTransitionExpandBackground = 1,
    // A picture of the banner slides up to the top of the screen, then the window fades in;
    // closing slides it back down.
    AdNetModalTransitionMoveAdToTop = 2,
};

class AdNetModalViewController : public ViewController {
public:
    static constexpr double kBackgroundDuration = 0.4;
    static constexpr double kFadeDuration = 0.4;
    static constexpr double kDarkenDuration = 0.5;
    static constexpr const char* kBackgroundExpandID = "AdNetModalBackgroundExpand";
    static constexpr const char* kAdMoveToTopID = "AdNetModalAdMoveToTop";
    static constexpr const char* kFadeInID = "LandingPageFadeIn";
    static constexpr const char* kFadeOutID = "LandingPageFadeOut";
    static constexpr const char* kBackgroundShrinkID = "AdNetModalBackgroundShrink";
    static constexpr const char* kDarkenBackgroundID = "DarkenBackground";

    AdNetModalViewController() = default;
    ~AdNetModalViewController() override;
    AdNetModalViewController(const AdNetModalViewController&) = delete;
    AdNetModalViewController& operator=(const AdNetModalViewController&) = delete;

    // The controller whose landing page is on screen, if any.
    static std::shared_ptr<AdNetModalViewController> onScreenModalViewController();

    // Starts a takeover from the banner with the requested transition.
    void commandeerScreenFromAdView(const std::shared_ptr<View>& adView, int32_t animation,
                                    std::weak_ptr<AdNetDelegate> delegate);
    // Ends the takeover: with the closing transitions while the page's window is key, at once
    // (and without telling the app) otherwise.
    void relinquishScreen();
    // True when the application's key window is this controller's window.
    bool isKeyWindow() const;
    std::shared_ptr<Window> previousKeyWindow() const { return previousKeyWindow_; }

    std::shared_ptr<AdNetDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<View> adView() const { return adView_; }
    std::shared_ptr<Window> modalWindow() const { return modalWindow_; }
    int32_t transitionAnimation() const { return transitionAnimation_; }
    std::shared_ptr<View> background() const { return background_; }
    std::shared_ptr<ImageView> screenshotOfAd() const { return screenshotOfAd_; }

    // Subclass hooks: content into the root view (once per takeover, before any transition),
    // the page on screen (its fade-in has ended), the page taken off the screen.
    virtual void loadViewWithBounds(const Rect& bounds) {}
    virtual void landingPageDidAppear() {}
    virtual void landingPageDidDisappear() {}
    // The takeover is ending, for whatever reason (closed by the user, replaced by a newer
    // one, closed by the app, or it could not start): the subclass stops its page at once,
    // before the closing transitions run, so nothing of it runs on or reaches the app. May be
    // called more than once.
    virtual void closeLandingPage() {}

    // Called once a takeover is over and everything of it is off the screen: the owner lets
    // go of the controller, which has nothing left to show.
    void setScreenEndedHandler(std::function<void()> handler) { screenEnded_ = std::move(handler); }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

    // Ends of the animations. Each is also called directly to skip its animation; none looks
    // at its arguments.
    void adStartAnimationDidStopWithAnimationID(const std::string& animationID, bool finished,
                                                const std::any& context);
    void fadeInDidStop(const std::string& animationID, bool finished, const std::any& context);
    void fadeOutDidStop(const std::string& animationID, bool finished, const std::any& context);
    void adFinishAnimationDidStopWithAnimationID(const std::string& animationID, bool finished,
                                                 const std::any& context);

    // The slide's duration for a picture at this height on the screen: (y / 480) x 0.8 s,
    // rounded to single precision.
    static double slideDuration(float y);

private:
    using DidStop = void (AdNetModalViewController::*)(const std::string&, bool, const std::any&);
    void setDidStop(DidStop handler);
    void startMoveAdToTop(const std::shared_ptr<Window>& bannerWindow);
    // Takes everything off the screen and lets go of the takeover's objects.
    void tearDown();
    // The one didDismissFullScreenModal owed for a willPresentFullScreenModal, if still owed.
    void tellHostDismissed();
    void takeDismissalFrom(AdNetModalViewController& other);

    std::weak_ptr<AdNetDelegate> delegate_;
    std::shared_ptr<View> adView_;
    std::shared_ptr<Window> previousKeyWindow_;
    std::shared_ptr<Window> modalWindow_;
    int32_t transitionAnimation_ = AdNetModalTransitionNone;
    std::shared_ptr<View> background_;
    std::shared_ptr<ImageView> screenshotOfAd_;
    // The fade-out has begun: a second close does nothing.
    bool closing_ = false;
    // This takeover told the app willPresentFullScreenModal (or took that over from the page
    // it replaced) and has not yet told it didDismissFullScreenModal: exactly one follows.
    bool owesDismissal_ = false;
    // The page on screen that this one is about to replace (until its fade-in ends).
    std::weak_ptr<AdNetModalViewController> replacing_;
    std::function<void()> screenEnded_;
};

} // namespace zindle
