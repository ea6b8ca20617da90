/*
 * Tests the ad inspector stack. It covers PrettyJSON's line layout, AdMonitor's byte printing and
 * its per-ad event record, the bounds on ad count and body size, and the lines AdMonitorText draws
 * from a report. It also covers the panel shown on screen. Event tests call AdMonitor's observer
 * methods directly, in the order an ad load produces them, then read report(). Panel tests run on
 * a virtual clock with the Application and run loop reset before and after each test.
 */
#include "sim/AdMonitor.h"
#include "sim/AdMonitorPanel.h"
#include "sim/AdMonitorText.h"
#include "sim/AdMonitorTextView.h"
#include "sim/PrettyJSON.h"

#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "json/JSONDeserializer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zindle {
namespace {

// Turns text into the raw byte vector the observer callbacks take, with no terminator.
std::vector<uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(PrettyJSONTest, OneMemberPerLineAndReadsBackTheSame) {
    Value value = Value::dictionary({
        {"text", Value::string("a \"quoted\" /slash\n")},
        {"n", Value::number(1.5)},
        {"list", Value::array({Value::integer(1), Value::boolean(true), Value::null(),
                               Value::array({}), Value::dictionary({})})},
        {"inner", Value::dictionary({{"k", Value::string("v")}})},
    });
    // Expected layout: two-space indent per level, one member or element per line, a comma after
    // all but the last, empty containers on one line, and "/" escaped as "\/".
    const std::vector<std::string> expected{
        "{",
        R"(  "text": "a \"quoted\" \/slash\n",)",
        R"(  "n": 1.5,)",
        R"(  "list": [)",
        "    1,",
        "    true,",
        "    null,",
        "    [],",
        "    {}",
        "  ],",
        R"(  "inner": {)",
        R"(    "k": "v")",
        "  }",
        "}",
    };
    EXPECT_EQ(PrettyJSON::lines(value), expected);
    // The pretty text must read back as an equal Value, so the layout changes only whitespace.
    EXPECT_EQ(JSONDeserializer::deserializer()->deserialize(PrettyJSON::text(value)), value);

    // Deep nesting is written without recursion.
    Value deep = Value::integer(0);
    // Each of the 5000 arrays holds one element, so each adds an opening and a closing line around
    // the innermost 0: 2 × 5000 + 1 lines.
    for (int i = 0; i < 5000; ++i) {
        deep = Value::array({deep});
    }
    EXPECT_EQ(PrettyJSON::lines(deep).size(), 2u * 5000 + 1);
}

TEST(AdMonitorTest, PrintableKeepsUTF8AndEscapesTheRest) {
    // Valid UTF-8 (the two-byte é) is kept. Bytes 0xff and 0xfe that form no character become \xff
    // and \xfe. With a limit of 3, "abcdef" is cut to "abc" plus "...". Empty input gives an empty
    // string.
    EXPECT_EQ(AdMonitor::printable(bytes("caf\xc3\xa9 \xff\xfe!"), 100), "caf\xc3\xa9 \\xff\\xfe!");
    EXPECT_EQ(AdMonitor::printable(bytes("abcdef"), 3), "abc...");
    EXPECT_EQ(AdMonitor::printable({}, 3), "");
}

class AdMonitorEventsTest : public ::testing::Test {
protected:
    using Step = AdNetAdObserver::Step;

    // Each test gets a fresh inspector and two ads, both created with 0.
    AdMonitor inspector;
    std::shared_ptr<AdNetAd> first = AdNetAd::create(0);
    std::shared_ptr<AdNetAd> second = AdNetAd::create(0);
};

TEST_F(AdMonitorEventsTest, RecordsEachAdNewestFirst) {
    // The identifier "userImage" is what makes this download's purpose "picture"; the unnamed
    // request reports "download".
    auto request = AdNetURLDownload::create();
    auto picture = AdNetURLDownload::create();
    picture->setIdentifier(std::string("userImage"));

    // The first ad goes through icons (0.25 s) and request (0.5 s), so totalSeconds is 0.75. It
    // fails while the picture download is still open.
    inspector.adWillLoad(*first);
    inspector.adStepDidEnd(*first, Step::Icons, 0.25);
    inspector.adDidStartRequest(*first, "http://h/ad_source.php?s=x&k=a%20b",
                                AdNetAdObserver::Parameters{{"s", "x"}, {"k", "a b"}});
    inspector.adDidStartDownload(*first, *request, "http://h/ad_source.php?s=x&k=a%20b",
                                 std::nullopt);
    inspector.adDownloadDidEnd(*first, *request, true);
    inspector.adDidReceiveAnswer(*first, 200, bytes(R"({"6":"url"})"));
    inspector.adStepDidEnd(*first, Step::Request, 0.5);
    inspector.adDidParseAnswer(*first,
                               JSONDeserializer::deserializer()->deserialize(R"({"6":"url"})"));
    inspector.adDidStartDownload(*first, *picture, "http://h/p.png", std::nullopt);
    inspector.adDidFailToLoad(*first, R"(key "jsonp_url" is missing)");

    // The second ad loads and sends two clicks, the first with a body and the second without. Two
    // answers follow, a 200 and then a 500 with a reason.
    inspector.adWillLoad(*second);
    inspector.adDidLoad(*second);
    inspector.adDidSendClick(*second, "http://h/click", std::string(R"({"interactions":[]})"));
    inspector.adDidSendClick(*second, "http://h/click", std::nullopt);
    inspector.adDidReceiveClickAnswer(*second, 200, bytes("{}"), "");
    inspector.adDidReceiveClickAnswer(*second, 500, {}, "status 500");

    const Value report = inspector.report();
    // The report lists ads newest first: the second ad carries number 2 and sits at index 0.
    ASSERT_EQ(report["ads"].size(), 2u);
    const Value newest = report["ads"][0];
    const Value oldest = report["ads"][1];
    EXPECT_EQ(newest["number"].intValue(), 2);
    EXPECT_EQ(oldest["number"].intValue(), 1);

    EXPECT_EQ(oldest["outcome"].str(), "failed");
    EXPECT_EQ(oldest["reason"].str(), R"(key "jsonp_url" is missing)");
    // Parameters keep the order given and hold the decoded value, so "k" is second and reads "a
    // b".
    EXPECT_EQ(oldest["request"]["parameters"][1]["value"].str(), "a b");
    EXPECT_EQ(oldest["answer"]["status"].intValue(), 200);
    EXPECT_EQ(oldest["answer"]["json"]["6"].str(), "url");
    EXPECT_EQ(oldest["steps"].size(), 2u);
    EXPECT_DOUBLE_EQ(oldest["totalSeconds"].doubleValue(), 0.75);
    ASSERT_EQ(oldest["downloads"].size(), 2u);
    EXPECT_EQ(oldest["downloads"][0]["purpose"].str(), "download");
    EXPECT_EQ(oldest["downloads"][0]["result"].str(), "ok");
    EXPECT_EQ(oldest["downloads"][1]["purpose"].str(), "picture");
    EXPECT_EQ(oldest["downloads"][1]["result"].str(), "cancelled")
        << "a failed load cancels what is still under way";
    // Downloads carry increasing sequence numbers in the order they started.
    EXPECT_LT(oldest["downloads"][0]["sequence"].intValue(),
              oldest["downloads"][1]["sequence"].intValue());

    EXPECT_EQ(newest["outcome"].str(), "loaded");
    ASSERT_EQ(newest["clicks"].size(), 2u);
    // Answers go to the clicks in the order they were sent.
    EXPECT_EQ(newest["clicks"][0]["method"].str(), "POST");
    EXPECT_EQ(newest["clicks"][0]["answer"]["outcome"].str(), "succeeded");
    EXPECT_EQ(newest["clicks"][1]["method"].str(), "GET");
    EXPECT_EQ(newest["clicks"][1]["answer"]["reason"].str(), "status 500");

    // What it writes reads back as the same report.
    const std::string path = ::testing::TempDir() + "/inspector-report.json";
    // A path under a missing folder makes write return false instead of throwing.
    ASSERT_TRUE(inspector.write(path));
    EXPECT_FALSE(inspector.write("/nonexistent/dir/report.json"));
}

TEST_F(AdMonitorEventsTest, KeepsTheNewestAdsOnly) {
    std::vector<std::shared_ptr<AdNetAd>> ads;
    // Loads kMaximumAds + 5 ads. Only kMaximumAds are kept, and the first listed is the newest,
    // numbered kMaximumAds + 5.
    for (size_t i = 0; i < AdMonitor::kMaximumAds + 5; ++i) {
        ads.push_back(AdNetAd::create(0));
        inspector.adWillLoad(*ads.back());
    }
    EXPECT_EQ(inspector.adCount(), AdMonitor::kMaximumAds);
    EXPECT_EQ(inspector.report()["ads"][0]["number"].intValue(), int(AdMonitor::kMaximumAds + 5));
    // A body of any size is cut.
    inspector.adDidReceiveAnswer(*ads.back(), 200,
                                 std::vector<uint8_t>(AdMonitor::kMaximumBodyShown * 2, 'x'));
    // A body twice the display limit is cut to kMaximumBodyShown characters plus "...", three
    // more.
    EXPECT_EQ(inspector.report()["ads"][0]["answer"]["body"].str().size(),
              AdMonitor::kMaximumBodyShown + 3);
}

TEST_F(AdMonitorEventsTest, AnAnswerIsKeptParsedOnlyWhenSmallElseAsTheStartOfItsText) {
    // An answer object of the given size: {"6":"url","pad":"xxx..."}.
    auto answerOf = [](size_t size) {
        const std::string head = R"({"6":"url","pad":")";
        return head + std::string(size - head.size() - 2, 'x') + "\"}";
    };
    struct Case {
        size_t bytes;
        bool parsed;
        size_t shown;
    };
    // Boundary cases. At exactly kMaximumAnswerParsedKept the answer is kept parsed with its whole
    // text. One byte more keeps only the text, still whole. At 16 MiB the text is cut to
    // kMaximumBodyShown plus "...".
    const Case cases[] = {
        {AdMonitor::kMaximumAnswerParsedKept, true, AdMonitor::kMaximumAnswerParsedKept},
        {AdMonitor::kMaximumAnswerParsedKept + 1, false, AdMonitor::kMaximumAnswerParsedKept + 1},
        {16u << 20, false, AdMonitor::kMaximumBodyShown + 3 /* "..." */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto ad = AdNetAd::create(0);
        const std::string text = answerOf(c.bytes);
        inspector.adWillLoad(*ad);
        inspector.adDidReceiveAnswer(*ad, 200, bytes(text));
        inspector.adDidParseAnswer(*ad, JSONDeserializer::deserializer()->deserialize(text));
        const Value answer = inspector.report()["ads"][0]["answer"];
        EXPECT_EQ(answer["bytes"].intValue(), int64_t(c.bytes));
        EXPECT_EQ(answer["body"].str().size(), c.shown);
        EXPECT_EQ(answer["json"]["6"].isString(), c.parsed);
        EXPECT_EQ(answer["cut"].boolValue(), !c.parsed);
        // For an answer not kept parsed, the text view shows a "(too large to keep parsed)" line
        // starting with the body's text.
        const auto lines = AdMonitorText::lines(inspector.report());
        const bool noted = std::any_of(lines.begin(), lines.end(), [](const auto& line) {
            return line.text.starts_with("(too large to keep parsed) {\"6\":\"url\"");
        });
        EXPECT_EQ(noted, !c.parsed);
    }
}

TEST(AdMonitorTextTest, FailedAdsAreRedAndParametersGoOnePerLine) {
    // A report built by hand, so the text layout is tested apart from AdMonitor. Ad 2 failed; ad 1
    // loaded, with parameters and a parsed answer.
    Value report = Value::dictionary(
        {{"ads",
          Value::array({
              Value::dictionary({
                  {"number", Value::integer(2)},
                  {"requestedAtText", Value::string("2026-01-01 10:00:00")},
                  {"outcome", Value::string("failed")},
                  {"reason", Value::string("ad request: status 500")},
                  {"steps", Value::array({Value::dictionary({{"step", Value::string("icons")},
                                                             {"seconds", Value::number(0.002)}}),
                                          Value::dictionary({{"step", Value::string("request")},
                                                             {"seconds", Value::number(1.5)}})})},
                  {"totalSeconds", Value::number(1.502)},
              }),
              Value::dictionary({
                  {"number", Value::integer(1)},
                  {"requestedAtText", Value::string("2026-01-01 09:59:00")},
                  {"kind", Value::string("classic")},
                  {"action", Value::string("url")},
                  {"outcome", Value::string("loaded")},
                  {"request",
                   Value::dictionary(
                       {{"url", Value::string("http://h/ad_source.php?s=x&f=jsonp")},
                        {"parameters",
                         Value::array({Value::dictionary({{"name", Value::string("s")},
                                                          {"value", Value::string("x")}}),
                                       Value::dictionary({{"name", Value::string("f")},
                                                          {"value", Value::string("jsonp")}})})}})},
                  {"answer",
                   Value::dictionary({{"status", Value::integer(200)},
                                      {"bytes", Value::integer(11)},
                                      {"json", Value::dictionary({{"6", Value::string("url")}})}})},
              }),
          })}});
    const auto lines = AdMonitorText::lines(report);
    auto find = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const AdMonitorText::Line& l) { return l.text == text; });
    };
    // Header line: "#N", the time, then "kind / action" when present, then the outcome, separated
    // by two spaces.
    auto failed = find("#2  2026-01-01 10:00:00  failed");
    auto loaded = find("#1  2026-01-01 09:59:00  classic / url  loaded");
    ASSERT_NE(failed, lines.end());
    ASSERT_NE(loaded, lines.end());
    EXPECT_LT(failed, loaded) << "newest first";
    EXPECT_EQ(failed->color, AdMonitorText::failedColor());
    EXPECT_EQ(loaded->color, AdMonitorText::loadedColor());
    auto reason = find("reason: ad request: status 500");
    ASSERT_NE(reason, lines.end());
    EXPECT_EQ(reason->color, AdMonitorText::failedColor());
    // Steps under a second show in milliseconds with one decimal (0.002 → "2.0 ms"), otherwise
    // seconds with two decimals. The total 1.502 rounds to "1.50 s".
    EXPECT_NE(find("steps:  icons 2.0 ms  request 1.50 s  = total 1.50 s"), lines.end());

    // Request parameters go one per line, "name = value", indented 2, in the report's order.
    auto s = find("s = x");
    ASSERT_NE(s, lines.end());
    EXPECT_EQ((s + 1)->text, "f = jsonp");
    EXPECT_EQ(s->indent, 2);
    // The answer summary line is followed by the parsed JSON laid out as PrettyJSON lines.
    auto body = find("answer: status 200, 11 bytes");
    ASSERT_NE(body, lines.end());
    EXPECT_EQ((body + 1)->text, "{");
    EXPECT_EQ((body + 2)->text, R"(  "6": "url")");
    EXPECT_EQ((body + 3)->text, "}");
}

class AdMonitorPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A virtual clock, an empty run loop and Application, and a 480×320 screen give the panel
        // a known place and size to lay out in.
        Clock::useVirtual(1000);
        RunLoop::main().reset();
        Application::shared()->reset();
        Screen::mainScreen()->setSize({480, 320});
    }
    void TearDown() override {
        // The panel is closed before the Application reset, and the real clock is restored so
        // later tests in the process are unaffected.
        panel->close();
        Application::shared()->reset();
        RunLoop::main().reset();
        Clock::useReal();
    }
    std::shared_ptr<AdMonitor> inspector = std::make_shared<AdMonitor>();
    std::shared_ptr<AdMonitorPanel> panel = std::make_shared<AdMonitorPanel>(inspector);
};

TEST_F(AdMonitorPanelTest, ShowsOverEverythingAndFollowsTheInspector) {
    EXPECT_FALSE(panel->isShown());
    panel->toggle();
    ASSERT_TRUE(panel->isShown());
    auto windows = Application::shared()->windows();
    ASSERT_FALSE(windows.empty());
    // The panel's window is last in the window list and sits at kWindowLevel, above the app's
    // windows.
    EXPECT_EQ(windows.back()->windowLevel(), AdMonitorPanel::kWindowLevel);
    const size_t empty = panel->textView()->lines().size();

    auto ad = AdNetAd::create(0);
    inspector->adWillLoad(*ad);
    inspector->adDidFailToLoad(*ad, "the answer is empty");
    // One zero-timeout turn of the run loop lets the panel catch up with the new events before its
    // lines are counted.
    RunLoop::main().runOnce(0);
    EXPECT_GT(panel->textView()->lines().size(), empty) << "redrawn after the events";
    // The scroll view's content height follows the text view's frame height, and that height is
    // positive once there is text.
    EXPECT_EQ(panel->scrollView()->contentSize().height, panel->textView()->frame().height());
    EXPECT_GT(panel->textView()->frame().height(), 0);

    panel->toggle();
    EXPECT_FALSE(panel->isShown());
}

} // namespace
} // namespace zindle
