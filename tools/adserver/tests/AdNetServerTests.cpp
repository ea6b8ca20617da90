/*
 * Checks the ad network server at two levels: its built-in pictures and strings tables, looked up
 * directly through StaticContent and StringsTables, and the server program run as a child process
 * through AdServerProcess and driven over HTTP by httplib and raw sockets. The helpers pngSize and
 * parseTable turn served bytes back into dimensions and key/value pairs, so the tests can compare
 * them with what the ad client expects. Program tests read the server's log lines, written once
 * each answer has gone out, and match them against the requests made. Each program test starts its
 * own server, so no state carries over between tests.
 */
#include "tools/adserver/Pictures.h"
#include "tools/adserver/StaticContent.h"
#include "tools/adserver/StringsTables.h"
#include "json/JSONDeserializer.h"

#include "testing/AdServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <httplib.h>

#include <cstdio>
#include <map>
#include <regex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::adserver {
namespace {

// Dimensions read from a PNG; both stay zero when pngSize rejects the bytes, and no expected size
// is zero, so a rejected file fails the test.
struct PNGSize {
    int width = 0;
    int height = 0;
};

// Width and height from a PNG's header chunk; zeros when the bytes are no PNG.
PNGSize pngSize(const std::string& bytes) {
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    // At least 24 bytes are needed because the height ends at byte 23. The signature fills bytes
    // 0–7, and the IHDR chunk type must sit at bytes 12–15, after its 4-byte length.
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR")) {
        return {};
    }
    // Big-endian 32-bit read. Each byte goes through uint8_t first so a char above 0x7F isn't
    // sign-extended into the upper bits. Example: bytes 00 00 01 40 give 320.
    auto be32 = [&](size_t at) {
        return int((uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) |
                   (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]));
    };
    // The width lies at bytes 16–19 and the height at bytes 20–23, right after the chunk type.
    return {be32(16), be32(20)};
}

// Entries of a text-form strings table: "key" = "value"; (no escapes in our keys).
std::map<std::string, std::string> parseTable(const std::string& text) {
    std::map<std::string, std::string> entries;
    // Each side is a quoted run of plain characters or backslash pairs, so an escaped quote
    // doesn't end a key. Group 1 is the key and group 2 the value, both kept in escaped form. Text
    // with no matching entry yields an empty map.
    std::regex entry(R"re("((?:[^"\\]|\\.)*)" = "((?:[^"\\]|\\.)*)";)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry);
         it != std::sregex_iterator(); ++it) {
        // A repeated key fails the test, but parsing goes on and the later value replaces the
        // earlier one.
        EXPECT_FALSE(entries.count((*it)[1])) << "duplicate key " << (*it)[1];
        entries[(*it)[1]] = (*it)[2];
    }
    return entries;
}

TEST(StaticContent, ServesEveryPictureTheAdClientAsksForAtItsSize) {
    StaticContent content;
    struct Case {
        std::string path;
        PNGSize size;
    };
    std::vector<Case> cases;
    for (const char* name : {"back", "back_disable", "forward", "forward_disable"}) {
        cases.push_back({std::string("/static/iphone/browser/") + name + ".png", {30, 30}});
    }
    for (const char* word : {"url", "app", "itunes", "canvas", "call", "contact", "search", "video",
                             "map", "message"}) {
        cases.push_back({std::string("/static/iphone/img/") + word + ".png", {30, 30}});
    }
    // One icon and one banner for each ad sample, numbered from 1 through kSampleCount inclusive.
    for (int n = 1; n <= Pictures::kSampleCount; ++n) {
        cases.push_back({"/static/iphone/ads/icon" + std::to_string(n) + ".png", {38, 38}});
        cases.push_back({"/static/iphone/ads/banner" + std::to_string(n) + ".png", {320, 48}});
    }
    for (const char* name : {"sun", "diamond", "leaf", "lens"}) {
        cases.push_back({std::string("/static/iphone/pictures/") + name + ".png", {38, 38}});
    }
    for (const Case& c : cases) {
        // Names the path in any failure below. The ASSERT ends the whole test at the first missing
        // resource, not just this case.
        SCOPED_TRACE(c.path);
        const auto* resource = content.find(c.path);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->contentType, "image/png");
        PNGSize size = pngSize(resource->bytes);
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
    }
    // An unknown name under a known folder finds nothing rather than a default picture.
    EXPECT_EQ(content.find("/static/iphone/img/unknown.png"), nullptr);
    // Enabled and disabled icons are different drawings.
    EXPECT_NE(content.find("/static/iphone/browser/back.png")->bytes,
              content.find("/static/iphone/browser/back_disable.png")->bytes);
}

TEST(StringsTables, TranslateEveryKeyInEachLanguage) {
    const std::vector<std::string> expectedKeys = {"Ads by AdNet",
                                                   "Launch Safari",
                                                   "Email link",
                                                   "Cancel",
                                                   "Whoops",
                                                   "Ok",
                                                   "That page is not supported.",
                                                   "Couldn't connect to that page.",
                                                   "That file can't be displayed.",
                                                   "That page is too large to load.",
                                                   "That page is not secure.",
                                                   "That page could not be loaded.",
                                                   "Call %@?",
                                                   "Call",
                                                   "Send a text to %@?",
                                                   "Text",
                                                   "Add %@ to your Address Book?",
                                                   "Add"};
    // Vector equality checks order as well as content, so the keys must come back in this exact
    // sequence.
    EXPECT_EQ(StringsTables::keys(), expectedKeys);
    StaticContent content;
    for (const char* language : {"en", "de", "fr", "es"}) {
        SCOPED_TRACE(language);
        const auto* resource =
            content.find(std::string("/static/iphone/i18n/20090617/") + language + ".strings");
        ASSERT_NE(resource, nullptr);
        auto entries = parseTable(resource->bytes);
        // Equal counts, together with every expected key being present, rule out extra keys in a
        // table.
        EXPECT_EQ(entries.size(), expectedKeys.size());
        for (const auto& key : expectedKeys) {
            ASSERT_TRUE(entries.count(key)) << key;
            EXPECT_FALSE(entries[key].empty());
            if (std::string(language) == "en") {
                // English is the identity table: each value equals its own key.
                EXPECT_EQ(entries[key], key);
            }
            // A key with a %@ placeholder must keep it in every language, or the formatted text
            // would lose its argument.
            if (key.find("%@") != std::string::npos) {
                EXPECT_NE(entries[key].find("%@"), std::string::npos) << "keeps the placeholder";
            }
        }
        if (std::string(language) != "en") {
            // Cancel serves as one sample word that must differ from English in every other table,
            // showing the table is actually translated.
            EXPECT_NE(entries["Cancel"], "Cancel");
        }
    }
    // A language without a table gives a false result rather than falling back to English.
    EXPECT_FALSE(StringsTables::tableForLanguage("it"));
    // quoted wraps the text in double quotes and backslash-escapes quotes and backslashes: a"b\c
    // becomes "a\"b\\c".
    EXPECT_EQ(StringsTables::quoted("a\"b\\c"), R"("a\"b\\c")");
}

class AdNetServerProgram : public ::testing::Test {};

TEST_F(AdNetServerProgram, HelpAndBadOptions) {
    // The pair holds the exit status and the captured output of a run with only --help.
    auto [helpStatus, help] = test::AdServerProcess::runToEnd(ADNET_SERVER_PATH, {"--help"});
    EXPECT_EQ(helpStatus, 0);
    for (const char* option :
         {"--port N", "--ads FILE", "--fault MODE", "--slow-delay SECONDS", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    const std::vector<std::vector<std::string>> bads = {
        {"--port"}, {"--port", "70000"}, {"--port", "x"}, {"--fault", "nonsense"}, {"--what"}};
    for (const auto& bad : bads) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        auto [status, output] = test::AdServerProcess::runToEnd(ADNET_SERVER_PATH, bad);
        EXPECT_EQ(status, 2);
        EXPECT_NE(output.find("usage:"), std::string::npos);
    }
}

TEST_F(AdNetServerProgram, ServesStaticContentAndLogsEveryRequest) {
    test::AdServerProcess server(ADNET_SERVER_PATH);
    // When no port came up, the server's first output line is shown in the failure.
    ASSERT_GT(server.port(), 0) << server.firstLine();
    EXPECT_EQ(server.firstLine(), "listening on http://127.0.0.1:" + std::to_string(server.port()));

    httplib::Client client("127.0.0.1", server.port());
    // The query string must not affect the lookup, but it does appear in the logged path below.
    auto de = client.Get("/static/iphone/i18n/20090617/de.strings?v=1");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->status, 200);
    EXPECT_NE(de->body.find(R"("Cancel" = "Abbrechen";)"), std::string::npos);
    // Only the four listed languages have tables, so Italian must get a 404.
    auto other = client.Get("/static/iphone/i18n/20090617/it.strings");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    auto icon = client.Get("/static/iphone/browser/forward.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(pngSize(icon->body).width, 30);
    // The body holds a raw 0x01 byte, to check how the log writes control characters.
    auto posted = client.Post("/static/anything", "{\"a\":\"\x01\"}", "application/json");
    ASSERT_TRUE(posted);

    // The server logs each request once its answer has gone out, on the worker that served
    // it, so lines of requests on different connections may come in either order.
    auto lines = server.lines(4);
    ASSERT_EQ(lines.size(), 4u);
    // The client names itself in a User-Agent header, logged after the size.
    auto logged = [&](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            // Requiring ua=" right after the prefix makes the size match exactly, so a size of 9
            // can't pass as the start of 90.
            return line.starts_with(start + " ua=\"");
        });
    };
    EXPECT_TRUE(logged("GET /static/iphone/i18n/20090617/de.strings?v=1 200 " +
                       std::to_string(de->body.size())));
    // The 404 is logged with a size of 9.
    EXPECT_TRUE(logged("GET /static/iphone/i18n/20090617/it.strings 404 9"));
    EXPECT_TRUE(
        logged("GET /static/iphone/browser/forward.png 200 " + std::to_string(icon->body.size())));
    auto post = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("POST /static/anything ", 0) == 0;
    });
    ASSERT_NE(post, lines.end());
    // The POST body is logged after the text "body:", with the control byte written as \x01.
    EXPECT_NE(post->find(R"(body: {"a":"\x01"})"), std::string::npos) << *post;
}

TEST_F(AdNetServerProgram, LogsTheUserAgentAndDeviceIdentifier) {
    test::AdServerProcess server(ADNET_SERVER_PATH);
    ASSERT_GT(server.port(), 0);
    httplib::Client client("127.0.0.1", server.port());
    ASSERT_TRUE(
        client.Get("/pixel/cpm?ad=text-url", {{"User-Agent", "Zindle/1.0 (\"sim\"; \x01) 20090617"},
                                              {"X-ADNET-ISU", "0123abcd\x7f"}}));
    ASSERT_TRUE(
        client.Post("/click?ad=text-url", {{"X-ADNET-ISU", "0123abcd"}}, "{}", "application/json"));
    auto lines = server.lines(2);
    ASSERT_EQ(lines.size(), 2u);
    // Without a User-Agent header (a raw request) the line has no ua.
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Connection: close makes the server end the connection after answering, so the recv loop
    // below finishes.
    std::string raw = "GET /pixel/track?ad=x HTTP/1.1\r\nHost: a\r\nX-ADNET-ISU: 42\r\n"
                      "Connection: close\r\n\r\n";
    ASSERT_EQ(send(sock, raw.data(), raw.size(), 0), ssize_t(raw.size()));
    char buffer[256];
    // Reading until the server closes makes sure the answer has gone out, and with it the
    // request's log line.
    while (recv(sock, buffer, sizeof buffer, 0) > 0) {
    }
    close(sock);
    lines = server.lines(3);
    ASSERT_EQ(lines.size(), 3u);
    // This request started only after the first two lines were read, so its line is always third.
    // With no User-Agent, only the isu field follows the size.
    EXPECT_EQ(lines[2], "GET /pixel/track?ad=x 200 43 isu=42");
    // The first two may come from two connections, so in either order.
    if (lines[0].starts_with("POST ")) {
        // Puts the GET first, so the checks below don't depend on which worker logged first.
        std::swap(lines[0], lines[1]);
    }
    // Quotes become \x22, and bytes 0x01 and 0x7F are written as \x escapes, which keeps the line
    // printable.
    EXPECT_EQ(lines[0], R"(GET /pixel/cpm?ad=text-url 200 43 ua="Zindle/1.0 (\x22sim\x22; \x01) )"
                        R"(20090617" isu=0123abcd\x7f)");
    EXPECT_TRUE(lines[1].starts_with("POST /click?ad=text-url 200 "));
    // The POST body is logged after the device identifier.
    EXPECT_TRUE(lines[1].ends_with(" isu=0123abcd body: {}")) << lines[1];
}

TEST_F(AdNetServerProgram, SuggestionsAnswerTheDecodedQueryAndLogIt) {
    test::AdServerProcess server(ADNET_SERVER_PATH);
    ASSERT_GT(server.port(), 0);
    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        std::string escaped;
        std::string query;
        std::string logged;
    };
    // Each case gives the escaped query as sent, the query the server must decode, and its logged
    // form. In the log a quote shows as \x22, a backslash as \x5c and each non-ASCII byte as \xNN.
    // Example: %C3%A9 decodes to the two bytes C3 A9, which are logged as \xc3\xa9.
    const std::vector<Case> cases{
        {"AT%26T%20%3Dx%2By", "AT&T =x+y", R"(suggest query="AT&T =x+y")"},
        {"caf%C3%A9", "caf\xc3\xa9", R"(suggest query="caf\xc3\xa9")"},
        {"say%20%22hi%22%5C", "say \"hi\"\\", R"(suggest query="say \x22hi\x22\x5c")"},
        {"slow", "slow", R"(suggest query="slow")"},
    };
    // Lines pile up across requests, two per case, so 2, 4, 6 and then 8 lines are awaited.
    size_t expectedLines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        auto answer = client.Get("/suggest?ad=search-tile&query=" + c.escaped);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        Value data =
            JSONDeserializer::deserializer()->deserializeAsDictionary(answer->body)["data"];
        ASSERT_TRUE(data.isArray());
        // data is the JSON array under the answer's "data" key.
        EXPECT_EQ(data[0].str(), c.query) << "the first suggestion is the query itself";
        // The query's own line, then the request's.
        expectedLines += 2;
        auto lines = server.lines(expectedLines);
        ASSERT_EQ(lines.size(), expectedLines);
        // The newest two lines are counted from the end: first the query line, then the request
        // line.
        EXPECT_EQ(lines[expectedLines - 2], c.logged);
        EXPECT_TRUE(lines[expectedLines - 1].starts_with(
            "GET /suggest?ad=search-tile&query=" + c.escaped + " 200 "));
    }
}

TEST_F(AdNetServerProgram, RefusesHugeRequestBodies) {
    test::AdServerProcess server(ADNET_SERVER_PATH);
    ASSERT_GT(server.port(), 0);
    httplib::Client client("127.0.0.1", server.port());
    // A 2 MiB body must be refused with 413.
    auto huge =
        client.Post("/click?ad=text-url", std::string(2 * 1024 * 1024, '['), "application/json");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    // A normal post afterwards still gets 200, so the refusal leaves the server serving.
    auto small = client.Post("/click?ad=text-url", "{}", "application/json");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200);
}

TEST_F(AdNetServerProgram, ListensOnLoopbackOnly) {
    test::AdServerProcess server(ADNET_SERVER_PATH);
    ASSERT_GT(server.port(), 0);
    FILE* pipe = popen("cat /proc/net/tcp", "r");
    std::string table;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        table.append(buffer, n);
    }
    pclose(pipe);
    char local[32];
    // The port is written as four uppercase hex digits: port 8080 becomes 0100007F:1F90.
    std::snprintf(local, sizeof local, "0100007F:%04X", server.port());
    EXPECT_NE(table.find(local), std::string::npos) << "bound to 127.0.0.1";
    // 00000000 is the any-address binding, which must not appear for this port.
    std::snprintf(local, sizeof local, "00000000:%04X", server.port());
    EXPECT_EQ(table.find(local), std::string::npos) << "not bound to every address";
}

} // namespace
} // namespace zindle::adserver
