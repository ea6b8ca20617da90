#include "adclient/actions/AdNetURLOpener.h"

#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <array>

namespace zindle {

std::string AdNetURLOpener::schemeOf(std::string_view url) {
    const auto parsed = URL::parse(url);
    if (!parsed || !parsed->isAbsolute()) {
        return {};
    }
    std::string scheme = parsed->scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

bool AdNetURLOpener::mayOpen(std::string_view url) {
    static constexpr std::array<std::string_view, 6> kAllowed = {"http",   "https", "tel",
                                                                 "mailto", "sms",   "itms"};
    const std::string scheme = schemeOf(url);
    return std::find(kAllowed.begin(), kAllowed.end(), scheme) != kAllowed.end();
}

bool AdNetURLOpener::openURL(const std::string& url) {
    if (!mayOpen(url)) {
        return false;
    }
    return Application::shared()->openURL(url);
}

} // namespace zindle
