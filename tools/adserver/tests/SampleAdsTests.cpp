/*
 * Tests the sample ad network end to end against one adnet-server child shared by the whole suite:
 * the ad rotation, pictures, pixels and icons, click answers, store redirect hops, landing pages
 * and the canvas page. The fixture's fetch sends every URL to the child's loopback port but puts
 * the URL's own host and port in the Host header. Answers naming affiliate.localhost or
 * store.localhost are therefore served by the same process. fetchJSON and fetchImage wrap fetch
 * with status checks and decode the body. Because the child lives for the whole suite, any state
 * it keeps is shared by the tests, so the rotation test compares against its own first ad.
 */
#include "tools/adserver/AdSource.h"
#include "tools/adserver/BaseURL.h"
#include "tools/adserver/LandingPages.h"
#include "tools/adserver/SampleAds.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "testing/AdServerProcess.h"
#include "json/JSONDeserializer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <set>

namespace zindle::adserver {
namespace {

// Fifteen lowercase hex digits, the form the publisher check accepts; UnknownPublishersGetNoAction
// shows 14 or 16 digits, uppercase and non-hex being refused.
constexpr const char* kPublisher = "0123456789abcde";

// One adnet-server child for every test of this file.
class SampleAdsServer : public ::testing::Test {
protected:
    // Started once for the suite; if it fails to come up, port() is 0.
    static void SetUpTestSuite() {
        server_ = std::make_unique<test::AdServerProcess>(ADNET_SERVER_PATH);
    }
    static void TearDownTestSuite() { server_.reset(); }

    static std::string base() { return "http://127.0.0.1:" + std::to_string(server_->port()); }

    // GET (or POST with a body) of a URL on this server, whatever host it names; the Host
    // header carries the URL's host and port.
    static httplib::Result fetch(const std::string& url, const std::string* postBody = nullptr) {
        auto schemeEnd = url.find("://");
        EXPECT_NE(schemeEnd, std::string::npos) << url;
        auto pathStart = url.find('/', schemeEnd + 3);
        std::string authority = url.substr(schemeEnd + 3, pathStart - schemeEnd - 3);
        std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
        httplib::Client client("127.0.0.1", server_->port());
        httplib::Headers headers = {{"Host", authority}};
        if (postBody) {
            return client.Post(path.c_str(), headers, *postBody, "application/json");
        }
        return client.Get(path.c_str(), headers);
    }

    // Failures are non-fatal expectations, so the test goes on; with no response it returns an
    // empty Value.
    static Value fetchJSON(const std::string& url, const std::string* postBody = nullptr) {
        auto result = fetch(url, postBody);
        EXPECT_TRUE(result) << url;
        if (!result) {
            return {};
        }
        EXPECT_EQ(result->status, 200) << url;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << url;
        return JSONDeserializer::deserializer()->deserialize(result->body);
    }

    static Value adRequest(const std::string& query) {
        return fetchJSON(base() + "/ad_source.php?" + query);
    }

    // Returns null only when no response came; a non-200 answer is flagged, but its body is still
    // passed to the decoder.
    static std::shared_ptr<Image> fetchImage(const std::string& url) {
        auto result = fetch(url);
        EXPECT_TRUE(result && result->status == 200) << url;
        return result ? Image::imageWithData(result->body) : nullptr;
    }

    static std::unique_ptr<test::AdServerProcess> server_;
};

std::unique_ptr<test::AdServerProcess> SampleAdsServer::server_;

// Lines of a classic ad's text in the banner's text area (227 points of bold 13-point text).
int textLines(const std::string& text) {
    auto font = Font::fontWithName("Helvetica-Bold", 13);
    EXPECT_TRUE(font);
    if (!font) {
        return 0;
    }
    // Returns only 1 or 2: any laid-out height above 24 points counts as two lines, which splits
    // text ads into the text1 and text2 kinds.
    Size size = TextLayout::sizeConstrained(text, *font, {227, 48});
    return size.height > 24 ? 2 : 1;
}

// Requests exactly one round of the rotation (count ads) and expects count distinct ids covering
// all eight actions and all five kinds; one more request must give the first id again. Every URL
// each ad names is fetched, so a broken link in any sample ad fails here.
TEST_F(SampleAdsServer, RotationCoversEveryKindAndActionWithWorkingURLs) {
    ASSERT_GT(server_->port(), 0);
    const size_t count = SampleAds::rotation().size();
    std::set<std::string> ids;
    std::set<std::string> actions;
    std::set<std::string> kinds;
    std::string firstId;
    for (size_t i = 0; i < count; ++i) {
        Value ad = adRequest(std::string("s=") + kPublisher + "&f=jsonp");
        ASSERT_TRUE(ad.isDictionary());
        std::string id = ad["id"].str();
        SCOPED_TRACE(id);
        if (i == 0) {
            firstId = id;
        }
        // insert reports false for an id already seen, which would mean an ad repeated within the
        // round.
        EXPECT_TRUE(ids.insert(id).second) << "each ad once per round";
        std::string action = ad["6"].str();
        actions.insert(action);
        EXPECT_FALSE(ad["8"].str().empty()) << "a title";
        for (const char* key : {"jsonp_url", "cpm_url", "tracking_pixel"}) {
            EXPECT_TRUE(ad[key].str().starts_with(base() + "/")) << key;
        }

        // A flex ad carries markup with a "$" dictionary of assets, each with a "u" URL, and a "v"
        // array.
        if (ad.contains("markup")) {
            // A flex ad: its markup names its pictures as assets on this server.
            kinds.insert("flex");
            Value assets = ad["markup"]["$"];
            ASSERT_TRUE(assets.isDictionary() && assets.size() > 0);
            for (size_t n = 0; n < assets.size(); ++n) {
                std::string url = assets.valueAt(n)["u"].str();
                EXPECT_TRUE(url.starts_with(base() + "/static/iphone/flex/")) << url;
                EXPECT_TRUE(fetchImage(url)) << "the asset decodes: " << url;
            }
            EXPECT_TRUE(ad["markup"]["v"].isArray());
            EXPECT_FALSE(ad.contains("204") || ad.contains("banner")) << "no classic picture";
        } else {
            // The picture: a path on the static host ("204") or a full URL ("banner").
            std::shared_ptr<Image> picture;
            // "banner" holds a full URL; otherwise "204" is a path joined to base().
            if (ad.contains("banner")) {
                picture = fetchImage(ad["banner"].str());
            } else {
                ASSERT_TRUE(ad["204"].str().starts_with("/static/iphone/pictures/"));
                picture = fetchImage(base() + ad["204"].str());
            }
            ASSERT_TRUE(picture) << "the picture decodes";
            // The kind is chosen in order: "20" makes a search ad, then a full-URL banner must be
            // 320 x 48, and anything else is a text ad with a 38 x 38 picture, split into text1 or
            // text2 by line count.
            if (ad.contains("20")) {
                kinds.insert("search");
                EXPECT_TRUE(ad["suggestion_url"].str().starts_with(base() + "/"));
                // The suggestion URL already has a query, so &query is appended, and the first
                // suggestion echoes the decoded "will it".
                Value suggestions = fetchJSON(ad["suggestion_url"].str() + "&query=will%20it");
                EXPECT_EQ(suggestions["data"][0].str(), "will it");
                EXPECT_EQ(fetch(ad["22"].str())->status, 200) << "the help page";
                EXPECT_EQ(action, "search");
            } else if (ad.contains("banner")) {
                kinds.insert("banner");
                EXPECT_EQ(picture->size(), (Size{320, 48}));
            } else {
                kinds.insert("text" + std::to_string(textLines(ad["text"].str())));
                EXPECT_EQ(picture->size(), (Size{38, 38}));
            }
        }

        // The action icon the client fetches: "18", else the action word.
        std::string icon = ad.contains("18") ? ad["18"].str() : action;
        if (ad.contains("18")) {
            EXPECT_NE(icon, action) << "18 only where the icon differs";
        }
        // Search ads get no static action-icon check.
        if (action != "search") {
            EXPECT_TRUE(fetchImage(base() + "/static/iphone/img/" + icon + ".png")) << icon;
        }

        for (const char* pixel : {"cpm_url", "tracking_pixel"}) {
            auto gif = fetchImage(ad[pixel].str());
            ASSERT_TRUE(gif) << pixel;
            EXPECT_EQ(gif->size(), (Size{1, 1}));
        }
        // A click is a POST of touch interactions; its answer must give an acquisition_url that
        // the server answers with 200.
        std::string touches = R"({"interactions":["0,10,20,0.5"]})";
        Value click = fetchJSON(ad["jsonp_url"].str(), &touches);
        ASSERT_TRUE(click.isDictionary());
        EXPECT_EQ(fetch(click["acquisition_url"].str())->status, 200);
    }
    EXPECT_EQ(actions, (std::set<std::string>{"url", "app", "itunes", "canvas", "call", "contact",
                                              "search", "sms"}));
    EXPECT_EQ(kinds, (std::set<std::string>{"text1", "text2", "banner", "search", "flex"}));
    // This request leaves out f=jsonp yet must still return the round's first id.
    EXPECT_EQ(adRequest(std::string("s=") + kPublisher)["id"].str(), firstId) << "wraps around";
}

TEST_F(SampleAdsServer, AnswersNameTheHostTheRequestCameInOn) {
    std::string port = std::to_string(server_->port());
    // Sent with Host localhost:port, so the click URL in the answer names localhost, not
    // 127.0.0.1.
    Value ad = fetchJSON("http://localhost:" + port + "/ad_source.php?s=" + kPublisher);
    EXPECT_TRUE(ad["jsonp_url"].str().starts_with("http://localhost:" + port + "/click?ad="));

    struct Case {
        std::string authority;
        bool plain;
    };
    // A host or bracketed IPv6 address with an optional all-digit port is plain. An empty string,
    // a space, a quote, a slash, a bare colon, a non-numeric port or an unclosed bracket is not.
    for (const Case& c : std::vector<Case>{{"127.0.0.1:8080", true},
                                           {"localhost", true},
                                           {"[::1]:80", true},
                                           {"", false},
                                           {"a b", false},
                                           {"evil\"/x", false},
                                           {"host:", false},
                                           {"host:12ab", false},
                                           {"[::1", false},
                                           {"host/path", false}}) {
        EXPECT_EQ(BaseURL::isPlainAuthority(c.authority), c.plain) << c.authority;
    }
    // A hostile Host header is not copied into the answer.
    httplib::Client client("127.0.0.1", server_->port());
    auto result = client.Get(("/ad_source.php?s=" + std::string(kPublisher)).c_str(),
                             {{"Host", "x\"><script>"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body.find("script"), std::string::npos);
    EXPECT_NE(result->body.find("127.0.0.1:" + port), std::string::npos);
}

TEST_F(SampleAdsServer, UnknownPublishersGetNoAction) {
    // Cases: no s, an empty s, 14 and 16 digits, uppercase, a non-hex g, and test mode without s.
    // Each still gets a JSON dictionary, but with no action "6" and no click URL.
    for (const char* query : {"", "s=", "s=0123456789abcd", "s=0123456789abcdef",
                              "s=0123456789ABCDE", "s=0123456789abcdg", "f=jsonp&m=test"}) {
        SCOPED_TRACE(query);
        Value answer = adRequest(query);
        ASSERT_TRUE(answer.isDictionary());
        EXPECT_FALSE(answer.contains("6"));
        EXPECT_FALSE(answer.contains("jsonp_url"));
    }
    EXPECT_TRUE(AdSource::isPublisherId(kPublisher));
}

TEST_F(SampleAdsServer, TestAdsFollowTestAction) {
    // With m=test, test_action picks the ad test-<action>; without it the ad is a url ad whose
    // text starts with "Test ad: ". An unknown action such as fax is kept as the action word, its
    // icon "18" falls back to url, and its click redirects to a landing page.
    std::string test = std::string("s=") + kPublisher + "&m=test";
    for (const char* action :
         {"url", "app", "itunes", "canvas", "call", "contact", "search", "sms"}) {
        SCOPED_TRACE(action);
        Value ad = adRequest(test + "&test_action=" + action);
        EXPECT_EQ(ad["6"].str(), action);
        EXPECT_EQ(ad["id"].str(), std::string("test-") + action);
        EXPECT_TRUE(fetchJSON(ad["jsonp_url"].str()).isDictionary()) << "its click answers";
    }
    Value plain = adRequest(test);
    EXPECT_EQ(plain["6"].str(), "url");
    EXPECT_TRUE(plain["text"].str().starts_with("Test ad: "));
    Value other = adRequest(test + "&test_action=fax");
    EXPECT_EQ(other["6"].str(), "fax");
    EXPECT_EQ(other["18"].str(), "url") << "an icon that exists";
    EXPECT_TRUE(fetchJSON(other["jsonp_url"].str())["redirect_url"].str().starts_with(base() +
                                                                                      "/landing/"));
}

TEST_F(SampleAdsServer, ClickAnswersFollowTheAction) {
    std::string port = std::to_string(server_->port());
    // affiliate.localhost still reaches this server through fetch's Host header.
    std::string affiliate = "http://affiliate.localhost:" + port + "/aff/start?app=";
    struct Case {
        std::string id;
        std::string redirect; // prefix of "redirect_url"; empty: none
    };
    // Each click's redirect_url must equal the expected value exactly (empty for the contact ad),
    // and each answer names its acquisition URL; http redirects are fetched once and must answer
    // below 400.
    for (const Case& c : std::vector<Case>{
             {"text-url", base() + "/landing/welcome"},
             {"banner-url", base() + "/landing/offers"},
             {"text-canvas", base() + "/landing/new-ball"},
             {"text-sms", base() + "/landing/messages"},
             {"text-call", "tel:555-0142"},
             {"text-app", affiliate + "zindle-deluxe&id=100001"},
             {"banner-itunes", affiliate + "night-sounds&id=100002"},
             {"text-contact", ""},
         }) {
        SCOPED_TRACE(c.id);
        Value answer = fetchJSON(base() + "/click?ad=" + c.id);
        EXPECT_EQ(answer["redirect_url"].str(), c.redirect);
        EXPECT_EQ(answer["acquisition_url"].str(), base() + "/acquisition?ad=" + c.id);
        if (c.redirect.starts_with("http")) {
            auto page = fetch(c.redirect);
            ASSERT_TRUE(page);
            EXPECT_LT(page->status, 400);
        }
    }

    Value contact = fetchJSON(base() + "/click?ad=text-contact")["contact"];
    EXPECT_EQ(contact["organization"].str(), "Zindle Test Shop");
    EXPECT_EQ(contact["phonenums"].size(), 2u);
    EXPECT_TRUE(contact["emails"].isDictionary());
    EXPECT_TRUE(contact["links"].isDictionary());
    EXPECT_EQ(contact["addresses"]["work"]["City"].str(), "Ballton");
    EXPECT_TRUE(fetchImage(contact["image"].str())) << "the contact's picture";

    // A search click lands on the results of the posted query, shown escaped.
    std::string body = R"({"query":"will <b>it</b> & rain","interactions":[]})";
    // The query is percent-encoded into the results URL (space %20, < %3C, / %2F, & %26), and the
    // results page shows it as HTML entities, so the raw <b> never appears.
    Value search = fetchJSON(base() + "/click?ad=search-tile", &body);
    EXPECT_EQ(search["redirect_url"].str(),
              base() + "/landing/results?q=will%20%3Cb%3Eit%3C%2Fb%3E%20%26%20rain");
    auto results = fetch(search["redirect_url"].str());
    ASSERT_TRUE(results);
    EXPECT_NE(results->body.find("will &lt;b&gt;it&lt;/b&gt; &amp; rain"), std::string::npos);
    EXPECT_EQ(results->body.find("<b>it"), std::string::npos);
    std::string notJSON = "query=x";
    // A body that is not JSON gives the results page with no q.
    EXPECT_EQ(fetchJSON(base() + "/click?ad=banner-search", &notJSON)["redirect_url"].str(),
              base() + "/landing/results");

    // An ad id the server does not know gets a 404 rather than a click answer.
    auto unknown = fetch(base() + "/click?ad=nothing");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST_F(SampleAdsServer, StoreLinksRedirectTwiceToTheStore) {
    std::string port = std::to_string(server_->port());
    std::string url = fetchJSON(base() + "/click?ad=banner-itunes")["redirect_url"].str();
    std::vector<std::string> hops;
    // Follows at most three hops: affiliate start, then hop with partner=zindle, then the store
    // page, which must answer 200 and name the app; the loop stops at the first answer that is not
    // a 302.
    for (int i = 0; i < 3; ++i) {
        auto result = fetch(url);
        ASSERT_TRUE(result) << url;
        if (result->status != 302) {
            EXPECT_EQ(result->status, 200);
            EXPECT_NE(result->body.find("night-sounds"), std::string::npos);
            break;
        }
        url = result->get_header_value("Location");
        hops.push_back(url);
    }
    EXPECT_EQ(hops, (std::vector<std::string>{
                        "http://affiliate.localhost:" + port +
                            "/aff/hop?app=night-sounds&id=100002&partner=zindle",
                        "http://store.localhost:" + port + "/app/night-sounds?id=100002"}));
    // The affiliate handler must refuse each of these with 400 and no Location: an uppercase app
    // name, a non-digit id, a hop without an id, and an app name with an encoded CR LF.
    for (const char* bad : {"/aff/start?app=Night&id=1", "/aff/start?app=x&id=1a", "/aff/hop?app=x",
                            "/aff/start?app=%0d%0aSet-Cookie:x&id=1"}) {
        auto result = fetch(base() + bad);
        ASSERT_TRUE(result) << bad;
        EXPECT_EQ(result->status, 400) << bad;
        EXPECT_FALSE(result->has_header("Location"));
    }
}

TEST_F(SampleAdsServer, LandingPagesAndTheCanvasPage) {
    // Each landing page needs a title and a link by path to every other landing page, and an
    // unknown name must give 404.
    for (const auto& name : LandingPages::names()) {
        SCOPED_TRACE(name);
        auto page = fetch(base() + "/landing/" + name);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("<title>"), std::string::npos);
        for (const auto& other : LandingPages::names()) {
            if (other != name) {
                EXPECT_NE(page->body.find("href=\"/landing/" + other + "\""), std::string::npos)
                    << "links to " << other;
            }
        }
    }
    EXPECT_EQ(fetch(base() + "/landing/nowhere")->status, 404);

    auto canvas = fetch(base() + "/static/iphone/canvas.html");
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->status, 200);
    // The canvas page must contain each listed piece of its script.
    for (const char* part :
         {"var adnet", "function cb(url, title)", "adnet://closecanvas", "adnet://launch?url="}) {
        EXPECT_NE(canvas->body.find(part), std::string::npos) << part;
    }
}

} // namespace
} // namespace zindle::adserver
