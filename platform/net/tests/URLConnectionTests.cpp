/*
 * Tests URLConnection against loopback HTTP servers, with every callback delivered through the
 * main RunLoop. A Recorder delegate turns each callback into a short event string and keeps the
 * body, last response, proposed redirects and error, while optional hooks let a test cancel or
 * drop references from inside a callback. The fixture registers routes on a fresh TestServer in
 * SetUp and starts it, and run() starts one connection and turns the main loop until the recorder
 * is done or ten seconds pass. ResettingServer is a small poll-driven server that resets a
 * connection as soon as a POST arrives, and WatchingTransport, installed through setTransport,
 * notes every hop and may answer chosen URLs itself. Tests that switch to virtual time or change
 * the default deadline, settle limit or transport set them back at the end.
 */
#include "platform/net/URLConnection.h"

#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlMulti.h"
#include "testing/LoopbackPorts.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle {
namespace {

using test::TestServer;

// Records every event; optional hooks act inside the callbacks.
class Recorder : public URLConnectionDelegate {
public:
    // One entry per callback, except that back-to-back data callbacks share a single "data" entry,
    // so expected sequences do not depend on how the body was split into chunks.
    std::vector<std::string> events;
    // Holds only the body of the latest response, because didReceiveResponse clears it.
    std::string body;
    URLResponse response;
    std::optional<Error> error;
    std::vector<std::pair<std::string, int>> redirects; // proposed URL, redirect status
    // Set by finish or failure only; a cancelled connection leaves it false, which the cancel
    // tests check.
    bool done = false;

    // Unset means every proposed redirect is followed unchanged; a hook returning nullopt refuses
    // the redirect.
    std::function<std::optional<URLRequest>(const URLRequest&, const URLResponse&)> onRedirect;
    std::function<void(URLConnection&)> onResponse;
    std::function<void(URLConnection&)> onData;
    std::function<void(URLConnection&)> onEnd;

    // Logs the proposed URL and the redirect status before any hook runs, so a refused or altered
    // redirect is still recorded.
    std::optional<URLRequest> willSendRequest(URLConnection&, const URLRequest& request,
                                              const URLResponse& redirect) override {
        redirects.emplace_back(request.url(), redirect.statusCode());
        events.push_back("redirect " + std::to_string(redirect.statusCode()));
        return onRedirect ? onRedirect(request, redirect) : std::optional(request);
    }
    // Hooks run after the event is logged, so a hook that cancels or drops the connection leaves
    // this event as the last one in the log.
    void didReceiveResponse(URLConnection& connection, const URLResponse& r) override {
        response = r;
        body.clear();
        events.push_back("response " + std::to_string(r.statusCode()));
        if (onResponse) {
            onResponse(connection);
        }
    }
    // The cast is needed only because the body is kept as a std::string; the bytes are appended as
    // they are, NULs included.
    void didReceiveData(URLConnection& connection, std::span<const uint8_t> bytes) override {
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (events.empty() || events.back() != "data") {
            events.push_back("data");
        }
        if (onData) {
            onData(connection);
        }
    }
    // done is set before onEnd so the loop condition in run() holds even if the hook drops
    // references.
    void didFinishLoading(URLConnection& connection) override {
        events.push_back("finish");
        done = true;
        if (onEnd) {
            onEnd(connection);
        }
    }
    // Shares onEnd with didFinishLoading: a test hook named "finish" fires for either ending.
    void didFailWithError(URLConnection& connection, const Error& e) override {
        error = e;
        events.push_back("fail " + std::to_string(e.code()));
        done = true;
        if (onEnd) {
            onEnd(connection);
        }
    }
};

// Each test gets its own TestServer, so routes added inside a test never leak into another.
class URLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A previous test may have left virtual time on; every test starts on the real clock.
        Clock::useReal();
        auto& s = server.server();
        s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Echo", req.get_header_value("X-Custom"));
            res.set_content("hello, world", "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/octet-stream");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 3 << 20 is 3,145,728 bytes of 'x'; the cancel and drop tests use this route so the
            // transfer is still going when response and data callbacks fire.
            res.set_content(std::string(3 << 20, 'x'), "application/octet-stream");
        });
        // /hop/N redirects with 302 to /hop/N-1 until N is 0, which answers "final"; /hop/2
        // therefore gives two redirects. The "redirect body" must never reach the delegate.
        s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int n = std::stoi(req.matches[1]);
            if (n == 0) {
                res.set_content("final", "text/plain");
            } else {
                res.set_content("redirect body", "text/plain");
                res.set_redirect("/hop/" + std::to_string(n - 1), 302);
            }
        });
        // Redirects to a file URL; FailuresCarryURLLoadingCodes expects that hop to be refused as
        // an unsupported URL.
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd", 302);
        });
        // Redirects to itself forever, so only the redirect limit ends it.
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop", 302);
        });
        // Answers a POST with a redirect of the status taken from the path, pointing at
        // /echo-method, which echoes "METHOD:body"; this shows whether the redirect kept the
        // method and body.
        s.Post(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect("/echo-method", std::stoi(req.matches[1]));
        });
        auto echoMethod = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        s.Get("/echo-method", echoMethod);
        s.Post("/echo-method", echoMethod);
        // Sleeps 1.5 s on a server thread, longer than the 0.3 s and 0.5 s time-outs the tests
        // set.
        s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        s.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            // Announces 100000 bytes, sends 1000 and then returns false on the next call, so the
            // client sees the connection close with most of the body missing.
            res.set_content_provider(100000, "text/plain",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) {
                                             return false; // drop the connection mid-body
                                         }
                                         std::string part(1000, 'a');
                                         sink.write(part.data(), part.size());
                                         return true;
                                     });
        });
        // Routes must be in place before start(), since requests may arrive as soon as the server
        // listens.
        server.start();
    }

    // EXPECT rather than ASSERT so the caller still gets the connection to inspect after a failure
    // or time-out.
    std::shared_ptr<URLConnection> run(const URLRequest& request,
                                       const std::shared_ptr<Recorder>& recorder) {
        auto connection = URLConnection::start(request, recorder);
        EXPECT_TRUE(connection);
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return recorder->done; }, 10));
        return connection;
    }

    TestServer server;
};

TEST_F(URLConnectionTest, GetDeliversResponseBodyAndSendsHeaders) {
    auto recorder = std::make_shared<Recorder>();
    URLRequest request(server.url("/hello"));
    request.setValue("first", "X-Custom");
    request.setValue("second", "x-custom"); // replaces, whatever the case
    // A value carrying CR LF: the server must see neither X-Injected nor X-Other, so the whole
    // field is dropped rather than split or sent as it is.
    request.setValue("bad\r\nX-Injected: 1", "X-Other");
    auto connection = run(request, recorder);

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"response 200", "data", "finish"}));
    EXPECT_EQ(recorder->body, "hello, world");
    EXPECT_EQ(recorder->response.url(), server.url("/hello"));
    // The server echoes X-Custom back; "second" shows the later setValue replaced the first even
    // though the name's case differs.
    EXPECT_EQ(recorder->response.valueForHTTPHeaderField("x-echo"), "second");
    // 12 is the length of "hello, world", taken from the server's Content-Length.
    EXPECT_EQ(recorder->response.expectedContentLength(), 12);
    EXPECT_FALSE(connection->isRunning());
    auto seen = server.seen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_FALSE(seen[0].headers.count("X-Injected"));
    EXPECT_FALSE(seen[0].headers.count("X-Other"));
}

TEST_F(URLConnectionTest, PostSendsBodyUnchangedWithoutContentType) {
    // An empty body and one with NUL and 0xff bytes; the second checks the body is passed as raw
    // bytes, not as a C string.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"binary", {'{', 0, '}', 0xff, '\n'}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto recorder = std::make_shared<Recorder>();
        URLRequest request(server.url("/echo"));
        request.setHTTPMethod("POST");
        request.setHTTPBody(bytes);
        run(request, recorder);
        EXPECT_EQ(recorder->response.statusCode(), 200);
        EXPECT_EQ(recorder->body, std::string(bytes.begin(), bytes.end()));
    }
    // The server records a request once it has answered it, so the two may be recorded in
    // either order: compare the lengths as a set.
    auto seen = server.seen(2);
    ASSERT_EQ(seen.size(), 2u);
    std::multiset<std::string> lengths, expected;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].method, "POST");
        EXPECT_FALSE(seen[i].headers.count("Content-Type"));
        auto length = seen[i].headers.find("Content-Length");
        ASSERT_NE(length, seen[i].headers.end());
        lengths.insert(length->second);
        // cases and seen are both indexed 0..1, but only the multiset of lengths ("0" and "5") is
        // compared, so order does not matter.
        expected.insert(std::to_string(cases[i].second.size()));
    }
    EXPECT_EQ(lengths, expected);
}

TEST_F(URLConnectionTest, LargeBodyArrivesWhole) {
    auto recorder = std::make_shared<Recorder>();
    run(URLRequest(server.url("/big")), recorder);
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(recorder->body.size(), size_t(3 << 20));
}

TEST_F(URLConnectionTest, ManyTransfersAtOnceAllComplete) {
    // More than the connections allowed per host: the rest wait their turn, none is lost.
    std::vector<std::shared_ptr<Recorder>> recorders;
    std::vector<std::shared_ptr<URLConnection>> connections;
    // 40 transfers alternate: odd indexes fetch /hello, even ones /hop/1, so queued transfers
    // include redirects too.
    for (int i = 0; i < 40; ++i) {
        recorders.push_back(std::make_shared<Recorder>());
        connections.push_back(URLConnection::start(
            URLRequest(server.url(i % 2 ? "/hello" : "/hop/1")), recorders.back()));
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            return std::all_of(recorders.begin(), recorders.end(),
                               [](const auto& r) { return r->done; });
        },
        20));
    for (size_t i = 0; i < recorders.size(); ++i) {
        EXPECT_EQ(recorders[i]->events.back(), "finish");
        EXPECT_EQ(recorders[i]->body, i % 2 ? "hello, world" : "final");
    }
}

TEST_F(URLConnectionTest, QueuedTransfersTimeOutOnlyOnceTheyStart) {
    // Every connection to the host is busy with a slow answer for 1.5 s; transfers beyond
    // them wait longer than their own time-out, and still succeed once they run.
    std::vector<std::shared_ptr<Recorder>> slow, queued;
    std::vector<std::shared_ptr<URLConnection>> connections;
    // Fills every connection the host is allowed with a slow request, so the /hello requests below
    // must queue.
    for (int i = 0; i < CurlMulti::kConnectionsPerHost; ++i) {
        slow.push_back(std::make_shared<Recorder>());
        connections.push_back(URLConnection::start(URLRequest(server.url("/slow")), slow.back()));
    }
    for (int i = 0; i < 3; ++i) {
        queued.push_back(std::make_shared<Recorder>());
        URLRequest request(server.url("/hello"));
        // 0.5 s is less than the 1.5 s they wait in the queue, so they pass only if the time-out
        // counts from when they actually start.
        request.setTimeoutInterval(0.5);
        connections.push_back(URLConnection::start(request, queued.back()));
    }
    auto allDone = [](const std::vector<std::shared_ptr<Recorder>>& recorders) {
        return std::all_of(recorders.begin(), recorders.end(),
                           [](const auto& r) { return r->done; });
    };
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return allDone(slow) && allDone(queued); }, 10));
    for (const auto& r : slow) {
        EXPECT_EQ(r->body, "late");
    }
    for (const auto& r : queued) {
        EXPECT_EQ(r->events.back(), "finish");
        EXPECT_EQ(r->body, "hello, world");
    }
}

TEST_F(URLConnectionTest, TheDeadlineBoundsADripAndTheWaitForAConnection) {
    // A byte every 100 ms keeps the idle time-out from ever running out; the total deadline
    // still ends each transfer, and the transfers queued behind them too, once each.
    server.server().Get("/drip", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("x", 1);
        });
    });
    // Set before the transfers start and set back right after; the test expects each transfer to
    // keep the 1-second deadline it started with.
    URLConnection::setDefaultDeadline(1);
    std::vector<std::shared_ptr<Recorder>> dripping, queued;
    std::vector<std::shared_ptr<URLConnection>> connections;
    for (int i = 0; i < CurlMulti::kConnectionsPerHost; ++i) {
        dripping.push_back(std::make_shared<Recorder>());
        connections.push_back(
            URLConnection::start(URLRequest(server.url("/drip")), dripping.back()));
    }
    for (int i = 0; i < 2; ++i) {
        queued.push_back(std::make_shared<Recorder>());
        connections.push_back(
            URLConnection::start(URLRequest(server.url("/hello")), queued.back()));
    }
    URLConnection::setDefaultDeadline(URLConnection::kDefaultDeadline);
    auto allDone = [](const std::vector<std::shared_ptr<Recorder>>& recorders) {
        return std::all_of(recorders.begin(), recorders.end(),
                           [](const auto& r) { return r->done; });
    };
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return allDone(dripping) && allDone(queued); }, 10));
    // Turns the loop a further 0.3 s so that a second failure report, if any, would show up in the
    // checks below.
    RunLoop::main().runUntil([] { return false; }, 0.3); // nothing more may come
    for (const auto& r : dripping) {
        // A dripping transfer has its response and data before failing; queued ones below fail
        // without any response.
        EXPECT_EQ(r->events, (std::vector<std::string>{"response 200", "data", "fail -1001"}));
        EXPECT_FALSE(r->body.empty());
    }
    for (const auto& r : queued) {
        EXPECT_EQ(r->events, std::vector<std::string>{"fail -1001"});
    }
    EXPECT_EQ(URLConnection::defaultDeadline(), URLConnection::kDefaultDeadline);
}

TEST_F(URLConnectionTest, RedirectsAreFollowedOneHopAtATime) {
    auto recorder = std::make_shared<Recorder>();
    run(URLRequest(server.url("/hop/2")), recorder);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"redirect 302", "redirect 302",
                                                          "response 200", "data", "finish"}));
    ASSERT_EQ(recorder->redirects.size(), 2u);
    // The Location headers are relative ("/hop/1"), but the proposed requests carry absolute URLs.
    EXPECT_EQ(recorder->redirects[0].first, server.url("/hop/1"));
    EXPECT_EQ(recorder->redirects[1].first, server.url("/hop/0"));
    EXPECT_EQ(recorder->body, "final");
    EXPECT_EQ(recorder->response.url(), server.url("/hop/0"));
}

TEST_F(URLConnectionTest, DelegateMayChangeOrStopARedirect) {
    auto changed = std::make_shared<Recorder>();
    // Replaces the first proposed hop with /hello, which answers directly, so only one redirect is
    // ever proposed.
    changed->onRedirect = [&](const URLRequest& proposed, const URLResponse&) {
        URLRequest other = proposed;
        other.setURL(server.url("/hello"));
        return std::optional(other);
    };
    run(URLRequest(server.url("/hop/3")), changed);
    EXPECT_EQ(changed->body, "hello, world");
    EXPECT_EQ(changed->redirects.size(), 1u);

    auto stopped = std::make_shared<Recorder>();
    // Refusing the redirect delivers the 302 itself as the final response, followed by finish and
    // no failure.
    stopped->onRedirect = [](const URLRequest&, const URLResponse&) { return std::nullopt; };
    run(URLRequest(server.url("/hop/3")), stopped);
    EXPECT_EQ(stopped->events,
              (std::vector<std::string>{"redirect 302", "response 302", "finish"}));
    EXPECT_EQ(stopped->response.valueForHTTPHeaderField("Location"), "/hop/2");
}

// The caller's header fields follow a redirect on the same host only; a hop to another host
// (another port here) carries none of them unless the delegate sets them again.
TEST_F(URLConnectionTest, HeadersStayOnTheirHost) {
    // A second server on another port, which counts as another host for the header rule.
    TestServer other;
    other.server().Get("/landing", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("X-Secret") + "|" + req.get_header_value("X-Kept"),
                        "text/plain");
    });
    other.start();
    server.server().Get("/away", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(other.url("/landing"), 302);
    });
    server.server().Get("/same", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("X-Secret"), "text/plain");
    });
    server.server().Get("/here", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/same", 302);
    });

    URLRequest request(server.url("/here"));
    request.setValue("s3cret", "X-Secret");
    auto same = std::make_shared<Recorder>();
    run(request, same);
    EXPECT_EQ(same->body, "s3cret");

    request.setURL(server.url("/away"));
    auto away = std::make_shared<Recorder>();
    std::vector<size_t> proposedFields;
    away->onRedirect = [&](const URLRequest& proposed, const URLResponse&) {
        // Records how many header fields the cross-host proposal still carries; 0 is expected, so
        // X-Secret is gone.
        proposedFields.push_back(proposed.allHTTPHeaderFields().size());
        URLRequest next = proposed;
        next.setValue("chosen", "X-Kept");
        return std::optional(next);
    };
    run(request, away);
    // X-Secret arrives empty and X-Kept is present only because the delegate set it on the new
    // request.
    EXPECT_EQ(away->body, "|chosen");
    EXPECT_EQ(proposedFields, std::vector<size_t>{0});

    struct Case {
        const char* a;
        const char* b;
        bool same;
    } hosts[] = {
        {"http://127.0.0.1:8080/a", "HTTP://127.0.0.1:8080/b?x", true},
        {"http://Example.test/a", "http://example.test:80/", true},
        {"https://example.test/", "http://example.test:443/", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.2:8080/", false},
        {"http://a.test/", "not a url", false},
    };
    for (const auto& c : hosts) {
        EXPECT_EQ(URLConnection::isSameHost(c.a, c.b), c.same) << c.a << " " << c.b;
    }
}

TEST_F(URLConnectionTest, RedirectMethodRules) {
    struct Case {
        int status;
        std::string expected;
    };
    // 301, 302 and 303 turn the POST into a GET without body ("GET:"); 307 and 308 keep both
    // ("POST:data").
    for (const Case& c : {Case{301, "GET:"}, Case{302, "GET:"}, Case{303, "GET:"},
                          Case{307, "POST:data"}, Case{308, "POST:data"}}) {
        SCOPED_TRACE(c.status);
        auto recorder = std::make_shared<Recorder>();
        URLRequest request(server.url("/status/" + std::to_string(c.status)));
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::vector<uint8_t>{'d', 'a', 't', 'a'});
        run(request, recorder);
        EXPECT_EQ(recorder->body, c.expected);
    }
}

TEST_F(URLConnectionTest, EndlessRedirectsFailAfterTheLimit) {
    auto recorder = std::make_shared<Recorder>();
    run(URLRequest(server.url("/loop")), recorder);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(recorder->error->code(), URLConnection::ErrorHTTPTooManyRedirects);
    // One redirect is proposed per followed hop, so the server sees one request more than the
    // limit: the original plus each hop.
    EXPECT_EQ(recorder->redirects.size(), size_t(URLConnection::kMaximumRedirects));
    EXPECT_EQ(server.seen(URLConnection::kMaximumRedirects + 1).size(),
              size_t(URLConnection::kMaximumRedirects + 1));
}

TEST_F(URLConnectionTest, FailuresCarryURLLoadingCodes) {
    struct Case {
        std::string name;
        std::string url;
        double timeout;
        long code;
    };
    const std::vector<Case> cases = {
        {"unsupported scheme", "ftp://127.0.0.1/file", 60, URLConnection::ErrorUnsupportedURL},
        {"no scheme", "just words", 60, URLConnection::ErrorUnsupportedURL},
        {"NUL inside", server.url("/hello") + std::string(1, '\0') + "x", 60,
         URLConnection::ErrorBadURL},
        {"line break inside", server.url("/hel\nlo"), 60, URLConnection::ErrorBadURL},
        {"space inside", server.url("/hel lo"), 60, URLConnection::ErrorBadURL},
        {"redirect to a file", server.url("/to-file"), 60, URLConnection::ErrorUnsupportedURL},
        {"refused", "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/", 60,
         URLConnection::ErrorCannotConnectToHost},
        {"timed out", server.url("/slow"), 0.3, URLConnection::ErrorTimedOut},
        {"cut mid-body", server.url("/truncated"), 60, URLConnection::ErrorNetworkConnectionLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<Recorder>();
        URLRequest request(c.url);
        request.setTimeoutInterval(c.timeout);
        auto connection = URLConnection::start(request, recorder);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(recorder->events.empty()) << "nothing is reported inside start()";
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder->done; }, 10));
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code(), c.code);
        // The failing URL is the request's own URL in every case, including the redirect to a
        // file, where it is the /to-file URL and not the file one.
        EXPECT_EQ(recorder->error->userInfo()[URLConnection::kFailingURLStringKey].str(), c.url);
        EXPECT_FALSE(connection->isRunning());
    }
}

TEST_F(URLConnectionTest, CancelInsideAnyCallbackStopsEverything) {
    // when 0 cancels in a redirect, 1 in the response, 2 in the first data callback.
    for (int when = 0; when < 3; ++when) {
        SCOPED_TRACE(when);
        auto recorder = std::make_shared<Recorder>();
        auto stop = [](URLConnection& connection) { connection.cancel(); };
        std::shared_ptr<URLConnection> connection;
        if (when == 0) {
            recorder->onRedirect = [&](const URLRequest& r, const URLResponse&) {
                // connection is captured by reference and assigned after start(); this works
                // because no callback runs inside start(), as FailuresCarryURLLoadingCodes checks.
                connection->cancel();
                return std::optional(r);
            };
        } else if (when == 1) {
            recorder->onResponse = stop;
        } else {
            recorder->onData = stop;
        }
        connection =
            URLConnection::start(URLRequest(server.url(when == 0 ? "/hop/1" : "/big")), recorder);
        RunLoop::main().runUntil([&] { return !connection->isRunning(); }, 10);
        // Extra 0.1 s so that any late callback after cancel would be counted below.
        RunLoop::main().runFor(0.1);
        // Cancel produces neither finish nor failure, so done stays false.
        EXPECT_FALSE(recorder->done);
        EXPECT_FALSE(connection->isRunning());
        // The event that cancelled is the last one (after the response when cancelling in data).
        EXPECT_EQ(recorder->events.size(), when == 2 ? 2u : 1u) << "no event after cancel";
    }
}

TEST_F(URLConnectionTest, DroppingTheConnectionInsideCallbacksIsSafe) {
    // The delegate cancels and lets go of the last reference inside a callback: no callback
    // follows, the connection is freed once the callback has returned, and later transfers
    // still work.
    for (const char* when : {"response", "data", "finish"}) {
        SCOPED_TRACE(when);
        auto recorder = std::make_shared<Recorder>();
        std::shared_ptr<URLConnection> connection;
        int calls = 0;
        int callsAtDrop = -1;
        // Builds one hook per callback name; each counts calls, and only the one matching `when`
        // cancels and drops.
        auto callback = [&](const char* name) {
            return [&, name](URLConnection& c) {
                ++calls;
                // callsAtDrop < 0 limits the drop to the first matching call, since data may come
                // many times.
                if (std::string_view(name) == when && callsAtDrop < 0) {
                    c.cancel();
                    connection.reset(); // the last outside reference
                    callsAtDrop = calls;
                }
            };
        };
        recorder->onResponse = callback("response");
        recorder->onData = callback("data");
        recorder->onEnd = callback("finish");
        connection = URLConnection::start(URLRequest(server.url("/big")), recorder);
        std::weak_ptr<URLConnection> watch = connection;
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return callsAtDrop > 0; }, 10));
        // Not asserted here; the expectation below reports the failure with its own message.
        RunLoop::main().runUntil([&] { return watch.expired(); }, 2);
        RunLoop::main().runFor(0.2); // time for any wrong late callback
        EXPECT_TRUE(watch.expired()) << "nothing keeps a dropped connection alive";
        EXPECT_EQ(calls, callsAtDrop) << "no callback after the drop";
    }
    auto after = std::make_shared<Recorder>();
    run(URLRequest(server.url("/hello")), after);
    EXPECT_EQ(after->body, "hello, world");
}

TEST_F(URLConnectionTest, DelegateDroppingItselfInsideACallbackIsSafe) {
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> watch = recorder;
    Recorder* raw = recorder.get();
    // Captures the shared_ptr by reference, so resetting it inside the callback removes the test's
    // own reference to the delegate while it runs.
    raw->onData = [&recorder](URLConnection&) {
        recorder.reset(); // the owner lets go of the delegate while it is being called
    };
    auto connection = URLConnection::start(URLRequest(server.url("/big")), recorder);
    RunLoop::main().runUntil([&] { return !connection->isRunning(); }, 10);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(connection->isRunning()) << "with its delegate gone the transfer stops";
}

TEST_F(URLConnectionTest, ADelegateThatIsGoneStopsTheTransfer) {
    auto recorder = std::make_shared<Recorder>();
    auto connection = URLConnection::start(URLRequest(server.url("/slow")), recorder);
    // Releasing the delegate before any event arrives; the test expects the connection to stop
    // rather than keep it alive or keep loading.
    recorder.reset();
    RunLoop::main().runUntil([&] { return !connection->isRunning(); }, 10);
    EXPECT_FALSE(connection->isRunning());
}

TEST_F(URLConnectionTest, VirtualTimeWaitsForTransfersInFlight) {
    // The test expects a whole /hello transfer to finish while virtual time moves by only 1 ms, so
    // the loop must wait for the real network without the clock running ahead.
    Clock::useVirtual(1000);
    auto recorder = std::make_shared<Recorder>();
    auto connection = URLConnection::start(URLRequest(server.url("/hello")), recorder);
    RunLoop::main().advanceBy(0.001);
    EXPECT_TRUE(recorder->done);
    EXPECT_EQ(recorder->body, "hello, world");
    Clock::useReal();
}

TEST_F(URLConnectionTest, ATransferAWorkersResultStartsEndsInsideATaskThatTurnsTheLoop) {
    // A script line runs inside a posted task and turns the loop on virtual time. A worker's
    // result queued behind that task starts a transfer (the app's ad request, once its icons
    // are read): the line's turn must run the result, poll the transfer's socket and wait
    // for its answer before the clock moves.
    Clock::useVirtual(1000);
    RunLoop& loop = RunLoop::main();
    // Saved so the loop's settle limit can be put back at the end of the test.
    const double settleLimit = loop.settleLimit();
    loop.setSettleLimit(5);
    auto recorder = std::make_shared<Recorder>();
    std::shared_ptr<URLConnection> connection;
    bool doneInside = false;
    double finishedAt = -1;
    recorder->onEnd = [&](URLConnection&) { finishedAt = Clock::now(); };
    // This task runs first in runOnce and turns the loop itself, standing for the script line.
    loop.post([&] {
        loop.advanceBy(1);
        doneInside = recorder->done;
    });
    // Empty work; the result, run on the main loop, starts the transfer.
    BackgroundTask::run(
        [] {},
        [&] { connection = URLConnection::start(URLRequest(server.url("/hello")), recorder); });
    // Jobs run in order: once the next one runs, the first one's result is queued.
    std::atomic<bool> queued = false;
    // Workers run in order, so once this job sets the flag the first job's result is already
    // queued behind the posted task.
    BackgroundTask::run([&queued] { queued = true; }, [] {});
    // Waits up to about 5 s of real time for the worker thread.
    for (int i = 0; i < 5000 && !queued; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(queued);

    // One turn runs the posted task, whose advanceBy must also run the queued result and complete
    // the transfer inside it.
    loop.runOnce(0);
    EXPECT_TRUE(doneInside);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"response 200", "data", "finish"}));
    EXPECT_EQ(recorder->body, "hello, world");
    // Clock started at 1000 virtual seconds; finishing at exactly 1000 shows the clock did not
    // move until the answer came.
    EXPECT_DOUBLE_EQ(finishedAt, 1000) << "the clock waited for the answer";
    loop.setSettleLimit(settleLimit);
    Clock::useReal();
}

// A loopback server that keeps connections alive: a GET gets "ok", a POST is counted and
// its connection reset without an answer, as by a server that crashed while acting on it.
class ResettingServer {
public:
    ResettingServer() {
        // Binds the listening socket and stores the chosen port in port_.
        listener_ = test::bindLoopbackSocket(port_);
        listen(listener_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~ResettingServer() {
        // serve() polls with a 20 ms timeout, so it sees stop_ soon and returns, letting join
        // finish.
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int posts() const { return posts_; }

private:
    // Every connection at once (a kept-alive one stays open beside a new one), each until its
    // peer leaves or a POST comes; polls so that the destructor is never kept waiting.
    void serve() {
        struct Client {
            int fd;
            std::string pending;
        };
        std::vector<Client> clients;
        while (!stop_) {
            // The listener is always first, so waiting[i] belongs to clients[i - 1].
            std::vector<pollfd> waiting{{listener_, POLLIN, 0}};
            for (const Client& client : clients) {
                waiting.push_back({client.fd, POLLIN, 0});
            }
            // A timeout or error simply starts a new round, which rechecks stop_.
            if (poll(waiting.data(), waiting.size(), 20) <= 0) {
                continue;
            }
            if (waiting[0].revents & POLLIN) {
                if (const int fd = accept(listener_, nullptr, nullptr); fd >= 0) {
                    clients.push_back({fd, {}});
                }
            }
            for (size_t i = 1; i < waiting.size(); ++i) {
                // Any event, hangup or error included, leads to a read; a read of 0 or less closes
                // the client.
                if (waiting[i].revents != 0 && !answer(clients[i - 1])) {
                    close(clients[i - 1].fd);
                    // Marked -1 and erased after the loop, so indexes into clients stay in step
                    // with waiting during it.
                    clients[i - 1].fd = -1;
                }
            }
            std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
        }
        for (const Client& client : clients) {
            close(client.fd);
        }
    }

    // Reads what came; false when the connection is to be closed.
    template <typename Client> bool answer(Client& client) {
        char buffer[4096];
        const ssize_t got = read(client.fd, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        client.pending.append(buffer, static_cast<size_t>(got));
        // Acts only once the header block has ended; anything after it, such as a POST body, is
        // never looked at.
        if (client.pending.find("\r\n\r\n") == std::string::npos) {
            return true;
        }
        if (client.pending.starts_with("POST")) {
            ++posts_;
            // SO_LINGER on with a zero time makes the close right after send a reset instead of an
            // orderly end, and the POST is counted before any answer.
            linger reset{1, 0};
            setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            return false;
        }
        // The connection stays open for the next request, so the buffer starts empty again.
        client.pending.clear();
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // The connection is kept only if the whole answer went out in one write.
        return write(client.fd, ok.data(), ok.size()) == static_cast<ssize_t>(ok.size());
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Atomic because the server thread counts and the test thread reads.
    std::atomic<int> posts_{0};
    std::thread thread_;
};

TEST_F(URLConnectionTest, AReportIsSentOnceWhenItsConnectionDies) {
    // A read is sent again after a dead kept-alive connection, as before; a POST never is,
    // so the server acts on it at most once, and the caller hears of the failure once.
    ResettingServer resetting;
    auto warm = std::make_shared<Recorder>();
    // Leaves a kept-alive connection in the pool, which the POST below is expected to reuse.
    run(URLRequest(resetting.url("/ad")), warm);
    ASSERT_EQ(warm->body, "ok");

    auto recorder = std::make_shared<Recorder>();
    URLRequest report(resetting.url("/click"));
    report.setHTTPMethod("POST");
    report.setHTTPBody(std::vector<uint8_t>{'{', '}'});
    run(report, recorder);
    ASSERT_TRUE(recorder->error);
    // Exactly one failure event for the code, and posts() of 1 shows the POST was not sent again
    // after the reset.
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(),
                         "fail " + std::to_string(recorder->error->code())),
              1);
    EXPECT_EQ(resetting.posts(), 1);

    auto again = std::make_shared<Recorder>();
    // After the reset, a fresh GET still gets an answer.
    run(URLRequest(resetting.url("/ad")), again);
    EXPECT_EQ(again->body, "ok");
}

// A transport that watches every hop (what a recording does) and may answer hops itself.
class WatchingTransport : public URLTransport {
public:
    std::vector<std::string> notes;
    // Answers for URLs, given from a run-loop task: status, Location, body.
    std::map<std::string, std::tuple<int, std::string, std::string>> answers;
    std::vector<std::shared_ptr<Hop>> hops;

    std::shared_ptr<Hop> send(uint64_t, const URLRequest& request,
                              std::weak_ptr<Receiver> receiver) override {
        notes.push_back("send " + request.url().substr(request.url().rfind('/')));
        auto found = answers.find(request.url());
        if (found == answers.end()) {
            return nullptr;
        }
        auto [status, location, body] = found->second;
        // Delivered from a posted task, not inside send; the weak receiver is locked again before
        // each step because any step may end or drop it.
        RunLoop::main().post([receiver, url = request.url(), status, location, body] {
            auto to = receiver.lock();
            std::vector<std::pair<std::string, std::string>> headers;
            if (!location.empty()) {
                headers.emplace_back("Location", location);
            }
            if (to) {
                to->transportResponse(URLResponse(url, status, headers));
            }
            if ((to = receiver.lock())) {
                to->transportData(std::span<const uint8_t>(
                    reinterpret_cast<const uint8_t*>(body.data()), body.size()));
            }
            if ((to = receiver.lock())) {
                to->transportFinished();
            }
        });
        // Kept in hops so the returned Hop stays alive while the test runs.
        hops.push_back(std::make_shared<Hop>());
        return hops.back();
    }
    void hopResponse(uint64_t, const URLResponse& response) override {
        notes.push_back("head " + std::to_string(response.statusCode()));
    }
    void hopData(uint64_t, std::span<const uint8_t> bytes) override {
        notes.push_back("data " + std::to_string(bytes.size()));
    }
    void hopEnded(uint64_t, long code, const std::string&) override {
        notes.push_back("end " + std::to_string(code));
    }
};

TEST_F(URLConnectionTest, TransportSeesEveryHopWhoeverAnswersIt) {
    auto transport = std::make_shared<WatchingTransport>();
    URLConnection::setTransport(transport);
    struct Case {
        std::string path;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        // Each redirect is a hop of its own, ended when its head came; its body is not kept.
        {"/hop/1", {"send /1", "head 302", "end 0", "send /0", "head 200", "data 5", "end 0"}},
        {"/truncated", {"send /truncated", "head 200", "data 1000", "end -1005"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        transport->notes.clear();
        auto recorder = std::make_shared<Recorder>();
        run(URLRequest(server.url(c.path)), recorder);
        EXPECT_EQ(transport->notes, c.notes);
    }
    // A cancelled hop ends as cancelled.
    transport->notes.clear();
    auto recorder = std::make_shared<Recorder>();
    auto slow = URLConnection::start(URLRequest(server.url("/slow")), recorder);
    RunLoop::main().runFor(0.05);
    // Cancelled after about 50 ms, while the server is still sleeping, so no head is noted.
    slow->cancel();
    EXPECT_EQ(transport->notes, (std::vector<std::string>{"send /slow", "end -999"}));

    // Hops the transport answers: a redirect it answers is followed like one from the network.
    transport->notes.clear();
    // A 302 with a relative Location and a body "moved", which, as for network redirects, is not
    // passed on as data.
    transport->answers["http://answered.test/a"] = {302, "/b", "moved"};
    transport->answers["http://answered.test/b"] = {200, "", "from the transport"};
    recorder = std::make_shared<Recorder>();
    run(URLRequest("http://answered.test/a"), recorder);
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"redirect 302", "response 200", "data", "finish"}));
    EXPECT_EQ(recorder->body, "from the transport");
    // "data 18" is the length of "from the transport".
    EXPECT_EQ(transport->notes, (std::vector<std::string>{"send /a", "head 302", "end 0", "send /b",
                                                          "head 200", "data 18", "end 0"}));
    // Removed so later tests do not go through this transport.
    URLConnection::setTransport(nullptr);
}

} // namespace
} // namespace zindle
