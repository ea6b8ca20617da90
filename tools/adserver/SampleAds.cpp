/*
 * Builds the fixed list of sample ads once and derives test copies from it. It also turns any ad
 * into the dictionary the ad client reads, with click, pixel and suggestion URLs under the
 * request's base URL. find() looks up ids in both the rotation and the test list. Both lists are
 * function statics, built on first use and never changed, so pointers from find() stay valid.
 */
#include "tools/adserver/SampleAds.h"

#include "tools/adserver/FlexMarkup.h"

#include <algorithm>

namespace zindle::adserver {

namespace {

using Kind = SampleAd::Kind;

constexpr std::string_view kTestPrefix = "test-";

// Fills the fields every ad has; the with... helpers below take the ad by value and return it with
// more fields set, so they nest around one another.
SampleAd makeAd(std::string id, Kind kind, std::string action, std::string text, std::string title,
                std::string picture) {
    SampleAd ad;
    ad.id = std::move(id);
    ad.kind = kind;
    ad.action = std::move(action);
    ad.text = std::move(text);
    ad.title = std::move(title);
    ad.picture = std::move(picture);
    return ad;
}

SampleAd withLanding(SampleAd ad, std::string landing) {
    ad.landing = std::move(landing);
    return ad;
}

SampleAd withApp(SampleAd ad, std::string app, std::string appId) {
    ad.app = std::move(app);
    ad.appId = std::move(appId);
    return ad;
}

// Flex ads have no text and no picture; answer() gives them a markup entry built from design.
SampleAd flexAd(std::string id, std::string action, std::string title, std::string design) {
    SampleAd ad = makeAd(std::move(id), Kind::Flex, std::move(action), "", std::move(title), "");
    ad.design = std::move(design);
    return ad;
}

SampleAd withIcon(SampleAd ad, std::string iconName) {
    ad.iconName = std::move(iconName);
    return ad;
}

// Order matters: test copies come from the first ad of each action word, so moving an ad can
// change what test-url or test-app contains.
std::vector<SampleAd> makeRotation() {
    // Text ads and search-tile keep their picture as a bare path; banner pictures get the base URL
    // prepended in answer().
    const std::string pictures = "/static/iphone/pictures/";
    return {
        withLanding(makeAd("text-url", Kind::Text, "url", "Fresh answers, every single day",
                           "Daily Answers", pictures + "sun.png"),
                    "welcome"),
        // Flex ads come before the first picture banner, which the app keeps for good: a
        // demo shows both within a few minutes.
        withLanding(flexAd("flex-pulse", "url", "Daily Answers", "pulse"), "welcome"),
        withApp(makeAd("text-app", Kind::Text, "app",
                       "Zindle Deluxe: nine new balls, sound effects and a night mode",
                       "Zindle Deluxe", pictures + "diamond.png"),
                "zindle-deluxe", "100001"),
        withApp(flexAd("flex-pages", "app", "Zindle Deluxe", "pages"), "zindle-deluxe", "100001"),
        withApp(makeAd("banner-itunes", Kind::Banner, "itunes", "", "Night Sounds",
                       "/static/iphone/ads/banner1.png"),
                "night-sounds", "100002"),
        withLanding(makeAd("banner-url", Kind::Banner, "url", "", "This Week's Offers",
                           "/static/iphone/ads/banner2.png"),
                    "offers"),
        withIcon(
            withLanding(makeAd("text-canvas", Kind::Text, "canvas", "Watch the new ball in action",
                               "The New Ball", pictures + "leaf.png"),
                        "new-ball"),
            "video"),
        withLanding(makeAd("search-tile", Kind::Search, "search", "Search the answer archive",
                           "Answer Archive", pictures + "lens.png"),
                    "results"),
        makeAd("text-call", Kind::Text, "call", "Questions? Call the answer line", "Answer Line",
               pictures + "sun.png"),
        makeAd("text-contact", Kind::Text, "contact",
               "Keep the Zindle Test Shop in your address book for the next sale",
               "Zindle Test Shop", pictures + "diamond.png"),
        withLanding(makeAd("banner-search", Kind::Search, "search", "Search for answers",
                           "Answer Search", "/static/iphone/ads/icon2.png"),
                    "results"),
        withIcon(
            withLanding(makeAd("text-sms", Kind::Text, "sms", "Text ANSWER for a daily fortune",
                               "Fortune by Text", pictures + "leaf.png"),
                        "messages"),
            "message"),
        withIcon(withApp(makeAd("banner-app", Kind::Banner, "app", "", "Ball Sounds",
                                "/static/iphone/ads/banner3.png"),
                         "ball-sounds", "100003"),
                 "itunes"),
    };
}

// The id depends only on the action, so text-url, flex-pulse and banner-url would all become
// test-url, and find() keeps only the first. Empty texts stay empty, so banners and flex ads still
// get no text entry.
SampleAd makeTestAd(const SampleAd& ad) {
    SampleAd test = ad;
    test.id = std::string(kTestPrefix) + ad.action;
    if (!test.text.empty()) {
        test.text = "Test ad: " + test.text;
    }
    return test;
}

} // namespace

const std::vector<SampleAd>& SampleAds::rotation() {
    static const std::vector<SampleAd> ads = makeRotation();
    return ads;
}

// Takes the first rotation ad with that action: testAd("url") copies text-url as test-url, with
// text "Test ad: Fresh answers, every single day".
SampleAd SampleAds::testAd(std::string_view action) {
    for (const SampleAd& ad : rotation()) {
        if (ad.action == action) {
            return makeTestAd(ad);
        }
    }
    // An unknown word gets a copy of the first rotation ad (text-url, landing included), carrying
    // the word, cut to 64 characters, as its action.
    SampleAd other = makeTestAd(rotation().front());
    other.id = std::string(kTestPrefix) + "other";
    other.action = std::string(action.substr(0, 64));
    other.iconName = "url";
    return other;
}

const SampleAd* SampleAds::find(std::string_view id) {
    // Built once: one test ad per distinct action in rotation order (url, app, itunes, canvas,
    // search, call, contact, sms) plus test-other, nine in all.
    static const std::vector<SampleAd> tests = [] {
        std::vector<SampleAd> ads;
        for (const SampleAd& ad : rotation()) {
            bool first = std::none_of(ads.begin(), ads.end(), [&](const SampleAd& test) {
                return test.action == ad.action;
            });
            if (first) {
                ads.push_back(makeTestAd(ad));
            }
        }
        ads.push_back(testAd("other"));
        return ads;
    }();
    // Rotation ids are searched before test ids.
    for (const auto* list : {&rotation(), &tests}) {
        for (const SampleAd& ad : *list) {
            if (ad.id == id) {
                return &ad;
            }
        }
    }
    return nullptr;
}

Value SampleAds::answer(const SampleAd& ad, std::string_view base) {
    std::string root(base);
    std::string query = "?ad=" + ad.id;
    std::vector<std::pair<std::string, Value>> entries;
    // Banner and flex ads have empty text and so carry no text entry.
    if (!ad.text.empty()) {
        entries.emplace_back("text", Value::string(ad.text));
    }
    entries.emplace_back("6", Value::string(ad.action));
    // Only the ads built with withIcon, their test copies and test-other carry key 18.
    if (!ad.iconName.empty()) {
        entries.emplace_back("18", Value::string(ad.iconName));
    }
    entries.emplace_back("8", Value::string(ad.title));
    switch (ad.kind) {
    case Kind::Text:
        entries.emplace_back("204", Value::string(ad.picture));
        break;
    case Kind::Banner:
        entries.emplace_back("banner", Value::string(root + ad.picture));
        break;
    case Kind::Search:
        entries.emplace_back("20", Value::integer(1));
        // One search ad names its tile by path, the other by full URL.
        if (ad.picture.starts_with("/static/iphone/pictures/")) {
            // search-tile takes this branch with a path in 204 and a line in 21; banner-search's
            // picture lies under /static/iphone/ads/ and goes out as a full banner URL.
            entries.emplace_back("204", Value::string(ad.picture));
            entries.emplace_back("21", Value::string("Ask the archive a question"));
        } else {
            entries.emplace_back("banner", Value::string(root + ad.picture));
        }
        entries.emplace_back("suggestion_url", Value::string(root + "/suggest" + query));
        entries.emplace_back("22", Value::string(root + "/landing/search-help"));
        break;
    case Kind::Flex:
        // The flex markup is built anew for each answer from the design name and the base.
        entries.emplace_back("markup", FlexMarkup::markup(ad.design, base));
        break;
    }
    entries.emplace_back("jsonp_url", Value::string(root + "/click" + query));
    entries.emplace_back("cpm_url", Value::string(root + "/pixel/cpm" + query));
    entries.emplace_back("tracking_pixel", Value::string(root + "/pixel/track" + query));
    entries.emplace_back("id", Value::string(ad.id));
    return Value::dictionary(entries);
}

// The card of contact ads: fixed texts, with the home page and image as full URLs under base; its
// phone number matches kPhoneURL.
Value SampleAds::contactCard(std::string_view base) {
    std::string root(base);
    return Value::dictionary({
        {"name", Value::string("Zindle Test Shop")},
        {"organization", Value::string("Zindle Test Shop")},
        {"phonenums", Value::dictionary({{"work", Value::string("555-0142")},
                                         {"fax", Value::string("555-0143")}})},
        {"emails", Value::dictionary({{"work", Value::string("shop@zindle.test")}})},
        {"links", Value::dictionary({{"home page", Value::string(root + "/landing/shop")}})},
        {"addresses", Value::dictionary(
                          {{"work", Value::dictionary({{"Street", Value::string("1 Answer Lane")},
                                                       {"City", Value::string("Ballton")},
                                                       {"State", Value::string("CA")},
                                                       {"ZIP", Value::string("90000")},
                                                       {"Country", Value::string("Testland")}})}})},
        {"note", Value::string("Fortune balls and answer books since 2009.")},
        {"image", Value::string(root + "/static/iphone/pictures/diamond.png")},
    });
}

} // namespace zindle::adserver
