#pragma once
// StaticContent: what the ad network's static-content host serves, made once at start-up:
//   /static/iphone/browser/<name>.png           the browser's four toolbar icons
//   /static/iphone/img/<action word>.png        the action icons
//   /static/iphone/ads/icon<n>.png, banner<n>.png  sample ad pictures (38 x 38, 320 x 48)
//   /static/iphone/pictures/<name>.png          the sample ads' 38 x 38 pictures by name
//   /static/iphone/flex/<name>.png              the sample flex ads' assets (FlexPictures)
//   /static/iphone/canvas.html                  the canvas panel's page
//   /static/iphone/i18n/20090617/<lang>.strings strings tables for en, de, fr, es
// Anything else under /static answers 404.

#include <httplib.h>

#include <map>
#include <string>

namespace zindle::adserver {

class StaticContent {
public:
    struct Resource {
        std::string contentType;
        std::string bytes;
    };

    StaticContent();
    // Adds the GET routes to the server.
    void install(httplib::Server& server) const;
    // The resource at a path, or nullptr.
    const Resource* find(const std::string& path) const;
    const std::map<std::string, Resource>& resources() const { return resources_; }

private:
    std::map<std::string, Resource> resources_;
};

} // namespace zindle::adserver
