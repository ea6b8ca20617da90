/*
 * Gates every URL the ad client hands to Application::openURL by its scheme, and routes tel: and
 * sms: links by how the navigation began. schemeOf feeds both the allow list in mayOpen and
 * reachesThePhone. openURL refuses phone links, while openURLForUser sends them to the call or
 * text alert. The ConfirmedByUser overload lets only those two alerts open such a link once the
 * user has agreed.
 */
#include "adclient/actions/AdNetURLOpener.h"

#include "adclient/actions/AdNetClickToCallAlert.h"
#include "adclient/actions/AdNetTextMessageAlert.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <array>

namespace zindle {

std::string AdNetURLOpener::schemeOf(std::string_view url) {
    // Only text that parses counts: a link the URL type cannot read opens nothing.
    return URL::parse(url) ? URL::schemeOf(url) : std::string();
}

bool AdNetURLOpener::mayOpen(std::string_view url) {
    // Matched against schemeOf's result; the empty string returned for unparsable text is not in
    // the list, so such text is refused.
    static constexpr std::array<std::string_view, 6> kAllowed = {"http",   "https", "tel",
                                                                 "mailto", "sms",   "itms"};
    const std::string scheme = schemeOf(url);
    return std::find(kAllowed.begin(), kAllowed.end(), scheme) != kAllowed.end();
}

bool AdNetURLOpener::reachesThePhone(std::string_view url) {
    const std::string scheme = schemeOf(url);
    return scheme == "tel" || scheme == "sms";
}

bool AdNetURLOpener::openURL(const std::string& url) {
    if (!mayOpen(url)) {
        return false;
    }
    // Runs after mayOpen, so a disallowed scheme returns false without a log line.
    if (reachesThePhone(url)) {
        Log::line("Refused a " + schemeOf(url) + ": link the user did not ask for.");
        return false;
    }
    return Application::shared()->openURL(url);
}

// Each non-phone scheme takes the same path as in openURL; only tel: and sms: are routed to their
// alerts.
bool AdNetURLOpener::openURLForUser(const std::string& url) {
    if (!mayOpen(url)) {
        return false;
    }
    const std::string scheme = schemeOf(url);
    if (scheme == "tel") {
        return AdNetClickToCallAlert::confirmCall(url);
    }
    if (scheme == "sms") {
        return AdNetTextMessageAlert::confirmMessage(url);
    }
    return Application::shared()->openURL(url);
}

// Only the two alerts can build the token, so tel: and sms: arrive here only through them; the
// allow list still applies.
bool AdNetURLOpener::openURL(const std::string& url, ConfirmedByUser) {
    if (!mayOpen(url)) {
        return false;
    }
    return Application::shared()->openURL(url);
}

void AdNetURLOpener::refuseUntapped(const std::string& url) {
    // The address is the page's: at most 200 bytes of it, no control bytes, reach the log.
    std::string shown = url.substr(0, 200);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    Log::line("Refused a link to another app the user did not tap: " + shown);
}

} // namespace zindle
