/*
 * Decides whether an address belongs to another app, and whether a page that opens no other app
 * may load it. isAppLink tests the scheme first: any scheme other than http, https, about or none
 * counts as another app. For http and https it parses the URL and checks three things in turn: the
 * map host prefixes, the exact video hosts with a watch path, and the store test. mayLoadInPanel
 * turns away file, javascript, data and schemeless text. It refuses app links with a log line, and
 * otherwise allows about: or any text that parses.
 */
#include "adclient/actions/AdNetAppLinks.h"

#include "adclient/actions/AdNetITunesURLCleaner.h"
#include "adclient/actions/AdNetURLOpener.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"

#include <string_view>

namespace zindle {

namespace {

// Compares only the first prefix.size() characters; substr clamps to the text's length, so a text
// shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

const std::vector<std::string>& AdNetAppLinks::mapHostPrefixes() {
    static const std::vector<std::string> prefixes{"maps.", "atlas."};
    return prefixes;
}

const std::vector<std::string>& AdNetAppLinks::videoHosts() {
    static const std::vector<std::string> hosts{"video.localhost", "www.video.localhost"};
    return hosts;
}

bool AdNetAppLinks::isAppLink(const std::string& url) {
    const std::string scheme = AdNetURLOpener::schemeOf(url);
    if (scheme != "http" && scheme != "https") {
        // No scheme and about: are not app links; for example "tel:123" gives true and
        // "about:blank" gives false.
        return !scheme.empty() && scheme != "about";
    }
    const auto parsed = URL::parse(url);
    if (!parsed) {
        return false;
    }
    const std::string& host = parsed->host();
    for (const auto& prefix : mapHostPrefixes()) {
        if (startsWith(host, prefix)) {
            return true;
        }
    }
    for (const auto& video : videoHosts()) {
        // The host must equal a video host exactly, and the path must begin with "/watch" or
        // "/v/"; this is a prefix test, so "/watchlist" passes too.
        if (host == video &&
            (startsWith(parsed->path(), "/watch") || startsWith(parsed->path(), "/v/"))) {
            return true;
        }
    }
    return AdNetITunesURLCleaner::isITunesURL(*parsed);
}

bool AdNetAppLinks::mayLoadInPanel(const std::string& url) {
    const std::string scheme = AdNetURLOpener::schemeOf(url);
    if (scheme.empty() || scheme == "file" || scheme == "javascript" || scheme == "data") {
        return false;
    }
    if (isAppLink(url)) {
        // The logged copy is cut to 200 bytes, and control bytes become '?', so the log entry
        // stays on one line.
        std::string shown = url.substr(0, 200);
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                c = '?';
            }
        }
        Log::line("Refused a link to another app from a page that opens none: " + shown);
        return false;
    }
    // Left here are web pages and about:. about: loads without parsing; anything else loads only
    // when URL::parse succeeds.
    return scheme == "about" || URL::parse(url).has_value();
}

} // namespace zindle
