/*
 * Builds the JSON answers of the click and acquisition endpoints and registers each for both GET
 * and POST. A click looks up the ad named by the "ad" parameter and answers 404 with an error
 * object when none matches. Otherwise it serializes what answer builds from the ad's action, the
 * request's base URL, the affiliate host's base URL and the request body. The acquisition endpoint
 * only reports whether the ad is known.
 */
#include "tools/adserver/ClickAnswers.h"

#include "tools/adserver/BaseURL.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

namespace zindle::adserver {

namespace {

void sendJSON(httplib::Response& response, const Value& value) {
    response.set_content(JSONSerializer::serializer()->serializeObject(value), "application/json");
}

// The "query" string of a click body, or "" when the body is no JSON object with one.
std::string postedQuery(std::string_view body) {
    // An empty body skips the parser and yields no query.
    if (body.empty()) {
        return {};
    }
    Value data = JSONDeserializer::deserializer()->deserializeAsDictionary(body);
    Value query = data["query"];
    // A missing key, or one that is not a string, yields "", which answer treats as no query.
    return query.isString() ? query.str() : std::string();
}

} // namespace

Value ClickAnswers::answer(const SampleAd& ad, std::string_view base,
                           std::string_view affiliateBase, std::string_view postBody) {
    // An owned copy of base, so that paths can be appended with +.
    std::string root(base);
    std::vector<std::pair<std::string, Value>> entries;
    // Exactly one redirect_url or contact entry is chosen by action; any action not named below,
    // an empty one included, goes to a landing page.
    if (ad.action == "call") {
        entries.emplace_back("redirect_url", Value::string(SampleAds::kPhoneURL));
    } else if (ad.action == "app" || ad.action == "itunes") {
        // app and appId are appended unescaped: affiliate base B, app X and id 7 give
        // B/aff/start?app=X&id=7.
        entries.emplace_back("redirect_url",
                             Value::string(std::string(affiliateBase) + "/aff/start?app=" + ad.app +
                                           "&id=" + ad.appId));
    } else if (ad.action == "contact") {
        entries.emplace_back("contact", SampleAds::contactCard(base));
    } else if (ad.action == "search") {
        std::string query = postedQuery(postBody);
        std::string url = root + "/landing/results";
        if (!query.empty()) {
            // The query is escaped; an empty one leaves the results page without q.
            url += "?q=" + BaseURL::escape(query);
        }
        entries.emplace_back("redirect_url", Value::string(url));
    } else {
        // An ad with no landing goes to /landing/welcome.
        entries.emplace_back(
            "redirect_url",
            Value::string(root + "/landing/" + (ad.landing.empty() ? "welcome" : ad.landing)));
    }
    // Added after the action's entry in every branch, so each answer carries the acquisition URL
    // with the ad's id.
    entries.emplace_back("acquisition_url", Value::string(root + "/acquisition?ad=" + ad.id));
    return Value::dictionary(entries);
}

void ClickAnswers::install(httplib::Server& server) {
    auto click = [](const httplib::Request& request, httplib::Response& response) {
        // A missing ad parameter gives an empty string, which is looked up like any other id.
        const SampleAd* ad = SampleAds::find(request.get_param_value("ad"));
        if (!ad) {
            response.status = 404;
            sendJSON(response, Value::dictionary({{"error", Value::string("unknown ad")}}));
            return;
        }
        sendJSON(response, answer(*ad, BaseURL::of(request),
                                  BaseURL::onHost(request, "affiliate.localhost"), request.body));
    };
    server.Get("/click", click);
    server.Post("/click", click);
    auto acquisition = [](const httplib::Request& request, httplib::Response& response) {
        bool known = SampleAds::find(request.get_param_value("ad")) != nullptr;
        // An unknown ad still gets a body, with recorded false, alongside the 404.
        response.status = known ? 200 : 404;
        sendJSON(response, Value::dictionary({{"recorded", Value::boolean(known)}}));
    };
    server.Get("/acquisition", acquisition);
    server.Post("/acquisition", acquisition);
}

} // namespace zindle::adserver
