#pragma once
// AdSource: the ad request endpoint, GET /ad_source.php. An unknown publisher ("s" missing,
// empty, or not 15 lowercase hexadecimal digits) gets an answer without an action, which the
// ad client takes as a failed load. m=test gets a test ad: the one for "test_action" when it
// is given, else the url test ad. Otherwise the sample ads in rotation, or, with --ads, the
// scripted answers in order (those skip every check: tests choose the answers themselves); a
// file with pages but no ads keeps the sample ads.
//
//   AdSource source(scripted);   // scripted may be nullptr
//   source.install(server);

#include "tools/adserver/ScriptedAds.h"

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string_view>

namespace zindle::adserver {

class AdSource {
public:
    explicit AdSource(std::shared_ptr<ScriptedAds> scripted) : scripted_(std::move(scripted)) {}

    static bool isPublisherId(std::string_view id);
    void install(httplib::Server& server);

private:
    void answer(const httplib::Request& request, httplib::Response& response);

    std::shared_ptr<ScriptedAds> scripted_;
    std::atomic<size_t> next_ = 0;
};

} // namespace zindle::adserver
