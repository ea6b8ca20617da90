#include "adclient/actions/AdNetITunesURLCleaner.h"

#include "adclient/core/AdNetConfiguration.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "testing/LoopbackPorts.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle {
namespace {

using test::TestServer;

// An unparsable string fails the current test but still returns a URL, so a table row with a bad
// link reports itself instead of aborting the loop.
URL url(const std::string& text) {
    auto parsed = URL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *URL::parse("http://invalid/");
}

// Records what it is given; drops the cleaner it was handed inside the call, as the
// controller does.
class Receiver : public AdNetITunesURLCleanerDelegate {
public:
    // The tests compare the whole vector, so a second callback for the same cleaner shows up as an
    // extra entry.
    std::vector<std::string> urls;
    // In most tests this is the cleaner's only owner, so the reset in the callback checks that the
    // cleaner survives being released during its own call.
    std::shared_ptr<AdNetITunesURLCleaner> held;

    // The comparison must come before the reset; after it, held is null and the check would fail.
    void cleaner(const std::shared_ptr<AdNetITunesURLCleaner>& cleaner, const URL& url) override {
        EXPECT_EQ(cleaner, held);
        urls.push_back(url.absoluteString());
        held.reset();
    }
};

class AdNetITunesURLCleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a virtual clock, advancing the run loop moves time deterministically. TearDown
        // switches back to the real clock.
        Clock::useVirtual(1000);
        // URLs are captured instead of opened. Returning true reports that the open succeeded.
        Application::shared()->setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        auto& s = server.server();
        // affiliate /start -> affiliate /middle -> store /final (200).
        s.Get("/start", [this](const httplib::Request&, httplib::Response& res) {
            // The query is kept so a test can tell which hop was the last to redirect.
            res.set_redirect(affiliate("/middle?tag=7&partner=x"), 302);
        });
        s.Get("/middle", [this](const httplib::Request&, httplib::Response& res) {
            // The redirect uses the same server port, so the chain stays on the loopback server
            // even though the host changes.
            res.set_redirect(onStoreHost("/app/final?id=42"), 301);
        });
        // This route answers 200 for any /app/ path, which ends the chain.
        s.Get(R"(/app/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("store page", "text/html");
        });
        s.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("no redirect here", "text/html");
        });
        // The server starts only after every route is registered, so no request meets a
        // half-configured server.
        server.start();
    }
    void TearDown() override {
        // The shared application is reset because its open-URL handler captures this fixture.
        Application::shared()->reset();
        Clock::useReal();
    }

    std::string affiliate(const std::string& path) const {
        return "http://" + AdNetConfiguration::affiliateRedirectHost() + ":" +
               std::to_string(server.port()) + path;
    }
    std::string onStoreHost(const std::string& path) const {
        return "http://" + AdNetConfiguration::storeContentHost() + ":" +
               std::to_string(server.port()) + path;
    }
    std::string cleaned(const std::string& pathAndQuery) const {
        return "http://" + AdNetConfiguration::storeContentHost() + pathAndQuery;
    }

    // Starts a cleaner held by the receiver, as its owner would hold it.
    std::shared_ptr<AdNetITunesURLCleaner> startCleaner(const std::string& link) {
        // The receiver's held pointer is set first. The returned copy is a second owner that a
        // test may drop.
        receiver->held = AdNetITunesURLCleaner::create(url(link), receiver);
        return receiver->held;
    }
    // Advances the main run loop by 0.1 s of virtual time. The tests rely on this being enough for
    // a loopback request to finish and the delegate to be called.
    void settle() { RunLoop::main().advanceBy(0.1); }

    TestServer server;
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::vector<std::string> opened;
};

TEST_F(AdNetITunesURLCleanerTest, ClassifiesAndRebuildsLinks) {
    const std::string store = AdNetConfiguration::storeContentHost();
    const std::string aff = AdNetConfiguration::affiliateRedirectHost();
    struct Case {
        std::string link;
        bool isStoreLink;
        bool mightRedirect;
        std::string rebuilt;
    };
    // An upper-cased copy of the store host. The table expects it not to count as a store link,
    // though it still rebuilds onto the lowercase store host.
    std::string upperStore = store;
    for (auto& c : upperStore) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::vector<Case> cases = {
        {"http://" + store + "/app/id1?mt=8", true, false, "http://" + store + "/app/id1?mt=8"},
        {"https://" + store + ":8443/x?a=%20b#frag", true, false, "http://" + store + "/x?a=%20b"},
        {"http://" + aff + "/click?u=1", true, true, "http://" + store + "/click?u=1"},
        {"itms://" + store + "/app/id9?mt=8", true, false, "http://" + store + "/app/id9?mt=8"},
        {"itms://elsewhere.example/app", true, true, "http://" + store + "/app"},
        {"http://" + upperStore + "/app/1", false, true, "http://" + store + "/app/1"},
        {"http://" + store + ".evil.example/app", false, true, "http://" + store + "/app"},
        {"http://example.com/page?q=1", false, true, "http://" + store + "/page?q=1"},
        {"http://example.com", false, true, "http://" + store},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const URL link = url(c.link);
        EXPECT_EQ(AdNetITunesURLCleaner::isITunesURL(link), c.isStoreLink);
        EXPECT_EQ(AdNetITunesURLCleaner::iTunesURLMightHaveRedirects(link), c.mightRedirect);
        auto rebuilt = AdNetITunesURLCleaner::cleanITunesURLWithURL(link);
        // ASSERT ends the whole test, not just this row, so *rebuilt is never read when nothing
        // was returned.
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->absoluteString(), c.rebuilt);
    }
    // Every configured store host must classify as a store link. The bare form, without a path, is
    // expected not to redirect.
    for (const auto& host : AdNetConfiguration::storeHosts()) {
        EXPECT_TRUE(AdNetITunesURLCleaner::isITunesURL(url("http://" + host + "/a"))) << host;
        EXPECT_FALSE(AdNetITunesURLCleaner::iTunesURLMightHaveRedirects(url("http://" + host)));
    }
}

TEST_F(AdNetITunesURLCleanerTest, TwoHopsYieldTheLastAddressThatRedirected) {
    auto cleaner = startCleaner(affiliate("/start?ref=ad"));
    EXPECT_TRUE(cleaner->isResolving());
    // After this reset the cleaner's only owner is the receiver, which releases it in the
    // callback.
    cleaner.reset(); // only the receiver holds it now
    settle();
    // The expected result is the last address that answered with a redirect (/middle), rebuilt
    // onto the store host, rather than the final /app page.
    EXPECT_EQ(receiver->urls, std::vector<std::string>{cleaned("/middle?tag=7&partner=x")});
    EXPECT_FALSE(receiver->held) << "released inside its own callback";
    EXPECT_TRUE(opened.empty()) << "the delegate opens the link, not the cleaner";
    // Three requests are expected, one for each hop of the chain.
    EXPECT_EQ(server.seen(3).size(), 3u);
}

TEST_F(AdNetITunesURLCleanerTest, NoRedirectYieldsTheStartingLinkRebuilt) {
    // /plain answers 200 directly, so there is no hop to report.
    auto cleaner = startCleaner(affiliate("/plain?id=5"));
    settle();
    EXPECT_EQ(receiver->urls, std::vector<std::string>{cleaned("/plain?id=5")});
    EXPECT_FALSE(cleaner->isResolving());
    // No redirect-free URL is kept once the run ends without a redirect.
    EXPECT_FALSE(cleaner->redirectFreeITunesURL());
}

TEST_F(AdNetITunesURLCleanerTest, FailedConnectionYieldsTheStartingLinkUnchanged) {
    // The port is closed, so the connection fails. The link comes back exactly as given, port
    // included, not rebuilt as in the no-redirect case.
    const std::string link = "http://" + AdNetConfiguration::affiliateRedirectHost() + ":" +
                             std::to_string(test::closedLoopbackPort()) + "/start?ref=ad";
    startCleaner(link);
    settle();
    EXPECT_EQ(receiver->urls, std::vector<std::string>{link});
}

TEST_F(AdNetITunesURLCleanerTest, EndlessOrDrippingAnswersEndInTheStartingLinkOnce) {
    // Past its byte cap, or past the transfer deadline, a cleaner gives up as if the
    // connection had failed: the user still gets the link.
    server.server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        // Each call writes another 64 KiB chunk, so the body never ends.
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'e');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.server().Get("/drip", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            // One byte every 100 ms keeps the connection alive without finishing.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("d", 1);
        });
    });
    // A short default deadline lets the slow case end within the settle loop. The original value
    // is restored after both paths.
    URLConnection::setDefaultDeadline(1);
    for (const char* path : {"/endless?id=1", "/drip?id=2"}) {
        SCOPED_TRACE(path);
        receiver->urls.clear();
        auto cleaner = startCleaner(affiliate(path));
        // Up to 100 settles, stopping as soon as a URL arrives. The extra settle after the loop
        // would expose a second callback.
        for (int i = 0; i < 100 && receiver->urls.empty(); ++i) {
            settle();
        }
        settle();
        EXPECT_EQ(receiver->urls, std::vector<std::string>{affiliate(path)});
        EXPECT_FALSE(cleaner->isResolving());
    }
    URLConnection::setDefaultDeadline(URLConnection::kDefaultDeadline);
}

TEST_F(AdNetITunesURLCleanerTest, CancelledCleanerNeverCallsItsDelegate) {
    auto cleaner = startCleaner(affiliate("/start"));
    // Cancelled before any settle, so no response has been handled yet.
    cleaner->cancel();
    EXPECT_FALSE(cleaner->isResolving());
    settle();
    EXPECT_TRUE(receiver->urls.empty());

    // Dropping a cleaner that is still resolving stops it as well.
    startCleaner(affiliate("/start"));
    // The receiver held the only reference, so this drops the cleaner while it is still resolving.
    receiver->held.reset();
    settle();
    EXPECT_TRUE(receiver->urls.empty());
}

TEST_F(AdNetITunesURLCleanerTest, StoreHostLinkOpensAtOnceWithoutConnectionOrDelegate) {
    const std::string link = onStoreHost("/app/id77?mt=8");
    auto cleaner = startCleaner(link);
    // The link is opened during creation, already rebuilt, before any settle.
    EXPECT_EQ(opened, std::vector<std::string>{cleaned("/app/id77?mt=8")});
    EXPECT_FALSE(cleaner->isResolving()) << "its owner must know it may let it go";
    settle();
    EXPECT_TRUE(receiver->urls.empty());
    // No request reached the server.
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(AdNetITunesURLCleanerTest, HostDifferingOnlyInCaseIsFollowedLikeAnyOther) {
    std::string host = AdNetConfiguration::storeContentHost();
    // Only the first letter is upper-cased, so the host is not an exact store match. The link goes
    // through a connection, and the /app route answers 200, so the starting link comes back
    // rebuilt.
    host[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(host[0])));
    startCleaner("http://" + host + ":" + std::to_string(server.port()) + "/app/id3?x=1");
    EXPECT_TRUE(opened.empty());
    settle();
    EXPECT_EQ(receiver->urls, std::vector<std::string>{cleaned("/app/id3?x=1")});
}

} // namespace
} // namespace zindle
