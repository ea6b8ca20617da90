/*
 * Keeps every host setting in one static struct behind a single mutex. Each getter returns a copy
 * made under the lock and each setter replaces a value whole, so a reader never sees a
 * half-written string or list. Base URLs pass through normalized(); host names and the store list
 * do not.
 */
#include "adclient/core/AdNetConfiguration.h"

#include <mutex>
#include <utility>

namespace zindle {

namespace {

std::vector<std::string> defaultStoreHosts() {
    return {"store.localhost", "apps.store.localhost", "buy.store.localhost",
            "get.store.localhost"};
}

constexpr const char* kDefaultAffiliateRedirectHost = "affiliate.localhost";

struct Hosts {
    std::mutex mutex;
    std::string adServer = AdNetConfiguration::kDefaultServer;
    std::string staticContent = AdNetConfiguration::kDefaultServer;
    // Built by defaultStoreHosts(), so first use and resetToDefaults() share one list.
    std::vector<std::string> store = defaultStoreHosts();
    std::string affiliateRedirect = kDefaultAffiliateRedirectHost;
};

Hosts& hosts() {
    static Hosts instance;
    return instance;
}

// Paths are appended with their own leading slash, so a base keeps none at its end.
std::string normalized(std::string_view baseURL) {
    while (!baseURL.empty() && baseURL.back() == '/') {
        baseURL.remove_suffix(1);
    }
    return std::string(baseURL);
}

} // namespace

std::string AdNetConfiguration::adServerBaseURL() {
    std::lock_guard lock(hosts().mutex);
    return hosts().adServer;
}

std::string AdNetConfiguration::staticContentBaseURL() {
    std::lock_guard lock(hosts().mutex);
    return hosts().staticContent;
}

void AdNetConfiguration::setAdServer(std::string_view baseURL) {
    std::lock_guard lock(hosts().mutex);
    hosts().adServer = normalized(baseURL);
    // Both bases take the same normalized value in one locked step.
    hosts().staticContent = normalized(baseURL);
}

void AdNetConfiguration::setAdServerBaseURL(std::string_view baseURL) {
    std::lock_guard lock(hosts().mutex);
    hosts().adServer = normalized(baseURL);
}

void AdNetConfiguration::setStaticContentBaseURL(std::string_view baseURL) {
    std::lock_guard lock(hosts().mutex);
    hosts().staticContent = normalized(baseURL);
}

std::vector<std::string> AdNetConfiguration::storeHosts() {
    std::lock_guard lock(hosts().mutex);
    return hosts().store;
}

std::string AdNetConfiguration::storeContentHost() {
    std::lock_guard lock(hosts().mutex);
    // An empty store list gives an empty host rather than failing.
    return hosts().store.empty() ? std::string() : hosts().store.front();
}

void AdNetConfiguration::setStoreHosts(std::vector<std::string> storeHosts) {
    std::lock_guard lock(hosts().mutex);
    // Stored as given, and order matters, since the first entry is the content host.
    hosts().store = std::move(storeHosts);
}

std::string AdNetConfiguration::affiliateRedirectHost() {
    std::lock_guard lock(hosts().mutex);
    return hosts().affiliateRedirect;
}

void AdNetConfiguration::setAffiliateRedirectHost(std::string_view host) {
    std::lock_guard lock(hosts().mutex);
    // Kept verbatim, with no slash trimming.
    hosts().affiliateRedirect = std::string(host);
}

void AdNetConfiguration::resetToDefaults() {
    // Restores the same defaults the struct starts with.
    std::lock_guard lock(hosts().mutex);
    hosts().adServer = kDefaultServer;
    hosts().staticContent = kDefaultServer;
    hosts().store = defaultStoreHosts();
    hosts().affiliateRedirect = kDefaultAffiliateRedirectHost;
}

} // namespace zindle
