#pragma once
// AdNetAppLinks: which links of an ad's pages belong to other apps: a scheme other than http,
// https and about (the phone, texts, mail, the store's "itms"), the map service's hosts, the
// video site's watch pages, and the store's and its affiliate's hosts. The landing screens ask
// it before a page navigates: the browser lets such a link open its app only for the user's
// own tap on it; the canvas panel's and the search screen's pages never send the user to
// another app (the canvas leaves only through its bridge), so there every such link is
// refused, tapped or not.
//
//   if (AdNetAppLinks::isAppLink(url)) { ... }
//   bool load = AdNetAppLinks::mayLoadInPanel(url);   // a page whose links stay in the app

#include <string>
#include <vector>

namespace zindle {

class AdNetAppLinks {
public:
    // Hosts whose beginnings name the map service, and the video site's hosts.
    static const std::vector<std::string>& mapHostPrefixes();
    static const std::vector<std::string>& videoHosts();

    static bool isAppLink(const std::string& url);
    // Whether a page that sends the user to no other app may load the address: web pages
    // and about: do; links to other apps do not (a log line says so), nor local files,
    // script or inline documents, or text that is no URL.
    static bool mayLoadInPanel(const std::string& url);
};

} // namespace zindle
