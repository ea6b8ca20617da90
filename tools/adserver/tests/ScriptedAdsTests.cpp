#include "tools/adserver/ScriptedAds.h"

#include "testing/AdServerProcess.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zindle::adserver {
namespace {

// A file that exists for the test's lifetime.
class TempFile {
public:
    // The name joins the process id with a per-process counter, so several files in one test, or
    // test binaries running side by side, do not collide. For pid 4321 the first file is
    // adserver-ads-4321-0.json and the next one ends in -1.json.
    explicit TempFile(const std::string& text) {
        path_ =
            (std::filesystem::temp_directory_path() / ("adserver-ads-" + std::to_string(getpid()) +
                                                       "-" + std::to_string(counter_++) + ".json"))
                .string();
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream(path_, std::ios::binary) << text;
    }
    // Each test declares its TempFile before the server, so the server is destroyed first and the
    // file is removed after it.
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    // This counter is shared by every TempFile in the process and goes up by one per file.
    static inline int counter_ = 0;
    std::string path_;
};

// Four requests go to three entries. The middle entry is a JSON string holding text that is not
// valid JSON, and the fourth request wraps around to the first entry.
TEST(ScriptedAds, ServesAdsInOrderThenFromTheStart) {
    TempFile file(R"([
        {"text": "first", "6": "url", "jsonp_url": "{base}/click?ad=text-url"},
        "{\"6\": broken",
        {"text": "third {base}", "list": ["{base}/a", 1]}
    ])");
    test::AdServerProcess server(ADNET_SERVER_PATH, {"--ads", file.path()});
    // A port of zero or less means the server did not come up, so the server's first output line
    // is printed as the reason.
    ASSERT_GT(server.port(), 0) << server.firstLine();
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    httplib::Client client("127.0.0.1", server.port());
    std::vector<std::string> bodies;
    for (int i = 0; i < 4; ++i) {
        // Scripted answers skip the publisher check: the tests choose what comes back.
        auto result = client.Get("/ad_source.php");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        bodies.push_back(result->body);
    }
    auto parse = [](const std::string& body) {
        return JSONDeserializer::deserializer()->deserialize(body);
    };
    EXPECT_EQ(parse(bodies[0])["text"].str(), "first");
    EXPECT_EQ(parse(bodies[0])["jsonp_url"].str(), base + "/click?ad=text-url");
    EXPECT_EQ(bodies[1], "{\"6\": broken") << "a string is the raw body";
    // {base} is replaced inside free text, here after "third ", and not only at the start of a
    // URL.
    EXPECT_EQ(parse(bodies[2])["text"].str(), "third " + base);
    // Only strings change: the number 1 beside "{base}/a" in "list" is left as it is.
    EXPECT_EQ(parse(bodies[2])["list"][0].str(), base + "/a");
    // The fourth body matches the first byte for byte, so the cycle restarts rather than repeating
    // the last ad or failing.
    EXPECT_EQ(bodies[3], bodies[0]);
    // Built-in routes stay: the scripted click URL reaches the sample click answers.
    auto click = client.Get("/click?ad=text-url");
    ASSERT_TRUE(click);
    // The built-in click route answers with a redirect_url on the same base.
    EXPECT_EQ(parse(click->body)["redirect_url"].str(), base + "/landing/welcome");
}

TEST(ScriptedAds, FlexMarkupPassesThroughUntouched) {
    // Every kind of value a flex ad's markup may hold, and some it should not: only {base}
    // changes on the way to the client.
    const std::string markup = R"({
        "$": {"orb": {"u": "{base}/static/iphone/flex/orb.png"}, "odd": [1], "none": null},
        "ta": [0, 0, 320.5, 48], "itid": 0.25, "ucat": false,
        "v": [
            {"t": "l", "f": [1.5, -2, 1e3, 4.75], "x": "Gr\u00fc\u00dfe \"quoted\" \\ {base}",
             "fco": [0.443, 0.514, 0.631, 1], "fs": "12px", "ut": "headline", "cav": null},
            {"t": "p", "ip": -1, "p": [{"v": []}, {"v": [
                {"t": "P", "ag": {}, "a": [{"t": "K", "kp": "transform", "vt": "AT",
                                           "vs": [[1, 0, 0, 1, 0.125, -7]], "kt": [0, 1],
                                           "tfs": [], "ar": true}]}]}]}
        ],
        "extra": {"deep": [[[[]]]], "big": 12345678901234, "tiny": 1e-300, "neg": -0.5}
    })";
    // The markup text is spliced in as the "markup" value of the only ad, using the object form
    // {"ads": [...]} of the file.
    TempFile file(R"({"ads": [{"6": "url", "jsonp_url": "{base}/click", "markup": )" + markup +
                  "}]}");
    test::AdServerProcess server(ADNET_SERVER_PATH, {"--ads", file.path()});
    ASSERT_GT(server.port(), 0) << server.firstLine();
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    httplib::Client client("127.0.0.1", server.port());
    auto result = client.Get("/ad_source.php");
    ASSERT_TRUE(result);
    Value served = JSONDeserializer::deserializer()->deserialize(result->body)["markup"];
    // The expected value goes through the same library: parse the markup, then replace {base} in
    // it.
    Value expected =
        ScriptedAds::withBase(JSONDeserializer::deserializer()->deserialize(markup), base);
    // This requires a real dictionary, so a markup that failed to parse on both sides cannot pass
    // the equality checks below.
    ASSERT_TRUE(expected.isDictionary());
    EXPECT_EQ(served, expected);
    EXPECT_EQ(JSONSerializer::serializer()->serializeObject(served),
              JSONSerializer::serializer()->serializeObject(expected))
        << "same keys in the same order, same numbers";
    EXPECT_EQ(served["$"]["orb"]["u"].str(), base + "/static/iphone/flex/orb.png");
    EXPECT_EQ(served["v"][0]["x"].str(), "Gr\u00fc\u00dfe \"quoted\" \\ " + base);
    EXPECT_TRUE(served["ucat"].isBool());
    EXPECT_TRUE(served["v"][1]["p"][1]["v"][0]["a"][0]["ar"].isBool());
    EXPECT_TRUE(served["v"][0]["cav"].isNull()) << "a present null still counts for \"cav\"";
    EXPECT_TRUE(served["$"]["none"].isNull());
    // 12345678901234 needs more than 32 bits and 1e-300 is near the bottom of double range; both
    // must come back exactly.
    EXPECT_EQ(served["extra"]["big"].doubleValue(), 12345678901234.0);
    EXPECT_EQ(served["extra"]["tiny"].doubleValue(), 1e-300);
    EXPECT_EQ(served["v"][0]["fco"][0].doubleValue(), 0.443);
}

// A key without a query matches its path with any query, and a key with a query matches only that
// exact target. An object page without response keys is sent as JSON, a string page as UTF-8 HTML,
// and an array as JSON. An object with "status" describes the whole response.
TEST(ScriptedAds, PagesOverrideBuiltInRoutes) {
    TempFile file(R"({
        "ads": [{"6": "url", "jsonp_url": "{base}/click?ad=mine"}],
        "pages": {
            "/click?ad=mine": {"redirect_url": "{base}/landing/mine"},
            "/click": {"redirect_url": "any query"},
            "/landing/mine": "<title>Mine</title><a href=\"{base}/x\">x</a>",
            "/landing/welcome": "<title>Replaced</title>",
            "/suggest": {"status": 503, "type": "text/plain", "body": "down at {base}"},
            "/aff/start": {"status": 302, "headers": {"Location": "{base}/landing/mine"}},
            "/list": [1, "two"],
            "/static/iphone/img/url.png": {"status": 404}
        }
    })");
    test::AdServerProcess server(ADNET_SERVER_PATH, {"--ads", file.path()});
    ASSERT_GT(server.port(), 0) << server.firstLine();
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    httplib::Client client("127.0.0.1", server.port());

    struct Case {
        std::string target;
        int status;
        std::string type;
        std::string body;
    };
    for (const Case& c : std::vector<Case>{
             {"/click?ad=mine", 200, "application/json",
              R"({"redirect_url":"http:\/\/127.0.0.1:)" + std::to_string(server.port()) +
                  R"(\/landing\/mine"})"},
             {"/click?ad=text-url", 200, "application/json", R"({"redirect_url":"any query"})"},
             {"/click", 200, "application/json", R"({"redirect_url":"any query"})"},
             {"/landing/mine", 200, "text/html; charset=utf-8",
              "<title>Mine</title><a href=\"" + base + "/x\">x</a>"},
             {"/landing/welcome?from=ad", 200, "text/html; charset=utf-8",
              "<title>Replaced</title>"},
             {"/suggest?ad=x&query=a", 503, "text/plain", "down at " + base},
             {"/list", 200, "application/json", R"([1,"two"])"},
             {"/static/iphone/img/url.png", 404, "text/plain", ""},
         }) {
        SCOPED_TRACE(c.target);
        auto result = client.Get(c.target.c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(result->body, c.body);
    }
    // httplib's client does not follow redirects unless told to, so the 302 and its Location
    // header are seen directly.
    auto redirect = client.Get("/aff/start?app=x&id=1");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), base + "/landing/mine");
    // Routes without a page are the built-in ones.
    auto icon = client.Get("/static/iphone/img/app.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 200);
    // A page POSTed to answers the same.
    auto posted = client.Post("/click?ad=mine", "{}", "application/json");
    ASSERT_TRUE(posted);
    // Any body containing "landing" counts, which shows the page's redirect_url was served to a
    // POST as well.
    EXPECT_NE(posted->body.find("landing"), std::string::npos);
}

// Each case calls fromText without a server; the expected reason only has to appear somewhere in
// the error.
TEST(ScriptedAds, MalformedFilesAreRefusedWithAReason) {
    struct Case {
        std::string text;
        std::string reason; // part of the message
    };
    for (const Case& c : std::vector<Case>{
             {"", "empty file"},
             {"  \n", "empty file"},
             {"{\"ads\": [", "not JSON"},
             {"nonsense", "not JSON"},
             {"[{\"6\": \"url\"}] [2]", "text after the value at byte 15"},
             {"42", "expected an array"},
             {"\"text\"", "expected an array"},
             {R"({"ads": {}})", "\"ads\" must be an array"},
             {R"({"ads": [], "page": {}})", "unknown key \"page\""},
             {R"({"pages": []})", "\"pages\" must be an object"},
             {R"([{"6": "url"}, 3])", "ads[1] is neither"},
             {R"({"pages": {"landing": "x"}})", "must begin with \"/\""},
             {R"({"pages": {"/a": 1}})", "must be an object, an array or a string"},
             {R"({"pages": {"/a": {"status": "200"}}})", "\"status\" must be"},
             {R"({"pages": {"/a": {"status": 99}}})", "\"status\" must be"},
             {R"({"pages": {"/a": {"status": 200.5}}})", "\"status\" must be"},
             {R"({"pages": {"/a": {"status": 200, "bdy": ""}}})", "unknown key \"bdy\""},
             {R"({"pages": {"/a": {"status": 200, "body": 1}}})", "\"body\" must be"},
             {R"({"pages": {"/a": {"status": 200, "type": []}}})", "\"type\" must be"},
             {R"({"pages": {"/a": {"status": 302, "headers": {"Location": "a\r\nX: y"}}}})",
              "without line breaks"},
             {R"({"pages": {"/a": {"status": 302, "headers": {"Location": 1}}}})",
              "\"headers\" must be"},
         }) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ScriptedAds::fromText(c.text, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    // A file with only "pages" is valid; hasAds() is then false.
    auto pagesOnly = ScriptedAds::fromText(R"({"pages": {"/a?b=1": "x"}})", error);
    ASSERT_TRUE(pagesOnly) << error;
    EXPECT_FALSE(pagesOnly->hasAds()) << "the sample ads then";
    EXPECT_TRUE(pagesOnly->page("/a?b=1", "b"));
    // "/a" and "/a?b=2" both miss the key "/a?b=1".
    EXPECT_FALSE(pagesOnly->page("/a", "b")) << "a key with a query matches only that query";
    EXPECT_FALSE(pagesOnly->page("/a?b=2", "b"));
}

// Three launches must fail: a truncated JSON file, a path that does not exist, and --ads with no
// value. Each must exit with status 2, print a message starting "adnet-server: --ads" and never
// print "listening".
TEST(ScriptedAds, TheProgramStopsOnABadFile) {
    TempFile broken("[{\"6\": \"url\"},");
    const std::vector<std::vector<std::string>> runs = {
        {"--port", "0", "--ads", broken.path()},
        {"--port", "0", "--ads", "/nonexistent/ads.json"},
        {"--port", "0", "--ads"}};
    for (const auto& arguments : runs) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        auto [status, output] = test::AdServerProcess::runToEnd(ADNET_SERVER_PATH, arguments);
        EXPECT_EQ(status, 2);
        EXPECT_NE(output.find("adnet-server: --ads"), std::string::npos) << output;
        EXPECT_EQ(output.find("listening"), std::string::npos);
    }
}

TEST(ScriptedAds, BaseIsReplacedEverywhere) {
    // Every complete "{base}" is replaced, but the unfinished "{base" at the end stays as text.
    EXPECT_EQ(ScriptedAds::withBase("{base}/a?u={base}/b{base", "http://h:1"),
              "http://h:1/a?u=http://h:1/b{base");
    Value value = JSONDeserializer::deserializer()->deserialize(
        R"({"{base}": ["{base}", {"k": "x{base}"}], "n": 1})");
    // Dictionary keys are replaced as well as string values at any depth, while numbers stay
    // unchanged.
    Value replaced = ScriptedAds::withBase(value, "B");
    EXPECT_EQ(replaced, JSONDeserializer::deserializer()->deserialize(
                            R"({"B": ["B", {"k": "xB"}], "n": 1})"));
}

} // namespace
} // namespace zindle::adserver
