#pragma once
// ClickAnswers: the click endpoint that the sample ads name in "jsonp_url" (/click?ad=ID,
// GET or POST with the recorded touches as JSON) and the acquisition endpoint of their click
// answers (/acquisition?ad=ID). A click answer follows the ad's action: a landing page on
// this server for url, canvas and unknown actions, the results page of the posted "query"
// for search ads, a tel: URL for call, the store's affiliate link for app and itunes, and a
// contact card for contact ads; every answer names the acquisition endpoint.
//
//   ClickAnswers::install(server);
//   Value answer = ClickAnswers::answer(*SampleAds::find("text-call"), base, affiliate, body);

#include "platform/foundation/Value.h"
#include "tools/adserver/SampleAds.h"

#include <httplib.h>

#include <string_view>

namespace zindle::adserver {

class ClickAnswers {
public:
    // base: this server's base URL; affiliateBase: the affiliate host on this server's port;
    // postBody: the click's body (the search ads read "query" from it).
    static Value answer(const SampleAd& ad, std::string_view base, std::string_view affiliateBase,
                        std::string_view postBody);
    static void install(httplib::Server& server);
};

} // namespace zindle::adserver
