/*
 * Tests how an ad hands itself over to the flex ad its maker builds. FakeFlexAd stands in for that
 * flex ad: when started, it records whether the ad already holds it and the ad's state, then
 * reports whatever outcome the test chose. loadFlexAd serves an answer with markup, installs a
 * maker that creates and stores the fake, requests the ad and waits until the fake exists. The
 * tests expect the first outcome to decide the ad's state and reports, reports from another flex
 * ad or after the first to be ignored, and a maker that returns null to fail the load.
 */
#include "adclient/core/tests/AdNetAdFixture.h"

#include <gtest/gtest.h>

namespace zindle::test {
namespace {

// A flex ad stand-in: reports what the test says when started, and notes what the ad gave
// it and whether the ad held it already.
class FakeFlexAd : public AdNetFlexAdLoader, public std::enable_shared_from_this<FakeFlexAd> {
public:
    // None reports nothing so a test can report by hand later; LoadTwice and LoadThenFail send a
    // second report after the first.
    enum class Outcome { None, Load, Fail, LoadTwice, LoadThenFail };

    void buildFlexAd() override {
        ++starts;
        // The delegate here is the ad itself; the cast reaches flexAd() and state(), and
        // heldByAdWhenStarted is true only if the ad stored this fake before starting it.
        if (auto ad = std::dynamic_pointer_cast<AdNetAd>(delegate.lock())) {
            heldByAdWhenStarted = ad->flexAd() == shared_from_this();
            stateWhenStarted = ad->state();
        }
        switch (outcome) {
        case Outcome::None:
            break;
        case Outcome::Load:
            reportLoad();
            break;
        case Outcome::Fail:
            reportFailure();
            break;
        case Outcome::LoadTwice:
            reportLoad();
            reportLoad();
            break;
        case Outcome::LoadThenFail:
            reportLoad();
            reportFailure();
            break;
        }
    }
    void reportLoad() {
        if (auto d = delegate.lock()) {
            d->flexAdDidLoad(shared_from_this());
        }
    }
    void reportFailure() {
        if (auto d = delegate.lock()) {
            d->flexAd(shared_from_this(), Error("kAdNetFlexAdErrorDomain", -1));
        }
    }

    Outcome outcome = Outcome::None;
    Value markup;
    std::weak_ptr<AdNetFlexAdDelegate> delegate;
    std::weak_ptr<AdNetDelegate> adNetDelegate;
    Rect frame;
    int starts = 0;
    bool heldByAdWhenStarted = false;
    // Stays -1 unless buildFlexAd ran with an ad as delegate.
    int stateWhenStarted = -1;
};

class AdNetAdFlexTest : public AdNetAdFixture {
protected:
    std::string flexAnswer() const {
        return answerWith(R"("6":"url","204":"/pictures/p.png","markup":{"v":[{"t":"P"}]})");
    }
    // Requests an ad whose flex ads are the fake, and waits for its outcome.
    std::shared_ptr<AdNetAd> loadFlexAd(FakeFlexAd::Outcome outcome) {
        setAnswer(flexAnswer());
        auto ad = newAd();
        ad->setFlexAdMaker(
            [this, outcome](const Value& markup, std::weak_ptr<AdNetFlexAdDelegate> delegate,
                            std::weak_ptr<AdNetDelegate> adNetDelegate, const Rect& frame) {
                fake = std::make_shared<FakeFlexAd>();
                fake->outcome = outcome;
                fake->markup = markup;
                fake->delegate = std::move(delegate);
                fake->adNetDelegate = std::move(adNetDelegate);
                fake->frame = frame;
                return fake;
            });
        ad->request();
        // Waits only until the maker has run; advanceBy(1) then lets the fake's reports reach the
        // ad and the controller.
        waitFor([&] { return fake != nullptr; });
        RunLoop::main().advanceBy(1);
        return ad;
    }

    std::shared_ptr<FakeFlexAd> fake;
};

TEST_F(AdNetAdFlexTest, TheFlexAdIsStoredBeforeItStartsAndItsSuccessIsTheAds) {
    auto ad = loadFlexAd(FakeFlexAd::Outcome::Load);
    ASSERT_TRUE(fake);
    EXPECT_EQ(fake->starts, 1);
    EXPECT_TRUE(fake->heldByAdWhenStarted);
    EXPECT_EQ(fake->stateWhenStarted, AdNetAd::LoadingFlexAd);
    EXPECT_EQ(
        fake->markup,
        Value::dictionary({{"v", Value::array({Value::dictionary({{"t", Value::string("P")}})})}}));
    EXPECT_EQ(fake->delegate.lock(), ad);
    EXPECT_EQ(fake->adNetDelegate.lock(), app);
    EXPECT_EQ(fake->frame, Rect(0, 0, 320, 48)); // the controller's adSize
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->failures, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Ready);
    EXPECT_EQ(ad->flexAd(), fake);
    // A flex ad fetches no classic picture or icon.
    EXPECT_TRUE(hits("/pictures/").empty());
    EXPECT_TRUE(hits("/static/iphone/img/").empty());
}

TEST_F(AdNetAdFlexTest, TheFlexAdsFailureIsTheAds) {
    auto ad = loadFlexAd(FakeFlexAd::Outcome::Fail);
    EXPECT_EQ(controller->failures, 1);
    EXPECT_EQ(controller->loads, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Failed);
}

TEST_F(AdNetAdFlexTest, OnlyTheFirstOutcomeCounts) {
    struct Case {
        FakeFlexAd::Outcome outcome;
        int loads;
    };
    // Each case gets a fresh controller and a reset fake, so counts start at zero and waitFor
    // waits for the new fake.
    for (const Case& c :
         {Case{FakeFlexAd::Outcome::LoadTwice, 1}, Case{FakeFlexAd::Outcome::LoadThenFail, 1}}) {
        controller = std::make_shared<RecordingAdDelegate>();
        fake.reset();
        auto ad = loadFlexAd(c.outcome);
        EXPECT_EQ(controller->loads, c.loads);
        EXPECT_EQ(controller->failures, 0);
        EXPECT_EQ(ad->state(), AdNetAd::Ready);
    }
}

TEST_F(AdNetAdFlexTest, AnOutcomeLaterOrFromAnotherFlexAdIsHeardOnce) {
    auto ad = loadFlexAd(FakeFlexAd::Outcome::None);
    EXPECT_EQ(ad->state(), AdNetAd::LoadingFlexAd);
    EXPECT_EQ(controller->loads + controller->failures, 0);

    // Another flex ad's report is not this ad's business.
    auto stranger = std::make_shared<FakeFlexAd>();
    // The stranger is not the ad's flexAd, so neither report moves the ad out of LoadingFlexAd.
    ad->flexAdDidLoad(stranger);
    ad->flexAd(stranger, Error("x", 1));
    EXPECT_EQ(ad->state(), AdNetAd::LoadingFlexAd);

    // The failure comes first and decides the outcome; the load after it changes nothing.
    fake->reportFailure();
    fake->reportLoad();
    EXPECT_EQ(controller->failures, 1);
    EXPECT_EQ(controller->loads, 0);
    EXPECT_EQ(ad->state(), AdNetAd::Failed);
}

TEST_F(AdNetAdFlexTest, AMakerThatMakesNothingFailsTheLoad) {
    setAnswer(flexAnswer());
    auto ad = newAd();
    // A maker that returns null leaves the ad nothing to start, so the load fails and flexAd()
    // stays empty.
    ad->setFlexAdMaker([](const Value&, std::weak_ptr<AdNetFlexAdDelegate>,
                          std::weak_ptr<AdNetDelegate>, const Rect&) { return nullptr; });
    ad->request();
    waitFor([&] { return controller->failures > 0; });
    EXPECT_EQ(ad->state(), AdNetAd::Failed);
    EXPECT_FALSE(ad->flexAd());
}

} // namespace
} // namespace zindle::test
