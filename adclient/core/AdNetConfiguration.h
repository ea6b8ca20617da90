#pragma once
// AdNetConfiguration: where the ad network lives. Two base URLs (scheme, host, optional port,
// no trailing slash): the ad server that answers ad requests, and the static-content host
// that serves strings tables, icons and pictures. Both default to the local adnet-server;
// the simulator's `--ad-server URL` and tests point them elsewhere. It also names the
// application store's hosts and the affiliate redirect host that the store link cleaner
// recognises (every "*.localhost" name resolves to the loopback address). Thread-safe.
//
//   AdNetConfiguration::setAdServer("http://127.0.0.1:9000");
//   AdNetConfiguration::staticContentBaseURL() + "/static/iphone/browser/back.png"

#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class AdNetConfiguration {
public:
    static constexpr const char* kDefaultServer = "http://127.0.0.1:8080";

    static std::string adServerBaseURL();
    static std::string staticContentBaseURL();
    // Sets both hosts to one server.
    static void setAdServer(std::string_view baseURL);
    static void setAdServerBaseURL(std::string_view baseURL);
    static void setStaticContentBaseURL(std::string_view baseURL);

    // The application store's hosts; the first is the content host that product pages live on.
    static std::vector<std::string> storeHosts();
    static std::string storeContentHost();
    static void setStoreHosts(std::vector<std::string> hosts);
    // The host of affiliate links that redirect to the store.
    static std::string affiliateRedirectHost();
    static void setAffiliateRedirectHost(std::string_view host);

    // Every value back to its default.
    static void resetToDefaults();
};

} // namespace zindle
