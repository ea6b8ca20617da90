#pragma once
// SampleAds: the ads adnet-server serves by default, one entry per kind of ad and action
// word: classic text ads with one-line and two-line texts, picture banners, search ads, flex
// ads (markup of FlexMarkup), and every action the ad client knows plus one it does not
// ("sms"). Each has an id; its answer
// names this server's click, pixel, suggestion and picture URLs under the base URL of the
// request it answers. Test ads (m=test) are copies whose ids begin with "test-".
//
//   const SampleAd& ad = SampleAds::rotation()[n % SampleAds::rotation().size()];
//   Value answer = SampleAds::answer(ad, "http://127.0.0.1:8080");
//   const SampleAd* clicked = SampleAds::find("text-url");

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace zindle::adserver {

struct SampleAd {
    enum class Kind { Text, Banner, Search, Flex };

    std::string id;
    Kind kind = Kind::Text;
    std::string action;   // "6"
    std::string iconName; // "18" when it differs from the action, else empty
    std::string text;     // empty: no "text"
    std::string title;    // "8"
    std::string picture;  // a path on this server: "204" for text ads, "banner" otherwise
    std::string landing;  // the landing page of url, canvas, search and unknown actions
    std::string app;      // the store's app name of app and itunes ads
    std::string appId;    // and its numeric store id
    std::string design;   // flex ads: the FlexMarkup design of their "markup"
};

class SampleAds {
public:
    static const std::vector<SampleAd>& rotation();
    // The ad of that id (a rotation ad or a test ad), or nullptr.
    static const SampleAd* find(std::string_view id);
    // The test ad of an action word; for a word without one, a text ad that carries the
    // word as its action (and the url icon), id "test-other".
    static SampleAd testAd(std::string_view action);
    // The answer of /ad_source.php for the ad, URLs under base (scheme and authority).
    static Value answer(const SampleAd& ad, std::string_view base);

    // The phone number of call ads and the contact card of contact ads.
    static constexpr const char* kPhoneURL = "tel:555-0142";
    static Value contactCard(std::string_view base);
};

} // namespace zindle::adserver
