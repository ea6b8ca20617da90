/*
 * Tests for AdNetURLDownload, which fetches one URL on the main run loop and reports the outcome
 * to a delegate through a success or a failure operation. A local TestServer serves routes that
 * echo, return error statuses, redirect, sleep, drip or stream without end, and Receiver records
 * each callback so a missing, doubled or reordered one shows. The cases cover the user agent and
 * identifier headers, how a body chooses POST, URL trimming, the error codes -1, -3 and -4,
 * restart and cancel, and delegates that release, restart or vanish. Device facts come from a
 * replaceable provider and are cached per process, so each change of provider is followed by a
 * reset.
 */
#include "adclient/core/AdNetURLDownload.h"

#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetLocalizer.h"
#include "platform/device/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "testing/AdServerProcess.h"
#include "testing/LoopbackPorts.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace zindle {
namespace {

using test::TestServer;
using Download = std::shared_ptr<AdNetURLDownload>;

// A delegate that records which operation was called, with what.
class Receiver {
public:
    // One entry per callback: "success" or "failure " plus the error code, in the order they came.
    std::vector<std::string> calls;
    std::string body;
    std::optional<Error> error;
    // Lets a test act on the download from inside the callback, for example cancel, release or
    // restart it.
    std::function<void(const Download&)> then; // runs inside the callback

    void downloadDidSucceed(const Download& download) {
        calls.push_back("success");
        // Copied at callback time, so later changes to the download's data do not change what was
        // delivered.
        body = std::string(download->dataString());
        if (then) {
            then(download);
        }
    }
    void downloadDidFail(const Download& download) {
        error = download->error();
        calls.push_back("failure " + std::to_string(download->error()->code()));
        if (then) {
            then(download);
        }
    }
};

AdNetURLDownload::DeviceFacts testDevice(std::optional<std::string> identifier) {
    // The six facts in the order the user-agent test shows them: model, hardware, system name,
    // system version, locale and identifier; only the identifier varies here.
    return {"Zindle Simulator", "x86_64", "Linux", "6.1.0", "en_GB", std::move(identifier)};
}

class AdNetURLDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Real time, because the server sleeps on its own threads and the time-out cases depend on
        // it.
        Clock::useReal();
        // A default identifier for every test; the identifier tests set their own.
        useDevice(testDevice("0123456789abcdef0123456789abcdef01234567"));
        auto& s = server.server();
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            // Answers with method, body length and body, so "GET 0 " is a GET without body and
            // "POST 2 {}" a two-byte POST.
            res.set_content(req.method + " " + std::to_string(req.body.size()) + " " + req.body,
                            "text/plain");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The status comes from the path, and the page has a body, so the tests show that an
            // error status fails even with content.
            res.status = std::stoi(req.matches[1]);
            res.set_content("an error page with a body", "text/html");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            // The redirect has a body of its own, which must never reach the receiver.
            res.set_content("the redirect's own body", "text/html");
            res.set_redirect("/hello", 302);
        });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // 1200 ms is longer than the 0.3 s time-out case and falls inside the 1.5 s wait of
            // the restart test.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            res.set_content("slow", "text/plain");
        });
        // The first part at once, the rest after a pause.
        s.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    // The first call has offset 0 and writes five bytes; the next has offset 5,
                    // waits 400 ms, writes the rest and ends the body, which leaves time to cancel
                    // between the parts.
                    if (offset > 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                        sink.write("rest", 4);
                        sink.done();
                        return true;
                    }
                    sink.write("first", 5);
                    return true;
                });
        });
        // A body without end, in 64 KiB chunks, until the client goes away.
        s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t, httplib::DataSink& sink) {
                                                 std::string chunk(64 * 1024, 'z');
                                                 // The write's result is returned, so the provider
                                                 // stops once a write fails after the client has
                                                 // gone.
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
        });
        // Announces 20 MiB; sends a little at a time until the client hangs up.
        s.Get("/declared-huge", [](const httplib::Request&, httplib::Response& res) {
            // 20 << 20 is 20,971,520 bytes announced, above the 16 MiB limit, while only 4096
            // bytes go out per call.
            res.set_content_provider(20 << 20, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         std::string chunk(4096, 'd');
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        server.start();
        // The test server stands for the ad network's own host.
        AdNetConfiguration::setAdServer(server.url(""));
    }
    void TearDown() override {
        AdNetConfiguration::resetToDefaults();
        // Global state is undone here: server configuration, the facts provider and the cached
        // facts, so that later tests, including those without this fixture, start clean.
        AdNetURLDownload::setDeviceFactsProvider(nullptr);
        AdNetURLDownload::resetDeviceFactsForTesting();
    }

    static void useDevice(AdNetURLDownload::DeviceFacts facts) {
        AdNetURLDownload::setDeviceFactsProvider([facts] { return facts; });
        // Facts are cached per process, so without this reset the earlier facts would stay in use.
        AdNetURLDownload::resetDeviceFactsForTesting();
    }

    Download makeDownload(const std::shared_ptr<Receiver>& receiver) {
        auto download = AdNetURLDownload::create();
        // The receiver is passed as an owner and the two member functions as the operations to
        // call.
        download->setDelegate(receiver, &Receiver::downloadDidSucceed, &Receiver::downloadDidFail);
        return download;
    }

    // Runs the loop until the receiver was called, then a little longer so that a second
    // (wrong) callback would show.
    static void waitForCall(const std::shared_ptr<Receiver>& receiver, double after = 0.05) {
        // An ASSERT inside a helper only returns from the helper; the test goes on after a failed
        // wait.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !receiver->calls.empty(); }, 10));
        RunLoop::main().runFor(after);
    }

    TestServer server;
};

TEST_F(AdNetURLDownloadTest, GetSendsUserAgentAndIdentifierAndDeliversBody) {
    for (bool withIdentifier : {true, false}) {
        SCOPED_TRACE(withIdentifier);
        useDevice(
            testDevice(withIdentifier ? std::optional<std::string>("feedface") : std::nullopt));
        auto receiver = std::make_shared<Receiver>();
        auto download = makeDownload(receiver);
        download->loadContentsOfURLAtString(server.url("/echo"));
        waitForCall(receiver);
        EXPECT_EQ(receiver->calls, std::vector<std::string>{"success"});
        EXPECT_EQ(receiver->body, "GET 0 ");
        auto seen = server.seen();
        ASSERT_FALSE(seen.empty());
        const auto& headers = seen.back().headers;
        // Every request carries the user agent, with or without an identifier.
        EXPECT_EQ(headers.find("User-Agent")->second, AdNetURLDownload::userAgent());
        // With no identifier the header is left out, not sent empty.
        EXPECT_EQ(headers.count("X-ADNET-ISU"), withIdentifier ? 1u : 0u);
        if (withIdentifier) {
            EXPECT_EQ(headers.find("X-ADNET-ISU")->second, "feedface");
        }
    }
}

// The identifier goes to the ad network's own host only: not to another host, not to a
// redirect's hop that leaves for another host; the user agent goes everywhere.
TEST_F(AdNetURLDownloadTest, TheIdentifierStaysOnTheAdNetworksHost) {
    useDevice(testDevice(std::string("feedface")));
    TestServer other;
    other.server().Get("/picture", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("picture", "image/png");
    });
    other.server().Get("/back", [this](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.url("/echo"), 302);
    });
    other.start();
    // Added after the server started; the handler captures `other` by reference, which lives to
    // the end of the test.
    server.server().Get("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(other.url("/picture"), 302);
    });

    struct Case {
        std::string url;
        // Each entry is "host:path value", with "-" where no identifier header was sent.
        std::vector<std::string> expected; // host:path isu, for every request in order
    } cases[] = {
        {server.url("/moved"), {"ad:/moved feedface", "ad:/hello feedface"}},
        {other.url("/picture"), {"other:/picture -"}},
        {server.url("/elsewhere"), {"ad:/elsewhere feedface", "other:/picture -"}},
        // Sent back to the ad network by another host: its own host gets it again.
        {other.url("/back"), {"other:/back -", "ad:/echo feedface"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // seen() keeps every earlier request, so only those after these counts belong to this
        // case.
        const size_t adBefore = server.seen().size();
        const size_t otherBefore = other.seen().size();
        auto receiver = std::make_shared<Receiver>();
        auto download = makeDownload(receiver);
        download->loadContentsOfURLAtString(c.url);
        waitForCall(receiver);
        EXPECT_EQ(receiver->calls, std::vector<std::string>{"success"});
        std::vector<std::string> requests;
        auto note = [&](const char* host, const TestServer::Seen& seen) {
            auto isu = seen.headers.find("X-ADNET-ISU");
            requests.push_back(std::string(host) + ":" + seen.path + " " +
                               (isu == seen.headers.end() ? "-" : isu->second));
            EXPECT_EQ(seen.headers.find("User-Agent")->second, AdNetURLDownload::userAgent());
        };
        // The hops happen one after the other: order by what each server saw.
        auto adSeen = server.seen();
        auto otherSeen = other.seen();
        for (size_t i = adBefore; i < adSeen.size(); ++i) {
            note("ad", adSeen[i]);
        }
        for (size_t i = otherBefore; i < otherSeen.size(); ++i) {
            note("other", otherSeen[i]);
        }
        std::vector<std::string> expected = c.expected;
        // Sorting both lists makes the check independent of how the two servers' records
        // interleave.
        std::sort(expected.begin(), expected.end());
        std::sort(requests.begin(), requests.end());
        EXPECT_EQ(requests, expected);
    }
    // The query string does not matter for the host check.
    EXPECT_TRUE(AdNetURLDownload::isAdNetworkHost(server.url("/any?x=1")));
    EXPECT_FALSE(AdNetURLDownload::isAdNetworkHost(other.url("/")));
    EXPECT_FALSE(AdNetURLDownload::isAdNetworkHost(
        "https://127.0.0.1:" + std::to_string(server.port()) + "/"));
}

TEST_F(AdNetURLDownloadTest, ABodyMakesAPostEvenWhenEmpty) {
    struct Case {
        std::optional<std::vector<uint8_t>> body;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "GET 0 "},
        {std::vector<uint8_t>{}, "POST 0 "},
        {std::vector<uint8_t>{'{', '}'}, "POST 2 {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto receiver = std::make_shared<Receiver>();
        auto download = makeDownload(receiver);
        download->loadContentsOfURLAtString(server.url("/echo"), c.body);
        waitForCall(receiver);
        EXPECT_EQ(receiver->body, c.answer);
        auto seen = server.seen();
        // Neither method sends a Content-Type header.
        EXPECT_FALSE(seen.back().headers.count("Content-Type")) << "the download sets none";
    }
}

TEST_F(AdNetURLDownloadTest, URLIsTrimmedBeforeUse) {
    struct Case {
        std::string before, after;
    };
    // Leading and trailing whitespace is removed, ASCII and Unicode spaces and line breaks alike,
    // before the URL is stored or requested.
    const std::vector<Case> cases = {
        {" \t\n", " \r\n "},
        {"\v\f", "\t"},
        // Unicode spaces and line breaks: no-break space, ideographic space, line and
        // paragraph separators, next line, em space.
        {"\xc2\xa0", "\xe3\x80\x80\xe2\x80\xa8"},
        {"\xe2\x80\xa9\xc2\x85 ", "\xe2\x80\x83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + "|" + c.after);
        auto receiver = std::make_shared<Receiver>();
        auto download = makeDownload(receiver);
        download->setIdentifier("en");
        download->loadContentsOfURLAtString(c.before + server.url("/hello") + c.after);
        EXPECT_EQ(download->targetURL(), server.url("/hello"));
        // 32 characters hold any pointer printed by %p; the description uses the same form.
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(download.get()));
        EXPECT_EQ(download->description(), std::string("<AdNetURLDownload ") + address +
                                               " identifier:en url:" + server.url("/hello") + ">");
        waitForCall(receiver);
        EXPECT_EQ(receiver->calls, std::vector<std::string>{"success"});
        EXPECT_EQ(receiver->body, "hello");
    }
}

TEST_F(AdNetURLDownloadTest, ErrorStatusFailsWithMinusThreeDespiteTheBody) {
    for (int status : {400, 404, 500}) {
        SCOPED_TRACE(status);
        auto receiver = std::make_shared<Receiver>();
        auto download = makeDownload(receiver);
        download->loadContentsOfURLAtString(server.url("/status/" + std::to_string(status)));
        // The longer wait after the first callback gives a second callback time to show.
        waitForCall(receiver, 0.2);
        EXPECT_EQ(receiver->calls, std::vector<std::string>{"failure -3"});
        // Status failures carry the domain string and no user info.
        EXPECT_EQ(receiver->error->domain(), "kAdNetURLDownloadErrorDomain");
        EXPECT_TRUE(receiver->error->userInfo().isNone());
    }
}

TEST_F(AdNetURLDownloadTest, RedirectGivesOnlyTheFinalBody) {
    auto receiver = std::make_shared<Receiver>();
    auto download = makeDownload(receiver);
    download->loadContentsOfURLAtString(server.url("/moved"));
    waitForCall(receiver);
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"success"});
    // Only the final hop's body is delivered, not the redirect's own body.
    EXPECT_EQ(receiver->body, "hello");
}

TEST_F(AdNetURLDownloadTest, RestartAbandonsTheFirstTransferSilently) {
    auto receiver = std::make_shared<Receiver>();
    auto download = makeDownload(receiver);
    download->loadContentsOfURLAtString(server.url("/slow"));
    // Starting again before the first request answers replaces it; 1.5 s runs past the slow
    // route's 1.2 s, so a late answer from the first would show as a second call.
    download->loadContentsOfURLAtString(server.url("/hello"));
    waitForCall(receiver, 1.5); // past the moment the first would have answered
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"success"});
    EXPECT_EQ(receiver->body, "hello");
}

TEST_F(AdNetURLDownloadTest, CancelAfterDataArrivedMeansNoCallback) {
    auto receiver = std::make_shared<Receiver>();
    auto download = makeDownload(receiver);
    download->loadContentsOfURLAtString(server.url("/drip"));
    // Waits until the first five bytes have arrived, then cancels within the 400 ms pause.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !download->data().empty(); }, 10));
    download->cancel();
    EXPECT_TRUE(download->data().empty());
    // Cancel clears the data and drops the delegate; the URL stays.
    EXPECT_TRUE(download->delegate().expired());
    // 0.8 s is past the pause, so the rest of the body would have come by now.
    RunLoop::main().runFor(0.8);
    EXPECT_TRUE(receiver->calls.empty());
    EXPECT_EQ(download->targetURL(), server.url("/drip")) << "cancel keeps the URL";
}

TEST_F(AdNetURLDownloadTest, DelegateMayReleaseTheDownloadInsideItsCallback) {
    const std::vector<std::optional<std::string>> urls = {
        server.url("/hello"), server.url("/status/404"), std::nullopt,
        "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/"};
    for (const auto& url : urls) {
        SCOPED_TRACE(url.value_or("none"));
        auto receiver = std::make_shared<Receiver>();
        Download download = makeDownload(receiver);
        std::weak_ptr<AdNetURLDownload> watch = download;
        receiver->then = [&](const Download& d) {
            d->cancel();
            // `download` is the loop's own variable, captured by reference; resetting it inside
            // the callback drops the only strong owner while the download is still reporting.
            download.reset(); // the only owner lets go inside the callback
        };
        download->loadContentsOfURLAtString(url);
        // The result is not checked; the call count and the expired weak pointer show whether the
        // callback came once and the download was destroyed.
        RunLoop::main().runUntil([&] { return !download; }, 10);
        EXPECT_EQ(receiver->calls.size(), 1u);
        EXPECT_TRUE(watch.expired());
    }
}

TEST_F(AdNetURLDownloadTest, DelegateMayStartAgainInsideItsCallback) {
    auto receiver = std::make_shared<Receiver>();
    auto download = makeDownload(receiver);
    receiver->then = [&](const Download& d) {
        // Only on the first call, the failure, so the retry happens once.
        if (receiver->calls.size() == 1) {
            d->loadContentsOfURLAtString(server.url("/hello")); // a retry after the failure
        }
    };
    download->loadContentsOfURLAtString(server.url("/status/500"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return receiver->calls.size() == 2; }, 10));
    RunLoop::main().runFor(0.1);
    // The failure from the first transfer and the success of the retry, each once and in this
    // order.
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"failure -3", "success"}));
    EXPECT_EQ(receiver->body, "hello");
}

TEST_F(AdNetURLDownloadTest, NoURLFailsWithMinusOneBeforeStartReturns) {
    auto receiver = std::make_shared<Receiver>();
    auto download = makeDownload(receiver);
    download->loadContentsOfURLAtString(std::nullopt);
    // Checked straight after the call, with no loop turn: a missing URL is reported inside
    // loadContentsOfURLAtString.
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"failure -1"});
    EXPECT_FALSE(download->targetURL());
    // Both an unset identifier and a missing URL print as "(null)".
    EXPECT_NE(download->description().find("identifier:(null) url:(null)>"), std::string::npos);
}

TEST_F(AdNetURLDownloadTest, TransferFailuresGiveMinusFour) {
    struct Case {
        std::string name;
        std::string url;
        double timeout;
    };
    const std::vector<Case> cases = {
        {"refused", "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/", 60},
        {"timed out", server.url("/slow"), 0.3},
        {"over 16 MiB", server.url("/endless"), 60},
        {"declared over 16 MiB", server.url("/declared-huge"), 60},
        {"not http", "gopher://127.0.0.1/", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto receiver = std::make_shared<Receiver>();
        auto download = makeDownload(receiver);
        download->setTimeoutInterval(c.timeout);
        download->loadContentsOfURLAtString(c.url);
        // Unlike -1, these failures come only after the loop runs.
        EXPECT_TRUE(receiver->calls.empty()) << "reported later, not inside the start";
        waitForCall(receiver);
        EXPECT_EQ(receiver->calls, std::vector<std::string>{"failure -4"});
        // Even the endless body never grows the buffer past the limit.
        EXPECT_LE(download->data().capacity(), AdNetURLDownload::kMaximumBodyLength);
    }
}

TEST_F(AdNetURLDownloadTest, ADelegateThatIsGoneIsNotCalled) {
    // The calls are counted in a log that outlives the delegate, once through operations of
    // the delegate's class and once through plain operations that do not look at it.
    struct Delegate {
        std::shared_ptr<std::vector<std::string>> log;
        void ok(const Download&) { log->push_back("success"); }
        void failed(const Download&) { log->push_back("failure"); }
    };
    for (const char* path : {"/hello", "/status/404"}) {
        for (bool plainOperations : {false, true}) {
            SCOPED_TRACE(testing::Message() << path << (plainOperations ? ", plain" : ""));
            auto log = std::make_shared<std::vector<std::string>>();
            auto delegate = std::make_shared<Delegate>(Delegate{log});
            auto download = AdNetURLDownload::create();
            if (plainOperations) {
                // With plain operations the lambdas never touch the delegate, so only the
                // download's own check of the expired weak pointer keeps them from running.
                download->setDelegate(std::weak_ptr<void>(delegate));
                download->setSuccessSelector([log](const Download&) { log->push_back("success"); });
                download->setFailureSelector([log](const Download&) { log->push_back("failure"); });
            } else {
                download->setDelegate(delegate, &Delegate::ok, &Delegate::failed);
            }
            download->loadContentsOfURLAtString(server.url(path));
            // The delegate is gone before any result can arrive.
            delegate.reset();
            // The outcome shows on the download itself: its body, or its error.
            ASSERT_TRUE(RunLoop::main().runUntil(
                [&] { return !download->data().empty() || download->error(); }, 5));
            RunLoop::main().runFor(0.1);
            if (std::string_view(path) == "/hello") {
                EXPECT_EQ(download->dataString(), "hello");
            } else {
                ASSERT_TRUE(download->error());
                EXPECT_EQ(download->error()->code(), AdNetURLDownload::kErrorHTTPStatus);
            }
            // gtest builds the message only when the check fails, so front() is read only when the
            // log is not empty.
            EXPECT_TRUE(log->empty()) << "called: " << log->front();
        }
    }
}

TEST(AdNetURLDownloadUserAgent, IsBuiltFromTheDeviceFacts) {
    struct Case {
        AdNetURLDownload::DeviceFacts facts;
        std::string expected;
    };
    // Dots in the system version become underscores, the locale is lowercased, a missing locale
    // prints "(null)", and carriage return and line feed each become a space: "de_DE\r\nX-Evil: 1"
    // gives "de_de  x-evil: 1" on one header line.
    const std::vector<Case> cases = {
        {{"iPhone", "iPhone1,2", "iPhone OS", "3.0", "en_US", std::nullopt},
         "Mozilla/5.0 (iPhone; U; CPU iPhone OS 3_0 like Mac OS X; HW iPhone1,2; en_us) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdNet-iSDK-20090617)"},
        {{"iPod touch", "iPod2,1", "iPhone OS", "3.1.2", "en_GB", std::nullopt},
         "Mozilla/5.0 (iPod touch; U; CPU iPhone OS 3_1_2 like Mac OS X; HW iPod2,1; en_gb) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdNet-iSDK-20090617)"},
        {{"Zindle Simulator", "x86_64", "Linux", "6.1.0-18-amd64", std::nullopt, std::nullopt},
         "Mozilla/5.0 (Zindle Simulator; U; CPU Linux 6_1_0-18-amd64 like Mac OS X; HW x86_64; "
         "(null)) AppleWebKit/525.18.1 (KHTML, like Gecko) (AdNet-iSDK-20090617)"},
        // A locale from the settings cannot break the header line.
        {{"M", "m", "S", "1", "de_DE\r\nX-Evil: 1", std::nullopt},
         "Mozilla/5.0 (M; U; CPU S 1 like Mac OS X; HW m; de_de  x-evil: 1) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdNet-iSDK-20090617)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdNetURLDownload::userAgentForDevice(c.facts), c.expected);
    }
}

TEST(AdNetURLDownloadUserAgent, IsMadeOncePerProcess) {
    // Two userAgent calls invoke the provider only once, as the value is made once and kept.
    int calls = 0;
    AdNetURLDownload::setDeviceFactsProvider([&calls] {
        ++calls;
        return AdNetURLDownload::DeviceFacts{"A", "B", "C", "1.0", std::nullopt, std::nullopt};
    });
    AdNetURLDownload::resetDeviceFactsForTesting();
    std::string first = AdNetURLDownload::userAgent();
    EXPECT_EQ(AdNetURLDownload::userAgent(), first);
    EXPECT_EQ(calls, 1);
    AdNetURLDownload::setDeviceFactsProvider(nullptr);
    AdNetURLDownload::resetDeviceFactsForTesting();
}

TEST(AdNetURLDownloadUserAgent, ComesFromTheDeviceAndTheLocaleSetting) {
    // A temporary data directory keeps the locale setting written below away from any real user
    // defaults.
    char pattern[] = "/tmp/zindle-download-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FileManager::setDataDirectory(pattern);
    UserDefaults::resetStandard();
    UserDefaults::standard()->setString("en_GB", "AppleLocale");
    AdNetLocalizer::resetForTesting();
    // With no provider set, the facts come from the running device and the locale user default.
    AdNetURLDownload::setDeviceFactsProvider(nullptr);
    AdNetURLDownload::resetDeviceFactsForTesting();

    utsname name{};
    uname(&name);
    std::string version = name.release;
    // uname's release with dots turned to underscores, as the user agent writes versions.
    std::replace(version.begin(), version.end(), '.', '_');
    EXPECT_EQ(AdNetURLDownload::userAgent(),
              std::string("Mozilla/5.0 (Zindle Simulator; U; CPU ") + name.sysname + " " + version +
                  " like Mac OS X; HW " + name.machine +
                  "; en_gb) AppleWebKit/525.18.1 (KHTML, like Gecko) (AdNet-iSDK-20090617)");
    // The identifier comes from the current device.
    EXPECT_EQ(AdNetURLDownload::deviceFacts().uniqueIdentifier,
              Device::currentDevice()->uniqueIdentifier());

    // Cached facts, the localizer, the defaults and the data directory are reset so later tests do
    // not see this locale.
    AdNetURLDownload::resetDeviceFactsForTesting();
    AdNetLocalizer::resetForTesting();
    UserDefaults::resetStandard();
    FileManager::setDataDirectory("");
    FileManager::removeItem(pattern);
}

#ifdef ADNET_SERVER_PATH
// The real adnet-server in each fault mode: every one ends in the failure operation.
TEST(AdNetURLDownloadFaults, EveryFaultModeEndsInTheFailureCallback) {
    struct Case {
        std::string mode;
        long code;
    };
    // Every mode ends in the failure operation: a 500 answer gives -3, all others -4.
    const std::vector<Case> cases = {{"slow", -4},      {"500", -3},  {"garbage", -4},
                                     {"truncated", -4}, {"huge", -4}, {"close", -4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        test::AdServerProcess server(ADNET_SERVER_PATH, {"--fault", c.mode, "--slow-delay", "3"});
        ASSERT_GT(server.port(), 0) << server.firstLine();
        auto receiver = std::make_shared<Receiver>();
        auto download = AdNetURLDownload::create();
        download->setDelegate(receiver, &Receiver::downloadDidSucceed, &Receiver::downloadDidFail);
        // 0.5 s against the server's three-second delay, so the slow mode times out.
        download->setTimeoutInterval(0.5); // only the slow server comes near it
        download->loadContentsOfURLAtString(server.url("/static/iphone/i18n/20090617/en.strings"));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !receiver->calls.empty(); }, 20));
        EXPECT_EQ(receiver->calls, std::vector<std::string>{"failure " + std::to_string(c.code)});
        // The huge mode must not grow the buffer past the body limit either.
        EXPECT_LE(download->data().capacity(), AdNetURLDownload::kMaximumBodyLength);
        if (c.mode != "slow") {
            // The server's second line logs the request it got, which shows the path arrived; the
            // slow mode's lines are not read.
            auto lines = server.lines(2); // the fault mode line, then the request
            ASSERT_GE(lines.size(), 2u);
            EXPECT_NE(lines[1].find("GET /static/iphone/i18n/20090617/en.strings"),
                      std::string::npos);
        }
    }
}

// A server that drips or stalls ends the download at the transfer deadline, once, with the
// connection's time-out behind the -4.
TEST(AdNetURLDownloadFaults, DripAndStallEndAtTheDeadline) {
    // A one-second transfer deadline for both modes; the default is put back after the loop.
    URLConnection::setDefaultDeadline(1);
    for (const char* mode : {"drip", "stall"}) {
        SCOPED_TRACE(mode);
        test::AdServerProcess server(ADNET_SERVER_PATH, {"--fault", mode});
        ASSERT_GT(server.port(), 0) << server.firstLine();
        auto receiver = std::make_shared<Receiver>();
        auto download = AdNetURLDownload::create();
        download->setDelegate(receiver, &Receiver::downloadDidSucceed, &Receiver::downloadDidFail);
        download->loadContentsOfURLAtString(server.url("/static/iphone/img/url.png"));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !receiver->calls.empty(); }, 20));
        // Waits 0.5 s more so that a second callback would show.
        RunLoop::main().runUntil([] { return false; }, 0.5); // nothing more may come
        EXPECT_EQ(receiver->calls, std::vector<std::string>{"failure -4"});
        ASSERT_TRUE(download->transferError());
        // The failure's -4 hides the cause; transferError keeps the connection's own time-out
        // error.
        EXPECT_EQ(download->transferError()->code(), URLConnection::ErrorTimedOut);
    }
    URLConnection::setDefaultDeadline(URLConnection::kDefaultDeadline);
}
#endif

} // namespace
} // namespace zindle
