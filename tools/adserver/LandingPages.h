#pragma once
// LandingPages: the small HTML pages adnet-server serves where clicks land: titled pages
// under /landing/<name> that link to each other (and one to the store's affiliate link), the
// search results page that shows the query it was given, and the canvas panel's page at
// /static/iphone/canvas.html, which takes the click URL and title through cb(url, title) and
// talks back through adnet://launch?url=... and adnet://closecanvas.
//
//   LandingPages::install(server);
//   LandingPages::page("welcome", "", "http://affiliate.localhost:8080");

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::adserver {

class LandingPages {
public:
    static const std::vector<std::string>& names();
    // The page of that name; the query "q" is shown on the results page. None when unknown.
    static std::optional<std::string> page(std::string_view name, std::string_view query,
                                           std::string_view affiliateBase);
    static std::string canvasPage();
    // A small HTML page with a title and one paragraph, for other routes.
    static std::string simplePage(std::string_view title, std::string_view text);
    // Text with & < > " ' escaped for HTML.
    static std::string escapeHTML(std::string_view text);
    // GET /landing/<name>.
    static void install(httplib::Server& server);
};

} // namespace zindle::adserver
