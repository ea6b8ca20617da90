#pragma once
// A loopback ad network for ad tests: the request endpoint (and "/other/endpoint") answers
// what the test set, the static host serves PNG icons and pictures (a name containing
// "broken", or any path below "/broken/", gets bytes that are no picture), and click and
// pixel URLs answer as told. Every request is recorded as it
// arrives. Also an app delegate whose optional answers a test sets one by one, and a
// controller that counts what the ad reports.

#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetAdDelegate.h"
#include "adclient/core/AdNetAppData.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/AdNetURLDownload.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "adclient/core/tests/TestAppIdentity.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "testing/RecordingAdDelegate.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zindle::test {

// An app whose every optional answer starts as "not implemented".
class TestAppDelegate : public AdNetDelegate {
public:
    template <class T> using Answer = AdNetDelegateAnswer<T>;

    std::optional<std::string> publisher = std::string("pub-1");
    Answer<Color> background = Answer<Color>::notImplemented();
    Answer<Color> text = Answer<Color>::notImplemented();
    Answer<bool> graySpinner = Answer<bool>::notImplemented();
    Answer<bool> mayAsk = Answer<bool>::notImplemented();
    Answer<Location> where = Answer<Location>::notImplemented();
    Answer<bool> testAd = Answer<bool>::notImplemented();
    Answer<std::string> testAction = Answer<std::string>::notImplemented();
    Answer<std::string> postal = Answer<std::string>::notImplemented();
    Answer<std::string> area = Answer<std::string>::notImplemented();
    Answer<std::string> sex = Answer<std::string>::notImplemented();
    Answer<Date> birth = Answer<Date>::notImplemented();
    Answer<std::string> keywordText = Answer<std::string>::notImplemented();
    Answer<std::string> search = Answer<std::string>::notImplemented();
    Answer<std::string> endpoint = Answer<std::string>::notImplemented();

    std::optional<std::string> publisherId() override { return publisher; }
    Answer<Color> adBackgroundColor() override { return background; }
    Answer<Color> primaryTextColor() override { return text; }
    Answer<bool> useGraySpinner() override { return graySpinner; }
    Answer<bool> mayAskForLocation() override { return mayAsk; }
    Answer<Location> location() override { return where; }
    Answer<bool> useTestAd() override { return testAd; }
    Answer<std::string> testAdAction() override { return testAction; }
    Answer<std::string> postalCode() override { return postal; }
    Answer<std::string> areaCode() override { return area; }
    Answer<std::string> gender() override { return sex; }
    Answer<Date> dateOfBirth() override { return birth; }
    Answer<std::string> keywords() override { return keywordText; }
    Answer<std::string> searchString() override { return search; }
    Answer<std::string> adserverEndpoint() override { return endpoint; }
};

class AdNetAdFixture : public ServicesFixture {
protected:
    struct Hit {
        std::string method;
        std::string path;
        std::string target; // path and query as sent
        std::string body;
        httplib::Params params;
    };

    static constexpr const char* kDeviceIdentifier = TestAppIdentity::kDeviceIdentifier;

    void SetUp() override {
        ServicesFixture::SetUp();
        TestAppIdentity::install();

        auto record = [this](const httplib::Request& request) {
            std::lock_guard lock(mutex_);
            hits_.push_back(
                {request.method, request.path, request.target, request.body, request.params});
        };
        auto& http = server.server();
        auto answer = [this, record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::lock_guard lock(mutex_);
            response.status = answerStatus_;
            response.set_content(answer_, "application/json");
        };
        http.Get("/ad_source.php", answer);
        http.Get("/other/endpoint", answer);
        // A static host whose every file is no picture.
        http.Get(R"(/broken/.+)",
                 [record](const httplib::Request& request, httplib::Response& response) {
                     record(request);
                     response.set_content(pictureBytes("broken"), "image/png");
                 });
        http.Get(R"(/(static/iphone/(browser|img)|pictures)/(.+))",
                 [record](const httplib::Request& request, httplib::Response& response) {
                     record(request);
                     const std::string name = request.matches[3];
                     response.set_content(pictureBytes(name), "image/png");
                 });
        auto click = [this, record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::lock_guard lock(mutex_);
            response.status = clickStatus_;
            response.set_content(clickAnswer_, "application/json");
        };
        http.Get("/click", click);
        http.Post("/click", click);
        http.Get(R"(/pixel/.+)",
                 [record](const httplib::Request& request, httplib::Response& response) {
                     record(request);
                     response.set_content("", "image/gif");
                 });
        server.start();
        AdNetConfiguration::setAdServer(server.url(""));

        app = std::make_shared<TestAppDelegate>();
        controller = std::make_shared<RecordingAdDelegate>();
    }
    void TearDown() override {
        RunLoop::main().advanceBy(0); // let transfers and parses still under way end
        server.stop();
        TestAppIdentity::forget();
        ServicesFixture::TearDown();
    }
    void forgetServices() override {
        AdNetLocalizer::resetForTesting();
        AdNetAppData::resetForTesting();
        ServicesFixture::forgetServices();
    }

    // PNG bytes of a small picture, or bytes that are no picture for a name with "broken".
    static std::string pictureBytes(const std::string& name) {
        if (name.find("broken") != std::string::npos) {
            return "these bytes are no picture";
        }
        auto png = Image::filled(8, 4, Color::rgba(0.2f, 0.4f, 0.6f))->pngData();
        return std::string(png.begin(), png.end());
    }

    // The browser icons in place, so an ad goes straight to its request.
    static void cacheBrowserIcons() {
        auto cache = AdNetImageCache::sharedCache();
        for (const auto& name : AdNetAd::browserIconNames()) {
            ASSERT_TRUE(cache->storeImage(Image::filled(2, 2, Color::black()), name));
        }
    }
    // An answer object from "key":value members, with the click URL of the test server.
    std::string answerWith(const std::string& members) const {
        return "{\"jsonp_url\":\"" + server.url("/click") + "\"" +
               (members.empty() ? "" : "," + members) + "}";
    }

    void setAnswer(std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(body);
        answerStatus_ = status;
    }
    void setClickAnswer(std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        clickAnswer_ = std::move(body);
        clickStatus_ = status;
    }

    // Requests whose path starts with prefix, in arrival order.
    std::vector<Hit> hits(const std::string& prefix = "/") const {
        std::lock_guard lock(mutex_);
        std::vector<Hit> found;
        for (const auto& hit : hits_) {
            if (hit.path.starts_with(prefix)) {
                found.push_back(hit);
            }
        }
        return found;
    }

    std::shared_ptr<AdNetAd> newAd() {
        auto ad = AdNetAd::create(0);
        ad->setDelegate(app);
        ad->setAdDelegate(controller);
        return ad;
    }
    // Requests an ad and waits until it has loaded or failed, then a little longer, so that a
    // second report would be seen too.
    std::shared_ptr<AdNetAd> loadAd() {
        auto ad = newAd();
        ad->request();
        waitFor([&] { return controller->loads + controller->failures > 0; });
        RunLoop::main().advanceBy(1);
        return ad;
    }
    // An ad loaded from the answer, ready for clicks and pixels.
    std::shared_ptr<AdNetAd> loadedAd(const std::string& answer) {
        setAnswer(answer);
        auto ad = loadAd();
        EXPECT_EQ(controller->loads, 1) << answer;
        return ad;
    }
    static void waitFor(const std::function<bool()>& done) {
        ASSERT_TRUE(RunLoop::main().runUntil(done, 10));
    }

    TestServer server;
    std::shared_ptr<TestAppDelegate> app;
    std::shared_ptr<RecordingAdDelegate> controller;

private:
    mutable std::mutex mutex_;
    std::vector<Hit> hits_;
    std::string answer_;
    int answerStatus_ = 200;
    std::string clickAnswer_;
    int clickStatus_ = 200;
};

} // namespace zindle::test
