/*
 * Decides whether a tapped sms: link may leave the app and, on systems of major version 2 or less,
 * shows a Cancel/Text alert that holds the link until the user answers. confirmMessage first pulls
 * the recipients out of the URL and checks them. It then refuses while an earlier alert is still
 * alive, which it tracks through a weak pointer in a function-local static. Otherwise it either
 * hands the link straight to AdNetURLOpener or builds, registers and shows the alert. The alert is
 * its own delegate, so its button callback opens the URL it stored.
 */
#include "adclient/actions/AdNetTextMessageAlert.h"

#include "adclient/actions/AdNetURLOpener.h"
#include "adclient/core/AdNetLocalizer.h"
#include "platform/device/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLEscaping.h"

#include <string_view>

namespace zindle {

namespace {

std::string localized(const char* key) {
    return AdNetLocalizer::sharedLocalizer()->localizedStringForKey(key);
}

// Weak, so this slot never keeps an alert alive: once the alert's window lets it go, lock() yields
// null and a new text may be asked about.
std::weak_ptr<AdNetTextMessageAlert>& pending() {
    static std::weak_ptr<AdNetTextMessageAlert> message;
    return message;
}

} // namespace

std::optional<std::string> AdNetTextMessageAlert::recipientsOfURL(const URL& url) {
    std::string text = url.absoluteString();
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    text.erase(0, colon + 1);
    // rfind at position 0 is a prefix test: it only matches "//" at the very start.
    if (text.rfind("//", 0) == 0) {
        text.erase(0, 2);
    }
    if (const size_t query = text.find('?'); query != std::string::npos) {
        text.resize(query);
    }
    // Percent escapes are decoded as UTF-8, so "555%2001" becomes "555 01".
    return URLEscaping::replacingPercentEscapes(text, StringEncoding::UTF8);
}

// Example: "(555) 01-02" passes, "+#" fails for want of a digit, any letter fails at once, and an
// empty string gives false.
bool AdNetTextMessageAlert::isTextable(const std::string& recipients) {
    bool digit = false;
    for (const char c : recipients) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (std::string_view(" +*#,;()-.").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit;
}

std::shared_ptr<AdNetTextMessageAlert> AdNetTextMessageAlert::pendingMessage() {
    return pending().lock();
}

bool AdNetTextMessageAlert::confirmMessage(const std::string& url) {
    const auto parsed = URL::parse(url);
    const auto recipients =
        parsed && AdNetURLOpener::schemeOf(url) == "sms" ? recipientsOfURL(*parsed) : std::nullopt;
    if (!recipients || !isTextable(*recipients)) {
        Log::line("Refused a text message link without a number.");
        return false;
    }
    // Checked after the recipients, so a bad link is logged as a bad link even while another
    // question waits.
    if (pending().lock()) {
        Log::line("A text message is already waiting for the user.");
        return false;
    }
    // This path registers nothing as pending, so on later systems several texts can go through one
    // after another.
    if (Device::currentDevice()->systemMajorVersion() > 2) {
        // The phone's messages screen asks before anything is sent.
        return AdNetURLOpener::openURL(url, AdNetURLOpener::ConfirmedByUser());
    }
    std::string title = localized("Send a text to %@?");
    // Only the first "%@" is replaced; a localized title without one is shown unchanged.
    if (const size_t at = title.find("%@"); at != std::string::npos) {
        title.replace(at, 2, *recipients);
    }
    auto alert = std::make_shared<AdNetTextMessageAlert>(Token{}, std::move(title), url);
    // The alert is its own delegate; holding itself weakly avoids a reference cycle.
    alert->setDelegate(std::weak_ptr<AlertViewDelegate>(alert));
    // Recorded before show() so that a second confirmMessage call during the alert's lifetime is
    // refused.
    pending() = alert;
    // The alert's window keeps it alive while it shows.
    alert->show();
    return true;
}

// The Token parameter is private, so only members can build an alert, yet make_shared can still
// reach the public constructor; the empty delegate is replaced right after construction.
AdNetTextMessageAlert::AdNetTextMessageAlert(Token, std::string title, std::string url)
    : AlertView(std::move(title), "", std::weak_ptr<AlertViewDelegate>(), localized("Cancel"),
                {localized("Text")}),
      url_(std::move(url)) {}

void AdNetTextMessageAlert::alertViewClickedButtonAtIndex(AlertView&, int buttonIndex) {
    // Any button other than Cancel (here only Text) opens the stored link with the confirmation
    // token.
    if (buttonIndex != cancelButtonIndex()) {
        AdNetURLOpener::openURL(url_, AdNetURLOpener::ConfirmedByUser());
    }
}

} // namespace zindle
