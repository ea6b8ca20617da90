/*
 * Turns a delegate's answers into an ad request URL. parameters() locks the weakly held delegate
 * once and collects, in this order, the fixed pairs, the device and app facts, test mode, the
 * "d[...]" pairs from userDemographicInfo(), the language and the search terms. url() then joins
 * endpoint() with queryString() of that list. The delegate is asked afresh on every call, so two
 * calls can give different lists.
 */
#include "adclient/core/AdNetAdRequest.h"

#include "adclient/core/AdNetAppData.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/AdNetLocationManager.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/URLEscaping.h"

#include <cstdio>

namespace zindle {

namespace {

std::string formatDouble(const char* format, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

AdNetAdRequest::AdNetAdRequest(std::weak_ptr<AdNetDelegate> delegate, int format)
    : delegate_(std::move(delegate)), format_(format) {}

std::optional<AdNetAdRequest::Parameters> AdNetAdRequest::parameters() const {
    // A delegate that is gone yields no parameters at all, not a partial list.
    auto delegate = delegate_.lock();
    if (!delegate) {
        return std::nullopt;
    }
    // Without a publisher identifier no request is built, and url() then gives the endpoint with a
    // bare "?".
    auto publisherId = delegate->publisherId();
    if (!publisherId) {
        return std::nullopt;
    }

    // The first ones given whole: emplaced one by one into the empty list, they trip GCC 12's
    // false -Warray-bounds on the list's first growth.
    Parameters params{{"s", *publisherId},    {"f", "jsonp"},
                      {"v", kRequestVersion}, {"ex", "1"},
                      {"client_sdk", "1"},    {"ad_type", format_ == 0 ? "bar" : "full_screen"}};
    // "pub_data[ar]" and "pub_data[tj]" tell the server that two partner libraries are linked
    // into the app. This platform has no lookup of classes by name, so there is no way to
    // tell, and they are never sent.
    if (const auto& identifier = AdNetURLDownload::deviceFacts().uniqueIdentifier) {
        // Sent only when the device facts hold an identifier.
        params.emplace_back("isu", *identifier);
    }
    // Each bundle fact is sent only when the info dictionary held it as text.
    if (auto appData = AdNetAppData::sharedAppData()) {
        if (const auto& name = appData->bundleDisplayName()) {
            params.emplace_back("pub_data[display_name]", *name);
        }
        if (const auto& name = appData->bundleName()) {
            params.emplace_back("pub_data[name]", *name);
        }
        if (const auto& identifier = appData->bundleIdentifier()) {
            params.emplace_back("pub_data[identifier]", *identifier);
        }
    }
    // Not implemented and answered nothing both mean no test mode, and the test action is asked
    // for only in test mode.
    if (delegate->useTestAd().valueOr(false)) {
        params.emplace_back("m", "test");
        if (auto action = delegate->testAdAction(); action.hasValue()) {
            params.emplace_back("test_action", *action.value());
        }
    }
    // The demographics go after the test parameters and before the language, keeping the sent
    // order fixed.
    for (auto& entry : userDemographicInfo()) {
        params.push_back(std::move(entry));
    }
    params.emplace_back("l", AdNetLocalizer::preferredLanguage());
    // An unimplemented search or keywords operation and one that answers nothing both leave the
    // parameter out.
    if (auto search = delegate->searchString(); search.hasValue()) {
        params.emplace_back("search", *search.value());
    }
    if (auto keywords = delegate->keywords(); keywords.hasValue()) {
        params.emplace_back("k", *keywords.value());
    }
    return params;
}

AdNetAdRequest::Parameters AdNetAdRequest::userDemographicInfo() const {
    Parameters info;
    // The delegate is locked separately from parameters(), so a delegate gone in between gives an
    // empty list here.
    auto delegate = delegate_.lock();
    if (!delegate) {
        return info;
    }

    // No location of either kind is sent unless the delegate answers true.
    if (delegate->mayAskForLocation().valueOr(false)) {
        auto location = delegate->location();
        if (location.implemented()) {
            // The app's own answer, even when it is nothing: our service is not asked then.
            if (location.hasValue()) {
                info.emplace_back("d[coord]",
                                  AdNetLocationManager::stringForLocation(*location.value()));
            }
        } else if (auto manager = AdNetLocationManager::sharedManager();
                   manager && manager->locationServicesEnabled()) {
            // The shared manager is refreshed before it is read. The coordinate goes out only
            // together with its timestamp, given as seconds since 1970.
            manager->updateIfAppropriate();
            auto coordinate = manager->locationString();
            auto updated = manager->lastUpdated();
            if (coordinate && updated) {
                info.emplace_back("d[coord]", *coordinate);
                info.emplace_back("d[coord_timestamp]",
                                  formatDouble("%f", updated->timeIntervalSince1970()));
            }
        }
    }
    // Each demographic is sent only when answered with a value, in the order pc, ac, gender, dob.
    if (auto answer = delegate->postalCode(); answer.hasValue()) {
        info.emplace_back("d[pc]", *answer.value());
    }
    if (auto answer = delegate->areaCode(); answer.hasValue()) {
        info.emplace_back("d[ac]", *answer.value());
    }
    if (auto answer = delegate->gender(); answer.hasValue()) {
        info.emplace_back("d[gender]", *answer.value());
    }
    if (auto answer = delegate->dateOfBirth(); answer.hasValue()) {
        // The date of birth goes as year, month and day digits with no separators.
        info.emplace_back("d[dob]", answer.value()->format("yyyyMMdd"));
    }
    return info;
}

// An empty list gives an empty string, and "&" goes only between pairs. For example, {"s","a
// b"},{"k","x&y"} gives "s=a%20b&k=x%26y".
std::string AdNetAdRequest::queryString(const Parameters& parameters) {
    std::string query;
    for (const auto& [name, value] : parameters) {
        if (!query.empty()) {
            query += '&';
        }
        query += URLEscaping::percentEscaped(name, URLEscaping::kUnreservedMarks);
        query += '=';
        query += URLEscaping::percentEscaped(value, URLEscaping::kUnreservedMarks);
    }
    return query;
}

std::string AdNetAdRequest::endpoint() const {
    // The delegate's answer replaces the whole URL, path included, not just the base. With the
    // delegate gone the configured default stays.
    std::string endpoint = AdNetConfiguration::adServerBaseURL() + kRequestPath;
    if (auto delegate = delegate_.lock()) {
        auto answer = delegate->adserverEndpoint();
        if (answer.hasValue()) {
            endpoint = *answer.value();
        }
    }
    return endpoint;
}

std::string AdNetAdRequest::url(const std::optional<Parameters>& parameters) const {
    // Without parameters the URL ends in a bare "?".
    return endpoint() + "?" + (parameters ? queryString(*parameters) : std::string());
}

} // namespace zindle
