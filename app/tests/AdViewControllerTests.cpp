/*
 * Checks the ad host against the ad client: its answers to the client, the banner shown at the
 * first ad with a 60-second refresh, and a failed first ad leaving nothing behind. Each test gets
 * a fresh data directory, run loop, virtual clock and host, placed on a 480 x 320 screen.
 */
#include "app/IBSupport/AdViewController.h"

#include "adclient/actions/AdNetView.h"
#include "adclient/core/AdNetConfiguration.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zindle {
namespace {

class AdViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zindle-adhost-XXXXXX";
        // mkdtemp fills in the X's in place and returns null on failure, which stops the test
        // here.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FileManager::setDataDirectory(pattern);
        RunLoop::main().reset();
        // A virtual clock, so each run starts from the same time.
        Clock::useVirtual(1245196800);
        // Nothing listens there: the first ad fails unless a test says otherwise.
        AdNetConfiguration::setAdServer("http://127.0.0.1:9");
        screen = std::make_shared<View>(Rect(0, 0, 480, 320));
        host = std::make_shared<AdViewController>();
        // Bottom centre of the screen: x = (480 - 320) / 2 = 80 and y = 320 - 48 = 272.
        host->view()->setFrame(Rect(80, 272, 320, 48));
        screen->addSubview(host->view());
    }
    void TearDown() override {
        host.reset();
        RunLoop::main().reset();
        Clock::useReal();
        AdNetConfiguration::resetToDefaults();
    }

    std::shared_ptr<View> screen;
    std::shared_ptr<AdViewController> host;
};

TEST_F(AdViewControllerTest, AnswersTheAdClientAsTheAppDoes) {
    EXPECT_EQ(host->publisherId(), std::optional<std::string>("a3c5e7f9b1d2468"));
    EXPECT_EQ(host->publisherId(), host->publisherId());
    EXPECT_EQ(host->mayAskForLocation().value(), std::optional<bool>(true));
    EXPECT_EQ(*host->primaryTextColor().value(), Color::rgba(1, 1, 1, 1));
    EXPECT_EQ(*host->secondaryTextColor().value(), Color::rgba(1, 1, 1, 1));
    EXPECT_EQ(*host->adBackgroundColor().value(), Color::rgba(0, 0, 0, 1));
    // What the host leaves to the ad client's defaults.
    EXPECT_FALSE(host->useTestAd().implemented());
    EXPECT_FALSE(host->location().implemented());
    EXPECT_FALSE(host->keywords().implemented());
}

TEST_F(AdViewControllerTest, ShowsTheBannerAtTheFirstAdAndRefreshesEverySixtySeconds) {
    // The run loop has not been advanced, so the request has not failed yet and the banner still
    // exists.
    host->awakeFromNib();
    EXPECT_TRUE(host->view()->isHidden()) << "hidden until the first ad";
    ASSERT_TRUE(host->adNetAd());
    EXPECT_FALSE(host->refreshTimer());

    Log::Capture log;
    // Delivers the arrival directly instead of waiting for a server.
    host->didReceiveAd(host->adNetAd());
    EXPECT_FALSE(host->view()->isHidden());
    EXPECT_EQ(host->adNetAd()->superview(), host->view());
    // The banner fills the host: its frame is the host's own box, at origin 0.
    EXPECT_EQ(host->adNetAd()->frame(), Rect(0, 0, 320, 48));
    auto first = host->refreshTimer();
    ASSERT_TRUE(first && first->isValid());
    EXPECT_EQ(first->timeInterval(), 60.0);
    EXPECT_TRUE(first->repeats());

    // A second arrival replaces the timer and keeps one banner.
    host->didReceiveAd(host->adNetAd());
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(host->refreshTimer()->isValid());
    EXPECT_EQ(host->view()->subviews().size(), 1u);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"AdNet: Did receive ad", "AdNet: Did receive ad"}));
}

TEST_F(AdViewControllerTest, AFailedFirstAdLeavesThePlaceEmptyForGood) {
    Log::Capture log;
    host->awakeFromNib();
    RunLoop::main().advanceBy(1); // the request to a closed port fails
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"AdNet: Did fail to receive ad"}));
    EXPECT_FALSE(host->adNetAd());
    EXPECT_TRUE(host->view()->isHidden());
    EXPECT_FALSE(host->refreshTimer());
    // The banner was never added to the host, and it was dropped after the failure.
    EXPECT_TRUE(host->view()->subviews().empty());
}

} // namespace
} // namespace zindle
