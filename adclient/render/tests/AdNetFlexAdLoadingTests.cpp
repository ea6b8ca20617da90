/*
 * Drives whole flex ads through asset loading against a loopback HTTP server and checks, through
 * the recording delegate, the single outcome each ad reports. SetUp registers the routes and then
 * starts the server. Each test builds markup whose "{base}" points at that server, calls
 * buildFlexAd, and runs the main loop until the delegate has heard a load or a failure. Ads with
 * nothing to fetch report inside buildFlexAd itself; ads with downloads report only once the loop
 * has run. Several tests also check what the ad keeps afterwards: that its decoded markup, raw
 * asset bytes or pending downloads are gone once the outcome is told.
 */
#include "adclient/render/AdNetImageView.h"
#include "adclient/render/tests/FlexFixture.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zindle::test {
namespace {

// Flex ads loading their assets from a loopback server: "/pic/NAME" is a picture, "/fail" a
// 404, "/gate/NAME" a picture held back until the test opens the gate.
class FlexAdLoadingTest : public FlexFixture {
protected:
    // The fixture's own setup runs first; every route below is registered before server.start(),
    // which comes last.
    void SetUp() override {
        FlexFixture::SetUp();
        auto& http = server.server();
        // Each route counts its replies in served, an atomic because httplib runs handlers on the
        // server's threads while the test reads the count on the main thread. Every /pic/ reply is
        // the same 6×4 PNG, whatever the name.
        http.Get(R"(/pic/(.+))", [this](const httplib::Request&, httplib::Response& response) {
            const auto bytes = png(6, 4);
            response.set_content(std::string(bytes.begin(), bytes.end()), "image/png");
            ++served;
        });
        // A 404 with no body; an asset fetched from here fails, which the tests expect to see
        // reported as code -3.
        http.Get("/fail", [this](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            ++served;
        });
        http.Get(R"(/gate/(.+))", [this](const httplib::Request&, httplib::Response& response) {
            // Sleeps in 1 ms steps until gateOpen is set, for at most 10000 steps (about ten
            // seconds), and then serves the picture anyway, so the handler always ends.
            for (int i = 0; i < 10000 && !gateOpen; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto bytes = png(6, 4);
            response.set_content(std::string(bytes.begin(), bytes.end()), "image/png");
            ++served;
        });
        // Serves the shared 2048×2048 picture for any name; the pixel-budget test counts four of
        // these as filling the budget.
        http.Get(R"(/big/(.+))", [this](const httplib::Request&, httplib::Response& response) {
            const auto& bytes = fourMegapixelPng();
            response.set_content(std::string(bytes.begin(), bytes.end()), "image/png");
            ++served;
        });
        // Serves exactly N bytes of 'x' for /bytes/N, data that is no picture, so the byte budget
        // can be tested apart from decoding; the pattern admits only digits, so stoul is given a
        // digit string.
        http.Get(R"(/bytes/(\d+))",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(std::string(std::stoul(request.matches[1]), 'x'),
                                          "application/octet-stream");
                     ++served;
                 });
        // A PNG whose header the decoder refuses; the pixel-budget test expects it to count for
        // nothing.
        http.Get("/bomb", [this](const httplib::Request&, httplib::Response& response) {
            const auto bytes = oversizedPngHeader();
            response.set_content(std::string(bytes.begin(), bytes.end()), "image/png");
            ++served;
        });
        server.start();
    }
    // A picture of exactly the most pixels one picture may have (made once).
    static const std::vector<uint8_t>& fourMegapixelPng() {
        // 2048 × 2048 is 4,194,304 pixels, so four of these make 16,777,216; the function-local
        // static is initialised once, even with several server threads asking at once.
        static const std::vector<uint8_t> bytes = png(2048, 2048);
        return bytes;
    }
    void TearDown() override {
        // Opens the gate before stopping the server, so a request still waiting in the /gate/ loop
        // returns at once instead of sleeping out its ten seconds.
        gateOpen = true;
        server.stop();
        FlexFixture::TearDown();
    }

    // The markup with "{base}" replaced by the server's address.
    Value markupFor(std::string text) {
        // Each "{base}" (6 characters, hence the 6) is replaced in turn, with the search starting
        // again from the beginning, and only then is the text parsed as JSON.
        const std::string base = server.url("");
        for (size_t at; (at = text.find("{base}")) != std::string::npos;) {
            text.replace(at, 6, base);
        }
        return json(text);
    }
    // Runs the loop until the flex ad has reported (or a real-time limit passes).
    bool runUntilOutcome() {
        // Returns false if the limit of 10 passes first, which the tests turn into a failed ASSERT
        // instead of a hang.
        return RunLoop::main().runUntil([this] { return flexDelegate->outcomes() > 0; }, 10);
    }

    TestServer server;
    // Counts replies across all routes; the tests compare it with plain ints.
    std::atomic<int> served{0};
    // Read by the /gate/ handler on a server thread; set by the test or by TearDown.
    std::atomic<bool> gateOpen{false};
};

// No "$" key means nothing to fetch, so buildFlexAd builds the views and reports success before it
// returns. Of the three view entries, "P" and "l" make views and the unknown "nothing" makes none,
// hence two subviews; "itid" given as the string "1.5" still reads as 1.5.
TEST_F(FlexAdLoadingTest, WithoutAssetsTheViewsAreBuiltAndSuccessToldAtOnce) {
    auto flexAd = makeFlexAd(json(R"({"ta": [10, 0, 100, 48], "itid": "1.5", "ucat": false,
                                      "v": [{"t": "P"}, {"t": "l"}, {"t": "nothing"}]})"));
    EXPECT_EQ(flexDelegate->outcomes(), 0); // nothing happens while it is made
    flexAd->buildFlexAd();
    EXPECT_EQ(flexDelegate->loads, 1);
    EXPECT_EQ(flexDelegate->failures, 0);
    // subviewsAtLoad is what the recorder saw during the load report, so 2 shows the views exist
    // before success is told.
    EXPECT_EQ(flexDelegate->subviewsAtLoad, 2u);
    auto container = flexAd->containerView();
    // Both sides of [10, 0, 100, 48] are at least 44, so the touchable area is taken as given.
    EXPECT_EQ(container->touchableArea(), Rect(10, 0, 100, 48));
    EXPECT_FLOAT_EQ(container->initialTouchIgnoreDuration(), 1.5f);
    EXPECT_FALSE(container->useCATransaction());
    // Only the container is left of the loading.
    EXPECT_TRUE(flexAd->decodedMarkup().isNone());
    EXPECT_TRUE(flexAd->assets().empty());
    EXPECT_TRUE(flexAd->downloads().empty());

    // Once is all: a second build does nothing.
    flexAd->buildFlexAd();
    // Still one outcome and two subviews: the second call neither reports again nor adds views.
    EXPECT_EQ(flexDelegate->outcomes(), 1);
    EXPECT_EQ(container->subviews().size(), 2u);
}

// Each case builds a fresh ad from markup holding only "ta". Width 320 by height 43, or width
// 43.9, falls back to Rect(0, 0, 320, 48), as does a non-array or a missing "ta". 44 by 44 is
// kept, so 44 itself is enough. Without "itid" and "ucat", the ignore time is 0 and CA
// transactions are on.
TEST_F(FlexAdLoadingTest, TouchableAreaNeedsBothSidesOf44) {
    struct Case {
        const char* markup;
        Rect expected;
    };
    const Case cases[] = {
        {R"({"ta": [0, 0, 320, 43]})", Rect(0, 0, 320, 48)},
        {R"({"ta": [0, 0, 43.9, 48]})", Rect(0, 0, 320, 48)},
        {R"({"ta": [10, 0, 100, 48]})", Rect(10, 0, 100, 48)},
        {R"({"ta": [0, 0, 44, 44]})", Rect(0, 0, 44, 44)},
        {R"({"ta": "everywhere"})", Rect(0, 0, 320, 48)},
        {R"({})", Rect(0, 0, 320, 48)},
    };
    for (const auto& c : cases) {
        auto flexAd = makeFlexAd(json(c.markup));
        flexAd->buildFlexAd();
        EXPECT_EQ(flexAd->containerView()->touchableArea(), c.expected) << c.markup;
        EXPECT_FLOAT_EQ(flexAd->containerView()->initialTouchIgnoreDuration(), 0) << c.markup;
        EXPECT_TRUE(flexAd->containerView()->useCATransaction()) << c.markup;
    }
}

// "$" is an array here, not a dictionary: the ad fails inside buildFlexAd with code -1 of the
// flex-ad domain, builds no view and sends no request, as served stays 0 even after the loop has
// run.
TEST_F(FlexAdLoadingTest, AssetsThatAreNoDictionaryFailAtOnce) {
    auto flexAd = makeFlexAd(markupFor(R"({"$": [{"u": "{base}/pic/a"}], "v": [{"t": "P"}]})"));
    flexAd->buildFlexAd();
    ASSERT_EQ(flexDelegate->failures, 1);
    EXPECT_EQ(flexDelegate->loads, 0);
    EXPECT_EQ(flexDelegate->errors[0].domain(), "kAdNetFlexAdErrorDomain");
    EXPECT_EQ(flexDelegate->errors[0].code(), -1);
    EXPECT_TRUE(flexAd->containerView()->subviews().empty());
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(served, 0);
}

// Only "good" has a string "u", so one download starts; the other three entries are dropped
// without failing the ad. The view naming "noUrl" then finds no picture and is left out, so the
// container holds only the image of "good", at the 6×4 size the server sends.
TEST_F(FlexAdLoadingTest, UnusableAssetEntriesAreSkipped) {
    auto flexAd = makeFlexAd(markupFor(R"({"$": {
        "good": {"u": "{base}/pic/good"},
        "noUrl": {"x": "{base}/pic/x"},
        "number": {"u": 5},
        "notADictionary": "{base}/pic/y"
    }, "v": [{"t": "i", "$": "good"}, {"t": "i", "$": "noUrl"}]})"));
    flexAd->buildFlexAd();
    EXPECT_EQ(flexAd->downloads().size(), 1u);
    EXPECT_EQ(flexDelegate->outcomes(), 0);
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(flexDelegate->loads, 1);
    EXPECT_EQ(served, 1);
    // Only the image of the asset that was fetched.
    ASSERT_EQ(flexAd->containerView()->subviews().size(), 1u);
    auto image = std::dynamic_pointer_cast<AdNetImageView>(flexAd->containerView()->subviews()[0]);
    ASSERT_TRUE(image && image->image());
    EXPECT_EQ(image->image()->size(), (Size{6, 4}));
}

TEST_F(FlexAdLoadingTest, AnAssetWhoseURLIsRefusedFailsTheAd) {
    // Only http and https are fetched; any other address cannot be had, like an asset whose
    // download failed: the ad fails once, the other downloads stop, no view is built.
    for (const char* refused : {"file:///etc/passwd", "ftp://127.0.0.1/pic", "javascript:void",
                                "/pic/relative", "http:///no-host", "{base}/pic/\\u0001"}) {
        // Names the refused address in any failing check of this round.
        SCOPED_TRACE(refused);
        // A fresh recorder each round, so counts from earlier rounds do not add up.
        flexDelegate = std::make_shared<RecordingFlexAdDelegate>();
        auto flexAd = makeFlexAd(markupFor(std::string(R"({"$": {"good": {"u": "{base}/pic/good"},
            "bad": {"u": ")") + refused + R"("}}, "v": [{"t": "i", "$": "good"}]})"));
        // The refusal happens inside buildFlexAd: code -2 of the download domain is reported
        // before the call returns, and not even the acceptable "good" download is left running.
        flexAd->buildFlexAd();
        ASSERT_EQ(flexDelegate->errors.size(), 1u);
        EXPECT_EQ(flexDelegate->loads, 0);
        EXPECT_EQ(flexDelegate->errors[0].domain(), "kAdNetURLDownloadErrorDomain");
        EXPECT_EQ(flexDelegate->errors[0].code(), -2);
        EXPECT_TRUE(flexAd->downloads().empty());
        EXPECT_TRUE(flexAd->containerView()->subviews().empty());
        // Running the loop afterwards brings no second report.
        RunLoop::main().advanceBy(1);
        EXPECT_EQ(flexDelegate->outcomes(), 1);
    }
}

// Entries that are empty or have a null "u" start no download, so the ad loads inside buildFlexAd
// just as one without "$" does; json is used directly since no "{base}" is needed.
TEST_F(FlexAdLoadingTest, OnlyUnusableEntriesLoadAtOnce) {
    auto flexAd = makeFlexAd(json(R"({"$": {"a": {}, "b": {"u": null}}, "v": [{"t": "P"}]})"));
    flexAd->buildFlexAd();
    EXPECT_EQ(flexDelegate->loads, 1);
    EXPECT_EQ(flexDelegate->subviewsAtLoad, 1u);
}

// "a" arrives at once while "b" waits at the gate, so the test can look at the ad between the two
// downloads: the first picture is decoded and held by name, but no view is built and nothing is
// reported until the last asset is in.
TEST_F(FlexAdLoadingTest, TheViewsAreBuiltAfterTheLastAsset) {
    auto flexAd = makeFlexAd(markupFor(R"({"$": {"a": {"u": "{base}/pic/a"},
                                                  "b": {"u": "{base}/gate/b"}},
        "v": [{"t": "i", "$": "a"}, {"t": "i", "$": "b"}]})"));
    flexAd->buildFlexAd();
    EXPECT_EQ(flexAd->downloads().size(), 2u);
    // hasAsset("a") turns true only once the first picture has been decoded, which needs the loop
    // to run.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return flexAd->hasAsset("a"); }, 10));
    EXPECT_TRUE(flexAd->assets().empty()) << "decoded as it came; its bytes are not kept";
    EXPECT_EQ(flexDelegate->outcomes(), 0);
    EXPECT_TRUE(flexAd->containerView()->subviews().empty());
    // Releasing the gate lets "b" finish, which brings the build and the single load report.
    gateOpen = true;
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(flexDelegate->loads, 1);
    EXPECT_EQ(flexDelegate->subviewsAtLoad, 2u);
    EXPECT_TRUE(flexAd->assets().empty());
}

// "a" succeeds, "c" gets a 404 and "b" is still held at the gate, so the ad fails on "c" with code
// -3 even though one asset had already arrived, and the held download is dropped with the failure.
TEST_F(FlexAdLoadingTest, AFailureAfterASuccessIsTheOneOutcome) {
    auto flexAd = makeFlexAd(markupFor(R"({"$": {"a": {"u": "{base}/pic/a"},
                                                  "b": {"u": "{base}/gate/b"},
                                                  "c": {"u": "{base}/fail"}},
        "v": [{"t": "i", "$": "a"}]})"));
    flexAd->buildFlexAd();
    ASSERT_TRUE(runUntilOutcome());
    gateOpen = true;
    RunLoop::main().advanceBy(1); // the held-back asset arrives too late to count
    EXPECT_EQ(flexDelegate->failures, 1);
    EXPECT_EQ(flexDelegate->loads, 0);
    EXPECT_EQ(flexDelegate->errors[0].domain(), "kAdNetURLDownloadErrorDomain");
    EXPECT_EQ(flexDelegate->errors[0].code(), -3);
    // Nothing is built, nothing is kept, nothing is pending.
    EXPECT_TRUE(flexAd->containerView()->subviews().empty());
    EXPECT_TRUE(flexAd->assets().empty());
    EXPECT_TRUE(flexAd->downloads().empty());
}

// Three downloads start; the refused connection fails the ad with code -4, and the loop runs once
// more to show that the other two, finished or not, add no second report.
TEST_F(FlexAdLoadingTest, AnAssetThatCannotBeFetchedFailsOnce) {
    // Nothing listens on port 1.
    auto flexAd = makeFlexAd(markupFor(R"({"$": {"a": {"u": "{base}/pic/a"},
                                                  "refused": {"u": "http://127.0.0.1:1/x"},
                                                  "c": {"u": "{base}/pic/c"}}})"));
    flexAd->buildFlexAd();
    // Every entry with an http address gets its download, even the one that will not connect.
    EXPECT_EQ(flexAd->downloads().size(), 3u);
    ASSERT_TRUE(runUntilOutcome());
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(flexDelegate->failures, 1);
    EXPECT_EQ(flexDelegate->loads, 0);
    EXPECT_EQ(flexDelegate->errors.at(0).code(), -4);
}

// Forty entries, more than the cap: only kMaximumAssetCount downloads are started and served, and
// the ad still loads instead of failing over the excess.
TEST_F(FlexAdLoadingTest, OnlySoManyAssetsAreFetched) {
    std::string assets;
    for (int i = 0; i < 40; ++i) {
        // Appended piece by piece: GCC 12 warns falsely on "," + std::string (GCC bug 105329).
        assets += i ? "," : "";
        assets +=
            "\"n" + std::to_string(i) + R"(": {"u": "{base}/pic/)" + std::to_string(i) + "\"}";
    }
    // The view list names n0 and n39; only one of them ends up with a picture.
    auto flexAd = makeFlexAd(markupFor(R"({"$": {)" + assets + R"(},
        "v": [{"t": "i", "$": "n0"}, {"t": "i", "$": "n39"}]})"));
    flexAd->buildFlexAd();
    EXPECT_EQ(flexAd->downloads().size(), AdNetFlexAssetLoader::kMaximumAssetCount);
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(flexDelegate->loads, 1);
    EXPECT_EQ(served, static_cast<int>(AdNetFlexAssetLoader::kMaximumAssetCount));
    EXPECT_EQ(flexDelegate->subviewsAtLoad, 1u); // the asset beyond the cap has no picture
}

// Each case puts its paths in entries a0, a1, … but shows only a0, so the budget counts every
// fetched picture, not only those on screen. Four big pictures make 4 × 4,194,304 = 16,777,216
// pixels, exactly the limit, and still load. Adding the 6×4 picture (24 more pixels) or a fifth
// big one fails the ad with kErrorTooManyPixels.
TEST_F(FlexAdLoadingTest, TheAssetsOfOneAdHoldAtMostSixteenMegapixels) {
    // Four pictures of 4 Mpx fill the budget; anything more fails the ad as an asset that
    // could not be fetched would. Bytes the decoder refuses count nothing.
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool loads;
    };
    const Case cases[] = {
        {"4 x 4 Mpx", {"big/1", "big/2", "big/3", "big/4"}, true},
        {"4 x 4 Mpx and a refused bomb", {"big/1", "big/2", "big/3", "big/4", "bomb"}, true},
        {"4 x 4 Mpx and 24 pixels", {"big/1", "big/2", "big/3", "big/4", "pic/5"}, false},
        {"5 x 4 Mpx", {"big/1", "big/2", "big/3", "big/4", "big/5"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case, so counts do not carry over.
        flexDelegate = std::make_shared<RecordingFlexAdDelegate>();
        std::string assets;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            // Builds "a0": {"u": "{base}/big/1"} and so on, separated by commas.
            assets += (i ? "," : "") + std::string("\"a") + std::to_string(i) +
                      R"(": {"u": "{base}/)" + c.paths[i] + "\"}";
        }
        auto flexAd = makeFlexAd(markupFor(R"({"$": {)" + assets + R"(},
            "v": [{"t": "i", "$": "a0"}]})"));
        flexAd->buildFlexAd();
        ASSERT_TRUE(runUntilOutcome());
        // One more turn of the loop, so any late report would show up in the counts checked next.
        RunLoop::main().advanceBy(1);
        EXPECT_EQ(flexDelegate->loads, c.loads ? 1 : 0);
        EXPECT_EQ(flexDelegate->failures, c.loads ? 0 : 1);
        if (c.loads) {
            EXPECT_EQ(flexDelegate->subviewsAtLoad, 1u);
        } else {
            EXPECT_EQ(flexDelegate->errors.at(0).domain(), AdNetFlexAd::kErrorDomain);
            EXPECT_EQ(flexDelegate->errors.at(0).code(), AdNetFlexAd::kErrorTooManyPixels);
            // The failure's text must state the limit, 16777216, written out in digits.
            EXPECT_NE(flexDelegate->errors.at(0).localizedDescription().find("16777216"),
                      std::string::npos);
            EXPECT_TRUE(flexAd->containerView()->subviews().empty());
            EXPECT_TRUE(flexAd->assets().empty());
            EXPECT_TRUE(flexAd->downloads().empty());
        }
    }
}

// half is half of kMaximumAssetBytes, so two bodies of that size meet the budget exactly and load,
// while half plus half + 1 passes it by one byte and fails with kErrorConnectionFailed. Bytes that
// are no picture lose only their own view: a 6×4 picture with 100 such bytes builds one view, and
// two halves build none.
TEST_F(FlexAdLoadingTest, TheAssetsOfOneAdHoldAtMostEightMebibytes) {
    // Bytes count whether they are pictures or not; an asset that would take the ad's assets
    // over the budget fails its download, and the ad with it. An asset that is no picture
    // fails alone: its view is left out.
    constexpr size_t half = AdNetFlexAssetLoader::kMaximumAssetBytes / 2;
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool loads;
        // The views expected at load; only read when loads is true.
        size_t views = 0;
    };
    const Case cases[] = {
        {"a picture and bytes that are none", {"pic/1", "bytes/100"}, true, 1},
        {"two halves of the budget",
         {"bytes/" + std::to_string(half), "bytes/" + std::to_string(half)},
         true,
         0},
        {"one byte over",
         {"bytes/" + std::to_string(half), "bytes/" + std::to_string(half + 1)},
         false},
        {"sixteen of 1 MiB", std::vector<std::string>(16, "bytes/1048576"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flexDelegate = std::make_shared<RecordingFlexAdDelegate>();
        std::string assets;
        std::string views;
        // Each entry aN gets a matching image view, so views counts which assets became pictures.
        for (size_t i = 0; i < c.paths.size(); ++i) {
            const std::string name = "a" + std::to_string(i);
            assets += (i ? "," : "") + std::string("\"") + name + R"(": {"u": "{base}/)" +
                      c.paths[i] + "\"}";
            views += (i ? "," : "") + std::string(R"({"t": "i", "$": ")") + name + "\"}";
        }
        auto flexAd = makeFlexAd(markupFor(R"({"$": {)" + assets + R"(}, "v": [)" + views + "]}"));
        flexAd->buildFlexAd();
        ASSERT_TRUE(runUntilOutcome());
        RunLoop::main().advanceBy(1);
        EXPECT_EQ(flexDelegate->loads, c.loads ? 1 : 0);
        EXPECT_EQ(flexDelegate->failures, c.loads ? 0 : 1);
        if (c.loads) {
            EXPECT_EQ(flexDelegate->subviewsAtLoad, c.views);
        } else {
            EXPECT_EQ(flexDelegate->errors.at(0).domain(), AdNetURLDownload::kErrorDomain);
            EXPECT_EQ(flexDelegate->errors.at(0).code(), AdNetURLDownload::kErrorConnectionFailed);
            EXPECT_TRUE(flexAd->containerView()->subviews().empty());
        }
    }
}

// The ad is released while its download is in flight. weak must expire at once, so the download
// does not keep the ad alive, and running the loop afterwards brings no report.
TEST_F(FlexAdLoadingTest, AFlexAdLetGoWhileLoadingReportsNothing) {
    std::weak_ptr<AdNetFlexAd> weak;
    {
        auto flexAd = makeFlexAd(markupFor(R"({"$": {"a": {"u": "{base}/pic/a"}}})"));
        flexAd->buildFlexAd();
        weak = flexAd;
    }
    EXPECT_TRUE(weak.expired()); // the downloads do not keep it
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(flexDelegate->outcomes(), 0);
}

// DroppingDelegate releases the only strong reference to the ad from inside its report, while
// buildFlexAd is still running; the test checks that the ad is gone right after the call returns.
TEST_F(FlexAdLoadingTest, ADelegateThatLetsGoOfTheFlexAdInsideItsReportIsSafe) {
    class DroppingDelegate : public AdNetFlexAdDelegate {
    public:
        void flexAdDidLoad(const std::shared_ptr<AdNetFlexAdLoader>&) override {
            held.reset();
            ++reports;
        }
        void flexAd(const std::shared_ptr<AdNetFlexAdLoader>&, const Error&) override {
            held.reset();
            ++reports;
        }
        std::shared_ptr<AdNetFlexAd> held;
        int reports = 0;
    };
    auto delegate = std::make_shared<DroppingDelegate>();
    // The first markup has no assets and loads inside buildFlexAd; the second sets "$" to 5 and
    // fails there, so both reports come during the call.
    for (const char* markup : {R"({"v": [{"t": "P"}]})", R"({"$": 5})"}) {
        delegate->held =
            AdNetFlexAd::create(json(markup), delegate, appDelegate, Rect(0, 0, 320, 48));
        std::weak_ptr<AdNetFlexAd> weak = delegate->held;
        delegate->held->buildFlexAd();
        EXPECT_TRUE(weak.expired()) << markup;
    }
    // One report per markup, no more.
    EXPECT_EQ(delegate->reports, 2);
}

} // namespace
} // namespace zindle::test
