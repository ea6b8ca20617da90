#pragma once
// The scene of a search ad test: the app's 480 x 320 window with the banner under the ball,
// a host that counts the takeover's notifications and may answer a postal code, the URLs
// handed to the system, and a loopback ad server that serves search ads, records every
// suggestion query (decoded, and the raw request target) and every click report, and can
// hold the answer for one query until released.

#include "adclient/actions/AdNetController.h"
#include "adclient/actions/AdNetSearchViewController.h"
#include "adclient/actions/AdNetView.h"
#include "adclient/actions/AdNetViewInternal.h"
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "testing/TestScreen.h"
#include "testing/TestServer.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace zindle::test {

class SearchHost : public AdNetDelegate {
public:
    std::optional<std::string> publisherId() override { return "pub"; }
    void willPresentFullScreenModal() override { events.push_back("will"); }
    void didDismissFullScreenModal() override { events.push_back("did"); }
    AdNetDelegateAnswer<std::string> postalCode() override {
        if (postal) {
            return *postal;
        }
        return notImplemented<std::string>();
    }
    std::vector<std::string> events;
    std::optional<std::string> postal;
};

class SearchFixture : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        app = Application::shared();
        window = TestScreen::keyWindow();
        screen = std::make_shared<View>(Rect(0, 0, 480, 320));
        window->addSubview(screen);
        app->setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });

        const std::string png([] {
            auto bytes = Image::filled(30, 30, Color::rgba(0.9f, 0.5f, 0.1f))->pngData();
            return std::string(bytes.begin(), bytes.end());
        }());
        auto& s = server.server();
        s.Get(R"(/static/.*\.png)", [png](const httplib::Request&, httplib::Response& res) {
            res.set_content(png, "image/png");
        });
        s.Get("/ad_source.php", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            if (answers.empty()) {
                res.status = 500;
                return;
            }
            res.set_content(answers.front(), "application/json");
            answers.pop_front();
        });
        s.Get("/suggest", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string query = req.get_param_value("query");
            std::string answer;
            std::string held;
            {
                std::lock_guard lock(mutex);
                held = heldQuery;
                queries.push_back(query);
                targets.push_back(req.target);
                postals.push_back(req.get_param_value("d[pc]"));
                auto found = suggestionAnswers.find(query);
                answer = found != suggestionAnswers.end()
                             ? found->second
                             : R"({"data":[")" + query + R"(",")" + query + R"( one"]})";
            }
            while (query == held && holding) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (answer == kFailingAnswer) {
                res.status = 500;
                return;
            }
            res.set_content(answer, "application/json");
        });
        s.Post(R"(/click/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            clicks.push_back(req.body);
            const std::string answer = clickAnswers[req.matches[1]];
            if (answer.empty()) {
                res.status = 500;
                return;
            }
            res.set_content(answer, "application/json");
        });
        s.Get(R"(/page/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("<html><head><title>" + std::string(req.matches[1]) +
                                "</title></head><body>page</body></html>",
                            "text/html");
        });
        s.Get("/pixel", [this](const httplib::Request&, httplib::Response& res) {
            ++pixels;
            res.set_content("", "image/gif");
        });
        server.start();
        AdNetConfiguration::setAdServer(server.url(""));
    }
    void TearDown() override {
        holding = false;
        server.stop();
        // A takeover still on screen holds the banner it came from: with the app reset its
        // window is no longer key, and it goes at once.
        app->reset();
        if (auto onScreen = AdNetModalViewController::onScreenModalViewController()) {
            onScreen->relinquishScreen();
        }
        if (banner && banner->controller()->searchController()) {
            banner->controller()->searchController()->relinquishScreen();
        }
        banner.reset();
        app->reset();
        ServicesFixture::TearDown();
    }

    // A search ad whose clicks go to /click/<id>; extra members are added as given.
    std::string searchAnswer(const std::string& id, const std::string& extra = "") {
        return R"({"text":"Search for answers","6":"search","8":"Answer Search","20":1,)"
               R"("204":"/static/tile.png","jsonp_url":")" +
               server.url("/click/" + id) + R"(","cpm_url":")" + server.url("/pixel") + "\"" +
               extra + "}";
    }
    std::string suggestionMember() {
        return R"(,"suggestion_url":")" + server.url("/suggest?ad=s1") + "\"";
    }
    void queueAnswer(const std::string& answer) {
        std::lock_guard lock(mutex);
        answers.push_back(answer);
    }
    void setClickAnswer(const std::string& id, const std::string& answer) {
        std::lock_guard lock(mutex);
        clickAnswers[id] = answer;
    }
    // A suggestion answer that makes the server fail the fetch (status 500).
    static constexpr const char* kFailingAnswer = "(fail)";
    void setSuggestionAnswer(const std::string& query, const std::string& answer) {
        std::lock_guard lock(mutex);
        suggestionAnswers[query] = answer;
    }
    // The answer to this query waits until release().
    void hold(const std::string& query) {
        std::lock_guard lock(mutex);
        heldQuery = query;
        holding = true;
    }
    void release() { holding = false; }
    std::vector<std::string> receivedQueries() {
        std::lock_guard lock(mutex);
        return queries;
    }
    std::vector<std::string> receivedTargets() {
        std::lock_guard lock(mutex);
        return targets;
    }
    std::vector<std::string> receivedClicks() {
        std::lock_guard lock(mutex);
        return clicks;
    }

    // The banner as the app places it, showing the first ad the server answers.
    void showBanner() {
        banner =
            std::dynamic_pointer_cast<AdNetViewInternal>(AdNetView::requestAdWithDelegate(host));
        ASSERT_TRUE(banner);
        banner->setFrame(Rect(80, 272, 320, 48));
        screen->addSubview(banner);
        settle();
        ASSERT_TRUE(banner->controller()->currentAdView());
    }
    std::shared_ptr<AdNetController> controller() { return banner->controller(); }
    // Lets the network settle, moving the clock by a hair.
    void settle() { RunLoop::main().advanceBy(0.001); }
    void advance(double seconds) { RunLoop::main().advanceBy(seconds); }
    // Turns the loop in real time until the condition holds (at most five seconds).
    bool runUntil(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 5); }

    std::shared_ptr<Application> app;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> screen;
    std::shared_ptr<SearchHost> host = std::make_shared<SearchHost>();
    std::shared_ptr<AdNetViewInternal> banner;
    std::vector<std::string> opened;
    std::mutex mutex;
    std::deque<std::string> answers;
    std::map<std::string, std::string> clickAnswers;
    std::map<std::string, std::string> suggestionAnswers;
    std::vector<std::string> queries;
    std::vector<std::string> targets;
    std::vector<std::string> postals;
    std::vector<std::string> clicks;
    std::atomic<int> pixels = 0;
    std::string heldQuery;
    std::atomic<bool> holding = false;
    // Last, so that it stops before anything its handlers use goes away.
    TestServer server;
};

} // namespace zindle::test
