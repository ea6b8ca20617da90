/*
 * Runs a landing page's takeover of the screen as a chain of animation-end handlers.
 * commandeerScreenFromAdView picks a transition and builds a fresh window; the banner transition's
 * end fades that window in, and the fade-in's end records the controller as the one on screen.
 * relinquishScreen runs the chain backwards: fade-out, key window handed back, banner transition
 * reversed, then tearDown and the screen-ended handler. replacing_ and owesDismissal_ pass the
 * app's willPresent/didDismiss pair from a replaced takeover to its successor, so the app hears
 * one pair. Each handler may also be called directly to skip its animation.
 */
#include "adclient/actions/AdNetModalViewController.h"

#include "platform/graphics/ContextStack.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace zindle {

namespace {

// Class-wide: the takeover whose page is on screen (not owned).
std::weak_ptr<AdNetModalViewController>& onScreen() {
    // A function-local static: one weak record shared by every controller, which never keeps a
    // closed controller alive.
    static std::weak_ptr<AdNetModalViewController> controller;
    return controller;
}

// The banner's frame in the coordinates of another view (its window, the picture's host).
Rect bannerFrameIn(const std::shared_ptr<View>& banner, const View* target) {
    // Without a superview the frame comes back unconverted, in the banner's own coordinates.
    if (auto super = banner->superview()) {
        return super->convertRectToView(banner->frame(), target);
    }
    return banner->frame();
}

} // namespace

// tearDown hides the window and returns the key window if this one was key; any dismissal still
// owed is then told.
AdNetModalViewController::~AdNetModalViewController() {
    tearDown();
    tellHostDismissed();
}

std::shared_ptr<AdNetModalViewController> AdNetModalViewController::onScreenModalViewController() {
    return onScreen().lock();
}

double AdNetModalViewController::slideDuration(float y) {
    // Worked numbers: y = 240 gives 240 / 480 x 0.8 = 0.4 s, y = 0 gives 0 s, y = 480 gives 0.8 s.
    return static_cast<double>(static_cast<float>(static_cast<double>(y) / 480.0 * 0.8));
}

bool AdNetModalViewController::isKeyWindow() const {
    // Checking modalWindow_ first keeps a missing window from matching an app that has no key
    // window.
    return modalWindow_ && Application::shared()->keyWindow() == modalWindow_;
}

void AdNetModalViewController::setDidStop(DidStop handler) {
    // Every caller sets this between beginAnimations and commitAnimations, naming the member to
    // run when that block stops.
    View::setAnimationDelegate(
        std::weak_ptr<AdNetModalViewController>(sharedAs<AdNetModalViewController>()), handler);
}

void AdNetModalViewController::commandeerScreenFromAdView(const std::shared_ptr<View>& adView,
                                                          int32_t animation,
                                                          std::weak_ptr<AdNetDelegate> delegate) {
    // Nothing is on screen yet, so no notification, no window and no screen-ended handler follow.
    if (!adView) {
        // No banner to take the screen from: the page never shows.
        closeLandingPage();
        return;
    }
    // Kept alive until this event has been handled, whatever the app does in its callback.
    auto self = sharedAs<AdNetModalViewController>();
    auto app = Application::shared();
    adView_ = adView;
    delegate_ = std::move(delegate);
    closing_ = false;

    // A takeover that replaces another inherits its window to go back to and does not tell
    // the app a second time.
    auto replaced = onScreenModalViewController();
    // The same controller taking over again counts as a fresh takeover, not a replacement.
    if (replaced == self) {
        replaced.reset();
    }
    if (replaced) {
        previousKeyWindow_ = replaced->previousKeyWindow();
        replacing_ = replaced;
    } else {
        previousKeyWindow_ = app->keyWindow();
        owesDismissal_ = true;
        if (auto host = delegate_.lock()) {
            host->willPresentFullScreenModal();
        }
    }

    // A window left from an earlier takeover by this controller is hidden before the new one
    // replaces it.
    if (modalWindow_) {
        modalWindow_->setHidden(true);
    }
    modalWindow_ = std::make_shared<Window>(Screen::mainScreen()->bounds());
    auto root = view();
    root->removeFromSuperview();
    modalWindow_->addSubview(root);
    // Content is built before any transition, so it is ready when the window fades in.
    loadViewWithBounds(root->bounds());

    // Worked case: MoveAdToTop (2) with a key window holding two subviews becomes None (0); a
    // replacement always gets None.
    int32_t chosen = animation;
    if (replaced) {
        chosen = AdNetModalTransitionNone;
    } else if (animation == AdNetModalTransitionMoveAdToTop) {
        auto key = app->keyWindow();
        if (!key || key->subviews().size() != 1) {
            chosen = AdNetModalTransitionNone;
        }
    }
    auto bannerWindow = adView_->window();
    if (!bannerWindow) {
        // A banner off screen has no place to start from.
        chosen = AdNetModalTransitionNone;
    }
    transitionAnimation_ = chosen;

    // The rectangle starts on the banner in window coordinates and grows to the application frame;
    // its end handler starts the fade-in.
    if (chosen == AdNetModalTransitionExpandBackground) {
        background_ = std::make_shared<View>(bannerFrameIn(adView_, bannerWindow.get()));
        background_->setBackgroundColor(Color::white(0.2f, 0.9f));
        bannerWindow->addSubview(background_);
        View::beginAnimations(kBackgroundExpandID);
        View::setAnimationDuration(kBackgroundDuration);
        setDidStop(&AdNetModalViewController::adStartAnimationDidStopWithAnimationID);
        background_->setFrame(Screen::mainScreen()->applicationFrame());
        View::commitAnimations();
    } else if (chosen == AdNetModalTransitionMoveAdToTop) {
        startMoveAdToTop(bannerWindow);
    } else {
        // No banner transition: the fade-in starts at once.
        adStartAnimationDidStopWithAnimationID(kFadeInID, true, {});
    }
}

void AdNetModalViewController::startMoveAdToTop(const std::shared_ptr<Window>& bannerWindow) {
    auto app = Application::shared();
    const Rect statusBar = app->statusBarFrame();
    const bool barShows = !app->isStatusBarHidden();
    // Both sizes are zero while the bar is hidden, so the later offset is zero too.
    const float barHeight = barShows ? statusBar.height() : 0;
    const float barWidth = barShows ? statusBar.width() : 0;
    const Rect appFrame = Screen::mainScreen()->applicationFrame();

    // A window holding one full-screen view (turned for landscape) hosts the picture there.
    std::shared_ptr<View> host = bannerWindow;
    if (bannerWindow->subviews().size() == 1) {
        const auto& only = bannerWindow->subviews().front();
        // Worked numbers: a 320x20 bar and a 320x460 view against a 320x460 application frame give
        // 20 + 320 + 320 + 460 + 1 = 1121 > 780, so the view hosts the picture.
        const float sum = barHeight + barWidth + only->bounds().width() + only->bounds().height();
        if (static_cast<double>(sum) + 1.0 >
            static_cast<double>(appFrame.width()) + static_cast<double>(appFrame.height())) {
            host = only;
        }
    }

    // The banner is drawn into an image of its own size; with no current context the image is
    // taken undrawn.
    ImageContext::begin(adView_->bounds().size);
    if (auto context = ContextStack::current()) {
        adView_->renderInContext(*context);
    }
    auto picture = ImageContext::currentImage();
    ImageContext::end();
    screenshotOfAd_ = std::make_shared<ImageView>(picture);
    screenshotOfAd_->setFrame(bannerFrameIn(adView_, host.get()));
    host->addSubview(screenshotOfAd_);
    // Hidden so only the picture moves; tearDown shows the banner again.
    adView_->setHidden(true);

    // The bar's short side is taken whatever its orientation: a 320x20 bar gives 20.
    const float top = (host == bannerWindow && barShows) ? std::min(barHeight, barWidth) : 0;
    const Rect target(0, top, bannerWindow->bounds().width(), adView_->bounds().height());
    const Rect current = screenshotOfAd_->frame();
    // A picture already at the top needs no slide; the fade-in starts straight away.
    if (current == target) {
        adStartAnimationDidStopWithAnimationID(kFadeInID, true, {});
        return;
    }
    View::beginAnimations(kAdMoveToTopID, std::any(adView_));
    View::setAnimationBeginsFromCurrentState(true);
    // The slide's length follows the picture's start height: y = 120 gives 0.2 s.
    View::setAnimationDuration(slideDuration(current.y()));
    View::setAnimationCurve(AnimationCurve::EaseIn);
    setDidStop(&AdNetModalViewController::adStartAnimationDidStopWithAnimationID);
    screenshotOfAd_->setFrame(target);
    View::commitAnimations();
}

void AdNetModalViewController::adStartAnimationDidStopWithAnimationID(const std::string&, bool,
                                                                      const std::any&) {
    // The takeover may have been torn down while the banner transition ran.
    if (!modalWindow_) {
        return;
    }
    // The window becomes key while transparent, then fades to opaque.
    modalWindow_->setAlpha(0);
    modalWindow_->makeKeyAndVisible();
    View::beginAnimations(kFadeInID);
    View::setAnimationDuration(kFadeDuration);
    setDidStop(&AdNetModalViewController::fadeInDidStop);
    modalWindow_->setAlpha(1);
    View::commitAnimations();
}

void AdNetModalViewController::fadeInDidStop(const std::string&, bool, const std::any&) {
    auto self = sharedAs<AdNetModalViewController>();
    if (!modalWindow_) {
        return;
    }
    // The page this one replaces is no longer key: it goes at once, without telling the app;
    // the app hears of the dismissal when this page closes.
    replacing_.reset();
    if (auto replaced = onScreenModalViewController(); replaced && replaced != self) {
        takeDismissalFrom(*replaced);
        replaced->relinquishScreen();
    }
    // Only from here does onScreenModalViewController return this controller; a takeover started
    // earlier sees the older page.
    onScreen() = self;
    landingPageDidAppear();
}

void AdNetModalViewController::takeDismissalFrom(AdNetModalViewController& other) {
    // The flag moves rather than copies, so at most one of the two owes the app; a page owing
    // nothing changes nothing.
    if (other.owesDismissal_) {
        other.owesDismissal_ = false;
        owesDismissal_ = true;
    }
}

void AdNetModalViewController::tellHostDismissed() {
    if (!owesDismissal_) {
        return;
    }
    // Cleared before the call, so a repeat from inside the app's callback does nothing.
    owesDismissal_ = false;
    if (auto host = delegate_.lock()) {
        host->didDismissFullScreenModal();
    }
}

void AdNetModalViewController::relinquishScreen() {
    auto self = sharedAs<AdNetModalViewController>();
    // closing_ is set on the fade-out path below, so a second close during the fade-out stops
    // here.
    if (!modalWindow_ || closing_) {
        // Nothing on screen, or already on its way off.
        return;
    }
    // The page goes first: nothing it does from now on reaches the app.
    closeLandingPage();
    // Closed before it took over from the page it replaces: that page goes too, and this one
    // owes the app its dismissal.
    if (auto replaced = replacing_.lock()) {
        replacing_.reset();
        takeDismissalFrom(*replaced);
        replaced->relinquishScreen();
    }
    // Key path: the app hears of the dismissal as the fade-out begins, and the background shrinks
    // to the root view's frame.
    if (isKeyWindow()) {
        closing_ = true;
        tellHostDismissed();
        View::beginAnimations(kFadeOutID);
        View::setAnimationDuration(kFadeDuration);
        setDidStop(&AdNetModalViewController::fadeOutDidStop);
        modalWindow_->setAlpha(0);
        View::commitAnimations();
        if (background_) {
            background_->setFrame(view()->frame());
        }
        return;
    }
    // Not key (opening or superseded): no animation; the finishing handler tears down and runs the
    // screen-ended handler directly.
    if (auto root = viewIfLoaded()) {
        root->removeFromSuperview();
    }
    adFinishAnimationDidStopWithAnimationID({}, true, {});
    landingPageDidDisappear();
    // Closed during its opening: every willPresentFullScreenModal gets its dismissal.
    tellHostDismissed();
}

// Takes the page off, returns the key window, then reverses the banner transition, whose end
// finishes the takeover.
void AdNetModalViewController::fadeOutDidStop(const std::string&, bool, const std::any&) {
    auto self = sharedAs<AdNetModalViewController>();
    if (auto root = viewIfLoaded()) {
        root->removeFromSuperview();
    }
    landingPageDidDisappear();
    if (previousKeyWindow_) {
        previousKeyWindow_->makeKeyAndVisible();
    }
    if (background_ && adView_) {
        auto bannerWindow = adView_->window();
        View::beginAnimations(kBackgroundShrinkID);
        View::setAnimationDuration(kBackgroundDuration);
        setDidStop(&AdNetModalViewController::adFinishAnimationDidStopWithAnimationID);
        background_->setFrame(bannerFrameIn(adView_, bannerWindow.get()));
        View::commitAnimations();
    } else if (screenshotOfAd_ && adView_) {
        auto host = screenshotOfAd_->superview();
        const Rect target = bannerFrameIn(adView_, host.get());
        View::beginAnimations(kAdMoveToTopID);
        View::setAnimationDuration(slideDuration(target.y()));
        View::setAnimationCurve(AnimationCurve::EaseOut);
        setDidStop(&AdNetModalViewController::adFinishAnimationDidStopWithAnimationID);
        screenshotOfAd_->setFrame(target);
        View::commitAnimations();
    } else {
        adFinishAnimationDidStopWithAnimationID(kFadeOutID, true, {});
    }
}

void AdNetModalViewController::adFinishAnimationDidStopWithAnimationID(const std::string&, bool,
                                                                       const std::any&) {
    // The owner may let go of this controller in the handler below.
    auto self = sharedAs<AdNetModalViewController>();
    closeLandingPage();
    tearDown();
    // A newer page's record is left alone; only this controller's own record is cleared.
    if (onScreen().lock().get() == this) {
        onScreen().reset();
    }
    // The handler is copied first, so it survives even if the owner clears it or drops the
    // controller inside the call.
    if (auto ended = screenEnded_) {
        ended();
    }
}

void AdNetModalViewController::tearDown() {
    if (background_) {
        background_->removeFromSuperview();
        background_.reset();
    }
    if (screenshotOfAd_) {
        screenshotOfAd_->removeFromSuperview();
        screenshotOfAd_.reset();
    }
    if (adView_) {
        adView_->setHidden(false);
        adView_.reset();
    }
    if (modalWindow_) {
        // Read before hiding, since hiding may change which window is key.
        const bool wasKey = Application::shared()->keyWindow() == modalWindow_;
        modalWindow_->setHidden(true);
        modalWindow_.reset();
        // A controller dropped while its page was key hands the screen back.
        if (wasKey && previousKeyWindow_) {
            previousKeyWindow_->makeKeyAndVisible();
        }
    }
    // Dropped whether or not it was handed back, and closing_ reset, so the controller can take
    // over again.
    previousKeyWindow_.reset();
    closing_ = false;
}

} // namespace zindle
