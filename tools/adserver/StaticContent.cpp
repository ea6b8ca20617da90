/*
 * Builds every static resource once, in the constructor, into a map keyed by exact request path.
 * Each entry holds a content type and the bytes produced by the picture, flex picture, landing
 * page and strings-table makers. find looks up a path in that map. install registers a single GET
 * route for everything under /static/, which serves the found resource or answers 404. After
 * construction the map is only read.
 */
#include "tools/adserver/StaticContent.h"

#include "tools/adserver/FlexPictures.h"
#include "tools/adserver/LandingPages.h"
#include "tools/adserver/Pictures.h"
#include "tools/adserver/StringsTables.h"

namespace zindle::adserver {

StaticContent::StaticContent() {
    for (const auto& name : Pictures::browserIconNames()) {
        resources_["/static/iphone/browser/" + name + ".png"] = {"image/png",
                                                                 Pictures::browserIcon(name)};
    }
    for (const auto& word : Pictures::actionWords()) {
        resources_["/static/iphone/img/" + word + ".png"] = {"image/png",
                                                             Pictures::actionIcon(word)};
    }
    // Samples are numbered 1 to kSampleCount inclusive, so a count of 3 gives icon1 to icon3 and
    // banner1 to banner3.
    for (int n = 1; n <= Pictures::kSampleCount; ++n) {
        resources_["/static/iphone/ads/icon" + std::to_string(n) + ".png"] = {"image/png",
                                                                              Pictures::adIcon(n)};
        resources_["/static/iphone/ads/banner" + std::to_string(n) + ".png"] = {
            "image/png", Pictures::banner(n)};
    }
    for (const auto& name : Pictures::pictureNames()) {
        resources_["/static/iphone/pictures/" + name + ".png"] = {"image/png",
                                                                  Pictures::picture(name)};
    }
    for (const auto& name : FlexPictures::names()) {
        resources_[FlexPictures::path(name)] = {"image/png", FlexPictures::picture(name)};
    }
    resources_["/static/iphone/canvas.html"] = {"text/html; charset=utf-8",
                                                LandingPages::canvasPage()};
    for (const auto& language : StringsTables::languages()) {
        // The optional is dereferenced unchecked: each name here comes from languages(), and
        // tableForLanguage finds its column in that same list, so it never returns none for it.
        resources_["/static/iphone/i18n/20090617/" + language + ".strings"] = {
            "text/plain; charset=utf-8", *StringsTables::tableForLanguage(language)};
    }
}

const StaticContent::Resource* StaticContent::find(const std::string& path) const {
    auto it = resources_.find(path);
    return it == resources_.end() ? nullptr : &it->second;
}

void StaticContent::install(httplib::Server& server) const {
    // The handler captures this, so this StaticContent must outlive the server's use of the route;
    // the lookup uses request.path, which carries no query, so canvas.html?x=1 still finds the
    // page.
    server.Get(R"(/static/.*)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   if (const Resource* resource = find(request.path)) {
                       response.set_content(resource->bytes, resource->contentType.c_str());
                   } else {
                       response.status = 404;
                       response.set_content("not found", "text/plain");
                   }
               });
}

} // namespace zindle::adserver
