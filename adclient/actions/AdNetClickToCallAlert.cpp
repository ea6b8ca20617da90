/*
 * Turns a tel: URL, from a click answer or a tapped link, into a call. initWithPhoneNumber checks
 * the number and builds the alert. showOrCall then either shows the alert or dials at once,
 * depending on the system's major version. startClickToCall dials and then fetches the acquisition
 * URL. A file-wide weak pointer marks the one call that may be waiting for the user, so a
 * different call is refused. During the fetch the alert holds itself in self_, and the download
 * callbacks drop that hold; dialled_ and download_ together stop a second dial.
 */
#include "adclient/actions/AdNetClickToCallAlert.h"

#include "adclient/actions/AdNetURLOpener.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/device/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLEscaping.h"

namespace zindle {

namespace {

std::string localized(const char* key) {
    return AdNetLocalizer::sharedLocalizer()->localizedStringForKey(key);
}

// Every occurrence of `what` in text replaced by `with`.
std::string replacingAll(std::string text, std::string_view what, std::string_view with) {
    // The search resumes past the inserted text, so anything the replacement brings in is never
    // replaced again.
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The first "%@" of a localized format filled with the argument (a format without one is
// shown as it is).
std::string formatted(const std::string& format, const std::string& argument) {
    std::string text = format;
    // Only the first "%@" is filled: "Call %@?" with "555-1234" gives "Call 555-1234?".
    if (const size_t at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, argument);
    }
    return text;
}

} // namespace

std::string AdNetClickToCallAlert::numberTextOfURL(const URL& url) {
    return replacingAll(replacingAll(url.absoluteString(), "tel:", ""), "//", "");
}

bool AdNetClickToCallAlert::isDialable(const URL& url) {
    if (url.scheme() != "tel") {
        return false;
    }
    // Escapes are read before the check, so "tel:%2B1%20555" is judged as "+1 555"; text that does
    // not decode as UTF-8 is refused.
    const auto number =
        URLEscaping::replacingPercentEscapes(numberTextOfURL(url), StringEncoding::UTF8);
    if (!number) {
        return false;
    }
    // Every character must be a digit or a dial character, and at least one digit must appear: "+1
    // (555) 123" passes, "abc" fails on 'a', and "+-" fails for want of a digit.
    bool digit = false;
    for (char c : *number) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (std::string_view(" +*#,;()-.").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit;
}

std::shared_ptr<AdNetClickToCallAlert>
AdNetClickToCallAlert::initWithPhoneNumber(const std::optional<URL>& phoneNumberURL,
                                           const std::optional<std::string>& acquisitionURL) {
    if (!phoneNumberURL) {
        Log::line("No phone number in click response.");
        return nullptr;
    }
    // The title shows the number text as written, with its escapes not decoded.
    const std::string number = numberTextOfURL(*phoneNumberURL);
    const std::string title = formatted(localized("Call %@?"), number);
    if (number.empty()) {
        Log::line("Empty phone number in click response.");
        return nullptr;
    }
    // Anything but a phone number (another scheme, letters, control characters) is never
    // dialled.
    if (!isDialable(*phoneNumberURL)) {
        Log::line("Invalid phone number in click response.");
        return nullptr;
    }
    auto alert =
        std::make_shared<AdNetClickToCallAlert>(Token{}, title, *phoneNumberURL, acquisitionURL);
    // The alert is its own delegate, which can only be set once a shared_ptr owns it; the pointer
    // is weak, so the alert does not own itself through it.
    alert->setDelegate(std::weak_ptr<AlertViewDelegate>(alert));
    return alert;
}

// Reachable only through initWithPhoneNumber, since Token is private.
AdNetClickToCallAlert::AdNetClickToCallAlert(Token, std::string title, URL phoneNumberURL,
                                             std::optional<std::string> acquisitionURL)
    : AlertView(std::move(title), "", std::weak_ptr<AlertViewDelegate>(), localized("Cancel"),
                {localized("Call")}),
      phoneNumberURL_(std::move(phoneNumberURL)), acquisitionEventURL_(std::move(acquisitionURL)) {}

namespace {

// Function-local static for at most one call; being weak, it never keeps an alert alive and
// expires once nothing else holds it.
std::weak_ptr<AdNetClickToCallAlert>& pending() {
    static std::weak_ptr<AdNetClickToCallAlert> call;
    return call;
}

} // namespace

std::shared_ptr<AdNetClickToCallAlert> AdNetClickToCallAlert::pendingCall() {
    return pending().lock();
}

bool AdNetClickToCallAlert::confirmCall(const std::string& url) {
    auto alert = initWithPhoneNumber(URL::parse(url), std::nullopt);
    // False both when the URL is refused and when another call is waiting.
    return alert && alert->showOrCall();
}

bool AdNetClickToCallAlert::showOrCall() {
    auto self = std::static_pointer_cast<AdNetClickToCallAlert>(shared_from_this());
    // The same alert asking again passes; only a different waiting call causes a refusal.
    if (auto waiting = pending().lock(); waiting && waiting != self) {
        Log::line("A call is already waiting for the user.");
        return false;
    }
    // Until the alert has gone and the number is dialled, no other call may ask.
    pending() = self;
    // On later systems the phone asks on its own screen, so the dial happens at once.
    if (Device::currentDevice()->systemMajorVersion() <= 2) {
        // The alert's window keeps it alive while it shows.
        show();
    } else {
        startClickToCall(nullptr);
    }
    return true;
}

void AdNetClickToCallAlert::alertViewClickedButtonAtIndex(AlertView&, int buttonIndex) {
    // The only other button is "Call", so any index but Cancel means Call.
    if (buttonIndex != cancelButtonIndex()) {
        startClickToCall(this);
    }
}

void AdNetClickToCallAlert::startClickToCall(AlertView*) {
    auto self = std::static_pointer_cast<AdNetClickToCallAlert>(shared_from_this());
    // A second tap, or a second route here, neither dials twice nor starts a second fetch.
    if (download_ || dialled_) {
        return;
    }
    // The user asked for the call: it is placed now, and the conversion is recorded beside
    // it, so a slow or dead acquisition server never holds the call back.
    dialled_ = true;
    dial();
    if (!acquisitionEventURL_) {
        return;
    }
    // self_ keeps the alert alive until a download callback drops it, even after its creator and
    // the alert window have let go.
    self_ = self;
    download_ = AdNetURLDownload::create();
    download_->setDelegate(self, &AdNetClickToCallAlert::downloadDidSucceed,
                           &AdNetClickToCallAlert::downloadDidFail);
    download_->loadContentsOfURLAtString(*acquisitionEventURL_);
}

void AdNetClickToCallAlert::dial() {
    AdNetURLOpener::openURL(phoneNumberURL_.absoluteString(), AdNetURLOpener::ConfirmedByUser());
}

void AdNetClickToCallAlert::downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download) {
    // The local hold keeps the object alive past self_.reset(), which may drop the last other
    // reference, until the method returns.
    auto self = shared_from_this();
    download->cancel();
    download_.reset();
    self_.reset();
}

void AdNetClickToCallAlert::downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download) {
    Log::line("Failed to record click-to-call acquisition.");
    // A failed fetch is only logged; the cleanup is the same, so the alert is released either way.
    downloadDidSucceed(download);
}

} // namespace zindle
