#pragma once
// AdNetURLOpener: the one way the ad client hands a URL to the system (Application::openURL),
// which leaves the app for the browser, the mail or phone application or the store. Only
// schemes those applications take pass: http, https, tel, mailto, sms and the store's
// "itms"; anything else (file:, javascript:, data:, unknown schemes, text that is no URL) is
// refused and never reaches the system.
//
// Links that reach the phone (tel:, sms:) leave only for something the user did: a tap on a
// link, the ad's own click (openURLForUser). They are then confirmed first: a call by the ad's
// "Call %@?" alert and a text by its "Send a text to %@?" alert on systems of major version 2
// or less, by the phone's own question on later ones. Page scripts, redirects, frames and the
// canvas bridge use openURL, which refuses both.
//
//   AdNetURLOpener::openURL(url->absoluteString());        // a web page, mail, the store
//   AdNetURLOpener::openURLForUser(tappedLink);            // also a call or a message

#include <string>
#include <string_view>

namespace zindle {

class AdNetClickToCallAlert;
class AdNetTextMessageAlert;

class AdNetURLOpener {
public:
    // Only the call and text alerts may hand a tel: or sms: URL straight to the system, once
    // the user has confirmed it (or the phone asks itself).
    class ConfirmedByUser {
        friend class AdNetClickToCallAlert;
        friend class AdNetTextMessageAlert;
        ConfirmedByUser() = default;
    };

    // Whether the text is an absolute URL whose scheme (in any letter case) may leave the app.
    static bool mayOpen(std::string_view url);
    // Whether the URL reaches the phone (tel: or sms:), which needs the user's own action.
    static bool reachesThePhone(std::string_view url);
    // Hands an allowed URL to the system; answers whether the system took it. tel: and sms:
    // are refused (with a log line): nobody asked for them.
    static bool openURL(const std::string& url);
    // For a navigation the user started: as openURL, but a tel: or sms: URL goes to its
    // confirmation (at most one of each at a time).
    static bool openURLForUser(const std::string& url);
    // A call or text the user has confirmed (or that the phone will ask about).
    static bool openURL(const std::string& url, ConfirmedByUser);
    // Logs that a page's link to another app was refused because the user did not tap it.
    static void refuseUntapped(const std::string& url);
    // The scheme of an absolute URL in lower case, or "" for text that is no absolute URL.
    static std::string schemeOf(std::string_view url);
};

} // namespace zindle
