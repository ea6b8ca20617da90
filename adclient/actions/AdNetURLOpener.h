#pragma once
// AdNetURLOpener: the one way the ad client hands a URL to the system (Application::openURL),
// which leaves the app for the browser, the mail or phone application or the store. Only
// schemes those applications take pass: http, https, tel, mailto, sms and the store's
// "itms"; anything else (file:, javascript:, data:, unknown schemes, text that is no URL) is
// refused and never reaches the system.
//
//   AdNetURLOpener::openURL(url->absoluteString());

#include <string>
#include <string_view>

namespace zindle {

class AdNetURLOpener {
public:
    // Whether the text is an absolute URL whose scheme (in any letter case) may leave the app.
    static bool mayOpen(std::string_view url);
    // Hands an allowed URL to the system; answers whether the system took it.
    static bool openURL(const std::string& url);
    // The scheme of an absolute URL in lower case, or "" for text that is no absolute URL.
    static std::string schemeOf(std::string_view url);
};

} // namespace zindle
