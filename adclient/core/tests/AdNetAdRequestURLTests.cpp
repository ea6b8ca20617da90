// The ad request's URL as AdNetAdRequest builds it, without any server: the exact text for a
// known app, and hostile answers that must travel as one value each.

#include "adclient/core/AdNetAdRequest.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/tests/AdNetAdFixture.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "adclient/core/tests/TestAppIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle::test {
namespace {

using Parameters = AdNetAdRequest::Parameters;

class AdNetAdRequestURLTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        TestAppIdentity::install();
        AdNetConfiguration::setAdServer("http://ads.test:8080");
        // A fresh delegate per test keeps field changes made in one test out of the next.
        app = std::make_shared<TestAppDelegate>();
    }
    void TearDown() override {
        TestAppIdentity::forget();
        ServicesFixture::TearDown();
    }

    // Builds a request for the fixture's app and returns the URL made from that request's own
    // parameters; in the tests below format 0 gives ad_type=bar and format 1 gives
    // ad_type=full_screen.
    std::string url(int format = 0) const {
        const AdNetAdRequest request(app, format);
        return request.url(request.parameters());
    }

    // The pairs of a query as a server reads them: split at "&" and "=", then unescaped.
    // Fails the test on text that is not escaped as the query's contract says.
    static Parameters parsed(std::string_view query) {
        // Only unreserved characters may stand as they are, and "%" must be followed by two
        // uppercase hex digits, so a raw space, a "+", lowercase hex or a lone trailing "%" all
        // fail the test; for example "pizza%20near%20me" reads back as "pizza near me".
        auto unescaped = [](std::string_view text) {
            std::string out;
            for (size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' ||
                                   c == '_' || c == '.' || c == '~';
                if (plain) {
                    out += c;
                    continue;
                }
                // substr clamps at the end of the text, so a "%" among the last two characters
                // gives fewer than two digits and is caught by the size check.
                const std::string hex(text.substr(i + 1, 2));
                if (c != '%' || hex.size() != 2 ||
                    hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
                    ADD_FAILURE() << "not escaped as a query must be: " << text;
                    return out;
                }
                // Base 16, so "%00" becomes a NUL character that is appended like any other, which
                // lets the embedded-NUL value round-trip.
                out += static_cast<char>(std::stoi(hex, nullptr, 16));
                i += 2;
            }
            return out;
        };
        Parameters pairs;
        while (!query.empty()) {
            // find gives npos when no "&" is left, and the min turns that into the end of the
            // text, so the last pair runs to the end.
            const size_t end = std::min(query.find('&'), query.size());
            const std::string_view pair = query.substr(0, end);
            const size_t equals = pair.find('=');
            EXPECT_NE(equals, std::string_view::npos) << pair;
            pairs.emplace_back(unescaped(pair.substr(0, equals)),
                               unescaped(pair.substr(equals + 1)));
            // Drops the pair and its "&"; for the last pair end equals the size, so the view
            // becomes empty and the loop stops.
            query.remove_prefix(std::min(end + 1, query.size()));
        }
        return pairs;
    }

    std::shared_ptr<TestAppDelegate> app;
};

// The expected text pins the order of the pairs as well as their values, so any reordering in the
// builder breaks this test even when the server would read the same data.
TEST_F(AdNetAdRequestURLTest, AKnownAppGivesExactlyThisURL) {
    // Only the "ad_type" pair between this and appPart changes with the format.
    const std::string fixed = "s=pub-1&f=jsonp&v=41834283-tQPL-8468vd648umeih92&ex=1&client_sdk=1";
    // The app identity pairs, with the brackets in their keys escaped as %5B and %5D.
    const std::string appPart = "&isu=0123456789abcdef0123456789abcdef01234567&pub_data%5Bdisplay_"
                                "name%5D=Ball&pub_data%5Bname%5D="
                                "Zindle&pub_data%5Bidentifier%5D=org.zindle.ball";
    EXPECT_EQ(url(),
              "http://ads.test:8080/ad_source.php?" + fixed + "&ad_type=bar" + appPart + "&l=en");
    EXPECT_EQ(url(1), "http://ads.test:8080/ad_source.php?" + fixed + "&ad_type=full_screen" +
                          appPart + "&l=en");

    // Each optional field adds its pair at a fixed place, and l=en sits between the postal pair
    // and the search pair. The endpoint replaces the whole base, including the path.
    app->testAd = true;
    app->testAction = std::string("call");
    app->postal = std::string("10115");
    app->search = std::string("pizza near me");
    app->keywordText = std::string("food");
    app->endpoint = std::string("https://other.test/x.php");
    // The space is escaped as %20, not as "+".
    EXPECT_EQ(url(), "https://other.test/x.php?" + fixed + "&ad_type=bar" + appPart +
                         "&m=test&test_action=call&d%5Bpc%5D=10115&l=en&search=pizza%20near%20me"
                         "&k=food");

    // Without a publisher, or without an app, there are no parameters, but still the endpoint.
    app->publisher = std::nullopt;
    // Without a publisher the parameters come out empty, so the URL is the endpoint followed by
    // "?" alone.
    EXPECT_EQ(url(), "https://other.test/x.php?");
    // A request whose delegate is already gone has no parameters and no demographics, and its URL
    // falls back to the configured server and the default path.
    const AdNetAdRequest orphan(std::weak_ptr<AdNetDelegate>(), 0);
    EXPECT_FALSE(orphan.parameters());
    EXPECT_TRUE(orphan.userDemographicInfo().empty());
    EXPECT_EQ(orphan.url(orphan.parameters()), "http://ads.test:8080/ad_source.php?");
}

TEST_F(AdNetAdRequestURLTest, HostileAnswersTravelAsOneValueEach) {
    // The string with the NUL is given an explicit length of 8 so the NUL and the rest are kept.
    const std::vector<std::string> hostile{
        "a&s=evil",
        "k=v=w",
        "#fragment",
        "100%",
        "%41%zz%",
        "a+b c\td",
        "line\r\nHost: evil.test",
        std::string("nul\0byte", 8),
        "\xff\xfe not UTF-8 \xc3",
        "caf\xc3\xa9 \xe2\x9c\x93",
        "../../etc/passwd?x=1;y",
        "[]{}<>\"'`|\\^",
        std::string(5000, '&'),
        "",
    };
    for (const std::string& value : hostile) {
        // Only the first 40 characters go into the trace, so the 5000-character case stays
        // readable.
        SCOPED_TRACE(value.substr(0, 40));
        // The same value goes into three fields, so it must arrive as three separate pairs.
        app->publisher = value;
        app->keywordText = value;
        app->search = value;
        const AdNetAdRequest request(app, 0);
        const auto params = request.parameters();
        // A publisher that is set, even to the empty string, still gives parameters, unlike
        // nullopt.
        ASSERT_TRUE(params);
        const std::string built = request.url(params);
        const std::string prefix = "http://ads.test:8080/ad_source.php?";
        ASSERT_EQ(built.compare(0, prefix.size(), prefix), 0) << built;
        // The server reads back the very pairs that were built, in order; "s" only once.
        EXPECT_EQ(parsed(std::string_view(built).substr(prefix.size())), *params);
        EXPECT_EQ(params->front(), (std::pair<std::string, std::string>("s", value)));
    }
}

} // namespace
} // namespace zindle::test
