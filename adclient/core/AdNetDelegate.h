#pragma once
// AdNetDelegate: what the app tells the ad client, and what the ad client tells the app.
// The app implements it and hands it to AdNetView::requestAdWithDelegate(). Only
// publisherId() is required; every other operation is optional: its base version answers
// "not implemented" (AdNetDelegateAnswer::notImplemented()), which is different from an
// override that answers nothing (std::nullopt), and the ad client takes the stated default.
// The ad client keeps only weak references to its delegate.

#include "adclient/core/AdNetDelegateAnswer.h"
#include "platform/device/Location.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Color.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetView;

class AdNetDelegate {
public:
    virtual ~AdNetDelegate() = default;

    // Required. Request parameter "s"; none leaves the request's query empty.
    virtual std::optional<std::string> publisherId() = 0;

    // The banner's first ad has loaded (before its view is put into the banner) or failed.
    // Fresh ads that follow are swapped in silently.
    virtual void didReceiveAd(const std::shared_ptr<AdNetView>& adView) {}
    virtual void didFailToReceiveAd(const std::shared_ptr<AdNetView>& adView) {}

    // Colours of classic ads and flex views.
    virtual AdNetDelegateAnswer<Color> adBackgroundColor() { return notImplemented<Color>(); }
    virtual AdNetDelegateAnswer<Color> primaryTextColor() { return notImplemented<Color>(); }
    virtual AdNetDelegateAnswer<Color> secondaryTextColor() { return notImplemented<Color>(); }
    // True: the click spinner is grey instead of white.
    virtual AdNetDelegateAnswer<bool> useGraySpinner() { return notImplemented<bool>(); }

    // Location: sent only when mayAskForLocation() answers true; location() when implemented,
    // else the ad client's own location service.
    virtual AdNetDelegateAnswer<bool> mayAskForLocation() { return notImplemented<bool>(); }
    virtual AdNetDelegateAnswer<Location> location() { return notImplemented<Location>(); }

    // Test ads ("m=test") and the action a test ad should have.
    virtual AdNetDelegateAnswer<bool> useTestAd() { return notImplemented<bool>(); }
    virtual AdNetDelegateAnswer<std::string> testAdAction() {
        return notImplemented<std::string>();
    }

    // Demographics and search terms, each a request parameter when answered.
    virtual AdNetDelegateAnswer<std::string> postalCode() { return notImplemented<std::string>(); }
    virtual AdNetDelegateAnswer<std::string> areaCode() { return notImplemented<std::string>(); }
    virtual AdNetDelegateAnswer<std::string> gender() { return notImplemented<std::string>(); }
    virtual AdNetDelegateAnswer<Date> dateOfBirth() { return notImplemented<Date>(); }
    virtual AdNetDelegateAnswer<std::string> keywords() { return notImplemented<std::string>(); }
    virtual AdNetDelegateAnswer<std::string> searchString() {
        return notImplemented<std::string>();
    }

    // Bars of the browser and search screens (the platform's bar style number).
    virtual AdNetDelegateAnswer<int> embeddedWebViewBarStyle() { return notImplemented<int>(); }
    virtual AdNetDelegateAnswer<Color> embeddedWebViewTintColor() {
        return notImplemented<Color>();
    }

    // Around a landing screen that takes over the display.
    virtual void willPresentFullScreenModal() {}
    virtual void didDismissFullScreenModal() {}

    // A full URL that replaces the ad request endpoint.
    virtual AdNetDelegateAnswer<std::string> adserverEndpoint() {
        return notImplemented<std::string>();
    }

protected:
    template <class T> static AdNetDelegateAnswer<T> notImplemented() {
        return AdNetDelegateAnswer<T>::notImplemented();
    }
};

} // namespace zindle
