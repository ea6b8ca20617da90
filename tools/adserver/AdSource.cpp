/*
 * Answers GET /ad_source.php. Scripted answers, when there are any, are copied out as given.
 * Otherwise the publisher id is checked, and a JSON answer is built from a test ad or from the
 * next sample ad in rotation. Links in that answer use BaseURL::of, which is based on the
 * request's Host.
 */
#include "tools/adserver/AdSource.h"

#include "tools/adserver/BaseURL.h"
#include "tools/adserver/SampleAds.h"
#include "json/JSONSerializer.h"

#include <algorithm>

namespace zindle::adserver {

bool AdSource::isPublisherId(std::string_view id) {
    // The id needs exactly 15 characters, each 0-9 or a-f. Uppercase letters, a 16th character or
    // an empty id fail.
    return id.size() == 15 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void AdSource::install(httplib::Server& server) {
    server.Get("/ad_source.php",
               [this](const httplib::Request& request, httplib::Response& response) {
                   answer(request, response);
               });
}

void AdSource::answer(const httplib::Request& request, httplib::Response& response) {
    if (scripted_ && scripted_->hasAds()) {
        ScriptedAds::Answer next =
            scripted_->nextAd("http://127.0.0.1:" + std::to_string(request.local_port));
        response.status = next.status;
        for (const auto& [name, value] : next.headers) {
            response.set_header(name, value);
        }
        response.set_content(next.body, next.contentType);
        return;
    }
    Value answer;
    if (!isPublisherId(request.get_param_value("s"))) {
        answer = Value::dictionary({{"error", Value::string("unknown publisher id")}});
    } else if (request.get_param_value("m") == "test") {
        std::string action = request.get_param_value("test_action");
        if (action.empty()) {
            action = "url";
        }
        answer = SampleAds::answer(SampleAds::testAd(action), BaseURL::of(request));
    } else {
        const auto& rotation = SampleAds::rotation();
        // fetch_add keeps the count consistent across server threads. With three sample ads,
        // successive requests take ads 0, 1, 2, 0, and so on.
        const SampleAd& ad = rotation[next_.fetch_add(1) % rotation.size()];
        answer = SampleAds::answer(ad, BaseURL::of(request));
    }
    response.set_content(JSONSerializer::serializer()->serializeObject(answer), "application/json");
}

} // namespace zindle::adserver
