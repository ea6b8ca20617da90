#pragma once
// LandingPages: the small HTML pages adnet-server serves where clicks land: titled pages
// under /landing/<name> that link to each other (each begins with a "next" link to the next
// page in the ring and a link to /landing/elsewhere, blocks 28 points tall from the top), one
// with the store's affiliate link, the search results page that shows the query it was given;
// /landing/elsewhere with links that leave the app (phone, mail, text, a local file, the map
// and video hosts, a store link), /landing/slow (answers after two seconds), /landing/moved
// (redirects to /landing/welcome); and the canvas panel's page at /static/iphone/canvas.html,
// which takes the click URL and title through cb(url, title) and talks back through
// adnet://launch?url=... and adnet://closecanvas.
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
    static constexpr int kSlowMilliseconds = 2000;

    // Where the leaving links point: base URLs (scheme, host, port) of each host.
    struct Hosts {
        std::string affiliate;
        std::string maps;
        std::string video;
    };

    // The titled pages that link to each other.
    static const std::vector<std::string>& names();
    // /landing/elsewhere.
    static std::string leavingPage(const Hosts& hosts);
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
