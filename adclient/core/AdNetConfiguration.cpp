#include "adclient/core/AdNetConfiguration.h"

#include <mutex>

namespace zindle {

namespace {

struct Hosts {
    std::mutex mutex;
    std::string adServer = AdNetConfiguration::kDefaultServer;
    std::string staticContent = AdNetConfiguration::kDefaultServer;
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

void AdNetConfiguration::resetToDefaults() {
    std::lock_guard lock(hosts().mutex);
    hosts().adServer = kDefaultServer;
    hosts().staticContent = kDefaultServer;
}

} // namespace zindle
