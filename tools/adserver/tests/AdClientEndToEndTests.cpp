// The ad client against a real adnet-server: every sample ad loads, shows its pictures (or,
// for flex ads, builds its views from the markup), sends its pixels and gets a click answer,
// and the server's log records what the client sent.

#include "tools/adserver/SampleAds.h"

#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetAdDelegate.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/AdNetURLDownload.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "adclient/core/tests/TestAppIdentity.h"
#include "adclient/render/AdNetFlexAd.h"
#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetGradientView.h"
#include "adclient/render/AdNetImageView.h"
#include "adclient/render/AdNetLabelView.h"
#include "adclient/render/AdNetPagingScrollView.h"
#include "adclient/render/AdNetPlainView.h"
#include "platform/foundation/RunLoop.h"
#include "testing/AdServerProcess.h"
#include "testing/RecordingAdDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <algorithm>

namespace zindle::adserver {
namespace {

// The publisher app the ad asks for its settings: a fixed publisher id by default and no answer
// for test ads, each field changeable by a test before it calls load.
class App : public AdNetDelegate {
public:
    std::optional<std::string> publisher = std::string("0123456789abcde");
    AdNetDelegateAnswer<bool> testAd = AdNetDelegateAnswer<bool>::notImplemented();
    AdNetDelegateAnswer<std::string> testAction =
        AdNetDelegateAnswer<std::string>::notImplemented();

    std::optional<std::string> publisherId() override { return publisher; }
    AdNetDelegateAnswer<bool> useTestAd() override { return testAd; }
    AdNetDelegateAnswer<std::string> testAdAction() override { return testAction; }
};

// Counts views of Kind or any subclass of it, since dynamic_pointer_cast accepts subclasses.
template <typename Kind> long countOf(const std::vector<std::shared_ptr<View>>& views) {
    return std::count_if(views.begin(), views.end(), [](const std::shared_ptr<View>& view) {
        return std::dynamic_pointer_cast<Kind>(view) != nullptr;
    });
}

constexpr const char* kDevice = test::TestAppIdentity::kDeviceIdentifier;

class AdClientEndToEnd : public test::ServicesFixture {
protected:
    // Each test gets its own adnet-server process with default options, and the client's ad server
    // is pointed at it before any ad is made.
    void SetUp() override {
        ServicesFixture::SetUp();
        server_ = std::make_unique<test::AdServerProcess>(ADNET_SERVER_PATH);
        // A port of zero or less means the process never reported listening; the fatal assertion
        // ends SetUp, and the test body is then not run.
        ASSERT_GT(server_->port(), 0);
        AdNetConfiguration::setAdServer(server_->url(""));
        test::TestAppIdentity::install();
        app_ = std::make_shared<App>();
        controller_ = std::make_shared<test::RecordingAdDelegate>();
    }
    void TearDown() override {
        // Runs what is already due on the main run loop before the server process is dropped and
        // the identity forgotten.
        RunLoop::main().advanceBy(0);
        server_.reset();
        test::TestAppIdentity::forget();
        ServicesFixture::TearDown();
    }
    void forgetServices() override {
        // The localizer is reset before the shared services are forgotten, so no localizer state
        // carries from one test into the next.
        AdNetLocalizer::resetForTesting();
        ServicesFixture::forgetServices();
    }

    std::shared_ptr<AdNetAd> load() {
        auto ad = AdNetAd::create(0);
        ad->setDelegate(app_);
        ad->setAdDelegate(controller_);
        ad->setFlexAdMaker(AdNetFlexAd::maker());
        // Loads and failures are summed, so the wait ends on either outcome; comparing with the
        // earlier sum lets one controller serve many loads, e.g. after one load and one failure it
        // waits for 3.
        int before = controller_->loads + controller_->failures;
        ad->request();
        // EXPECT, not ASSERT: a timeout after 10 is reported but the ad is still returned, and
        // callers check loads or failures themselves.
        EXPECT_TRUE(RunLoop::main().runUntil(
            [&] { return controller_->loads + controller_->failures > before; }, 10));
        return ad;
    }
    void clickAndWait(const std::shared_ptr<AdNetAd>& ad, const Value& data) {
        // The same counting as in load, over click answers and click failures, so either outcome
        // ends the wait.
        int before = controller_->clickAnswers + controller_->clickFailures;
        ad->click(data);
        EXPECT_TRUE(RunLoop::main().runUntil(
            [&] { return controller_->clickAnswers + controller_->clickFailures > before; }, 10));
    }
    // The server writes a request's line after its answer has gone out, and the line then
    // crosses a pipe: wait for it a little (real time) before calling it missing.
    bool logged(const std::string& start) const {
        // Waits until at least one line starting with start has arrived, for up to 10 s of real
        // time.
        return server_->waitFor(start, 1, std::chrono::seconds(10));
    }

    // The views a loaded sample flex ad built from its markup: every design has its gradient,
    // its pictures decoded from the server's assets (one bevelled) and a paged view; "pages"
    // has three pages and an animated box, "pulse" one page of animated views.
    static void expectFlexViews(const std::shared_ptr<AdNetAd>& ad, const std::string& design) {
        auto flexAd = std::dynamic_pointer_cast<AdNetFlexAd>(ad->flexAd());
        ASSERT_TRUE(flexAd) << "the answer's markup made a flex ad";
        auto container = flexAd->containerView();
        ASSERT_TRUE(container);
        EXPECT_EQ(container->frame(), Rect(0, 0, 320, 48));
        std::vector<std::shared_ptr<View>> all;
        // The subviews go on the stack reversed, so back() yields the first subview; pushing each
        // view's children reversed gives a depth-first walk in subview order, without the
        // container itself.
        std::vector<std::shared_ptr<View>> stack(container->subviews().rbegin(),
                                                 container->subviews().rend());
        while (!stack.empty()) {
            auto view = stack.back();
            stack.pop_back();
            all.push_back(view);
            stack.insert(stack.end(), view->subviews().rbegin(), view->subviews().rend());
        }
        // A view counts as animated only if it implements the flex view protocol and has an
        // animation.
        auto animated = std::count_if(all.begin(), all.end(), [](const auto& view) {
            auto flex = std::dynamic_pointer_cast<AdNetFlexAdViewProtocol>(view);
            return flex && flex->animation();
        });
        auto bevelled = std::count_if(all.begin(), all.end(), [](const auto& view) {
            auto image = std::dynamic_pointer_cast<AdNetImageView>(view);
            return image && image->image() && image->isBeveled();
        });
        ASSERT_EQ(countOf<AdNetGradientView>(all), 1);
        EXPECT_TRUE(std::dynamic_pointer_cast<AdNetGradientView>(container->subviews().front()))
            << "the gradient lies behind everything";
        EXPECT_EQ(bevelled, 1);
        auto pages = std::find_if(all.begin(), all.end(), [](const auto& view) {
            return std::dynamic_pointer_cast<AdNetPagingScrollView>(view) != nullptr;
        });
        ASSERT_NE(pages, all.end());
        auto paged = std::dynamic_pointer_cast<AdNetPagingScrollView>(*pages);
        // The flex ad's downloaded assets must be empty once its views are built.
        EXPECT_TRUE(flexAd->assets().empty()) << "the downloaded bytes are let go once built";
        // Any design other than "pages" is checked as the "pulse" layout.
        if (design == "pages") {
            EXPECT_EQ(paged->numberOfPages(), 3);
            EXPECT_EQ(countOf<AdNetImageView>(all), 2);
            EXPECT_EQ(countOf<AdNetLabelView>(all), 4);
            EXPECT_EQ(countOf<AdNetPlainView>(all), 2);
            EXPECT_EQ(animated, 1) << "the box";
        } else {
            EXPECT_EQ(paged->numberOfPages(), 1);
            EXPECT_EQ(countOf<AdNetImageView>(all), 1);
            EXPECT_EQ(countOf<AdNetLabelView>(all), 2);
            EXPECT_EQ(animated, 3) << "the ball and both labels";
        }
    }

    std::unique_ptr<test::AdServerProcess> server_;
    std::shared_ptr<App> app_;
    std::shared_ptr<test::RecordingAdDelegate> controller_;
};

TEST_F(AdClientEndToEnd, EverySampleAdLoadsShowsAndClicks) {
    const auto& rotation = SampleAds::rotation();
    // Each load on the fresh server is expected to get rotation[i], and loads reaching i + 1 shows
    // that none of them failed.
    for (size_t i = 0; i < rotation.size(); ++i) {
        const SampleAd& sample = rotation[i];
        SCOPED_TRACE(sample.id);
        auto ad = load();
        ASSERT_EQ(controller_->loads, int(i + 1)) << "no failure";
        EXPECT_EQ(ad->action(), sample.action);
        if (sample.kind == SampleAd::Kind::Flex) {
            expectFlexViews(ad, sample.design);
        } else {
            // Text maps to ClassicAd and Banner to PictureBanner; every other kind that is not
            // Flex is checked as SearchAd.
            int medium = sample.kind == SampleAd::Kind::Text     ? AdNetAd::ClassicAd
                         : sample.kind == SampleAd::Kind::Banner ? AdNetAd::PictureBanner
                                                                 : AdNetAd::SearchAd;
            EXPECT_EQ(ad->medium(), medium);
            ASSERT_TRUE(ad->userImage());
            // Every action except "search" must come with an action image.
            EXPECT_EQ(bool(ad->actionImage()), sample.action != "search");
        }

        ad->loadAccountingPixel();
        // The interaction string and the query are checked again later, word for word, in the
        // search-tile click's log line.
        Value data =
            Value::dictionary({{"interactions", Value::array({Value::string("0,5,6,0.1")})},
                               {"query", Value::string("will it rain")}});
        clickAndWait(ad, data);
        ASSERT_EQ(controller_->clickAnswers, int(i + 1));
        Value answer = controller_->lastClickResponse;
        EXPECT_EQ(answer["acquisition_url"].str(), server_->url("/acquisition?ad=" + sample.id));
        if (sample.action == "contact") {
            EXPECT_EQ(answer["contact"]["organization"].str(), "Zindle Test Shop");
        } else {
            EXPECT_FALSE(answer["redirect_url"].str().empty());
        }
    }
    RunLoop::main().advanceBy(1);
    // Every pixel and click line is there before the log is read as a whole.
    for (const SampleAd& sample : rotation) {
        for (std::string pixel : {"/pixel/cpm", "/pixel/track"}) {
            // logged waits for each line in turn, so a missing pixel line fails only after its 10
            // s wait.
            EXPECT_TRUE(logged("GET " + pixel + "?ad=" + sample.id + " 200 43 ua=\"")) << pixel;
        }
        EXPECT_TRUE(logged("POST /click?ad=" + sample.id + " 200 "));
    }

    // The log names the client and device on every request, and shows the posted touches.
    std::string ua = " ua=\"";
    std::string isu = std::string(" isu=") + kDevice;
    auto lines = server_->lines();
    // Exactly one /ad_source.php line per sample shows that each load asked once, with no retries.
    size_t requests = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("GET /ad_source.php?");
    });
    EXPECT_EQ(requests, rotation.size());
    // Every line, pixels and clicks included, must carry both the ua field and the device's isu
    // field.
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(ua), std::string::npos) << line;
        EXPECT_NE(line.find(isu), std::string::npos) << line;
    }
    auto click = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("POST /click?ad=search-tile ");
    });
    ASSERT_NE(click, lines.end());
    // The posted body must appear compact, with "interactions" before "query".
    EXPECT_NE(click->find(R"(body: {"interactions":["0,5,6,0.1"],"query":"will it rain"})"),
              std::string::npos)
        << *click;
}

// The device identifier reaches the ad network's own server only: an ad whose picture and
// pixel live on another loopback server, and a pixel of the ad network that redirects there,
// show it in the ad network's log and never in the other server's.
TEST_F(AdClientEndToEnd, TheDeviceIdentifierGoesOnlyToTheAdNetwork) {
    // A second server with default options plays the other host; both listen on loopback, on
    // different ports.
    test::AdServerProcess other(ADNET_SERVER_PATH);
    ASSERT_GT(other.port(), 0);
    const std::string elsewhere = other.url("");
    // The process id in the name keeps test runs going at the same time from sharing one file.
    const std::string adsPath = (std::filesystem::temp_directory_path() /
                                 ("adserver-isu-" + std::to_string(getpid()) + ".json"))
                                    .string();
    // The temporary stream is flushed and closed at the end of this statement, before the server
    // below reads the file. The banner and cpm pixel point at the other server, the click at this
    // one through {base}, and the tracking pixel at /hop. /hop is a page of this server that
    // answers 302 to the other server's track pixel.
    std::ofstream(adsPath) << R"({"ads": [{"6": "url", "8": "Elsewhere",
        "banner": ")" << elsewhere
                           << R"(/static/iphone/ads/banner1.png",
        "jsonp_url": "{base}/click?ad=isu", "cpm_url": ")"
                           << elsewhere << R"(/pixel/cpm?ad=isu",
        "tracking_pixel": "{base}/hop"}],
        "pages": {"/hop": {"status": 302, "body": "",
                           "headers": {"Location": ")"
                           << elsewhere << R"(/pixel/track?ad=isu"}}}})";
    // Assigning replaces the fixture's server process; the client is pointed at the new one on the
    // next line.
    server_ = std::make_unique<test::AdServerProcess>(ADNET_SERVER_PATH,
                                                      std::vector<std::string>{"--ads", adsPath});
    ASSERT_GT(server_->port(), 0);
    AdNetConfiguration::setAdServer(server_->url(""));

    auto ad = load();
    ASSERT_EQ(controller_->loads, 1);
    ASSERT_TRUE(ad->userImage()) << "the picture came from the other server";
    ad->loadAccountingPixel();
    clickAndWait(ad, Value::dictionary({{"interactions", Value::array({})}}));
    // Waits until the other server has logged exactly two pixel requests: the cpm pixel, and the
    // track pixel reached through /hop.
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] {
            auto lines = other.lines();
            return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                       return line.starts_with("GET /pixel/");
                   }) == 2;
        },
        10));
    // The server read the file at start-up, so it can go now.
    std::filesystem::remove(adsPath);

    // Waits for the click line before the whole log is read, since lines arrive after their
    // answers.
    EXPECT_TRUE(logged("POST /click?ad=isu "));
    const std::string isu = std::string(" isu=") + kDevice;
    const auto own = server_->lines();
    const auto theirs = other.lines();
    for (const std::string& line : own) {
        EXPECT_NE(line.find(isu), std::string::npos) << line;
    }
    // The other server must see the user agent on every request but never an isu field, including
    // for the request that reached it through /hop.
    for (const std::string& line : theirs) {
        EXPECT_EQ(line.find(" isu="), std::string::npos) << line;
        EXPECT_NE(line.find(" ua=\"Mozilla/5.0"), std::string::npos) << line;
    }
    auto has = [](const std::vector<std::string>& lines, const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_TRUE(has(own, "GET /ad_source.php?"));
    // The scripted /hop page answered 302 here, and its target was then fetched from the other
    // server.
    EXPECT_TRUE(has(own, "GET /hop 302 "));
    EXPECT_TRUE(has(own, "POST /click?ad=isu "));
    EXPECT_TRUE(has(theirs, "GET /static/iphone/ads/banner1.png 200 "));
    EXPECT_TRUE(has(theirs, "GET /pixel/cpm?ad=isu 200 "));
    EXPECT_TRUE(has(theirs, "GET /pixel/track?ad=isu 200 ")) << "the redirect's hop";
}

TEST_F(AdClientEndToEnd, TestAdsAndUnknownPublishers) {
    // With the app saying yes to test ads and naming contact as the action, the load must give a
    // contact ad whose text starts with "Test ad: ".
    app_->testAd = AdNetDelegateAnswer<bool>(true);
    app_->testAction = AdNetDelegateAnswer<std::string>(std::string("contact"));
    auto test = load();
    ASSERT_EQ(controller_->loads, 1);
    EXPECT_EQ(test->action(), "contact");
    EXPECT_TRUE(test->text().value_or("").starts_with("Test ad: "));

    // A publisher id the server does not know must make the load fail; failures add up, so the
    // next check expects 2.
    app_->publisher = std::string("not-a-publisher");
    load();
    EXPECT_EQ(controller_->failures, 1);
    app_->publisher.reset();
    load();
    EXPECT_EQ(controller_->failures, 2) << "no publisher: an empty query, and no ad";
}

} // namespace
} // namespace zindle::adserver
