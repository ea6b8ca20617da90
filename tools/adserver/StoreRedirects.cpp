/*
 * Serves an affiliate redirect chain of two hops that ends on a store page. /aff/start and
 * /aff/hop each check app and id, then answer 302 to the next host's URL, built by BaseURL::onHost
 * from the request. /app/NAME answers a small HTML page. Every 302 carries its target both in the
 * Location header and in a small HTML body. Any app or id that fails isAppName or isAppId gets the
 * 400 page instead.
 */
#include "tools/adserver/StoreRedirects.h"

#include "tools/adserver/BaseURL.h"
#include "tools/adserver/LandingPages.h"

#include <algorithm>

namespace zindle::adserver {

namespace {

constexpr const char* kAffiliateHost = "affiliate.localhost";
constexpr const char* kStoreHost = "store.localhost";

void badRequest(httplib::Response& response) {
    response.status = 400;
    response.set_content(LandingPages::simplePage("Bad request", "Unknown app or id."),
                         "text/html; charset=utf-8");
}

void redirect(httplib::Response& response, const std::string& location) {
    response.status = 302;
    response.set_header("Location", location);
    response.set_content(LandingPages::simplePage("Moved", location), "text/html; charset=utf-8");
}

} // namespace

bool StoreRedirects::isAppName(std::string_view name) {
    // Example: "my-app-2" passes; "My-App", an empty name, or a name of 65 characters fails.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Up to 12 ASCII digits: "42" passes, while "", "4a" and "-1" fail.
bool StoreRedirects::isAppId(std::string_view id) {
    return !id.empty() && id.size() <= 12 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void StoreRedirects::install(httplib::Server& server) {
    server.Get("/aff/start", [](const httplib::Request& request, httplib::Response& response) {
        std::string app = request.get_param_value("app");
        std::string id = request.get_param_value("id");
        if (!isAppName(app) || !isAppId(id)) {
            // The check comes before the Location is built because app and id are pasted into the
            // URL unescaped; it keeps them to characters that need no escaping.
            return badRequest(response);
        }
        // partner=zindle is added only here; the hop neither checks it nor passes it on to the
        // store URL.
        redirect(response, BaseURL::onHost(request, kAffiliateHost) + "/aff/hop?app=" + app +
                               "&id=" + id + "&partner=zindle");
    });
    server.Get("/aff/hop", [](const httplib::Request& request, httplib::Response& response) {
        std::string app = request.get_param_value("app");
        std::string id = request.get_param_value("id");
        if (!isAppName(app) || !isAppId(id)) {
            return badRequest(response);
        }
        redirect(response, BaseURL::onHost(request, kStoreHost) + "/app/" + app + "?id=" + id);
    });
    // The pattern already limits NAME to lowercase letters, digits and "-", but only isAppName
    // caps its length at 64.
    server.Get(R"(/app/([a-z0-9-]+))",
               [](const httplib::Request& request, httplib::Response& response) {
                   std::string app = request.matches[1].str();
                   if (!isAppName(app)) {
                       return badRequest(response);
                   }
                   response.set_content(
                       LandingPages::simplePage(app, "In the store: " + app + ". Free to try."),
                       "text/html; charset=utf-8");
               });
}

} // namespace zindle::adserver
