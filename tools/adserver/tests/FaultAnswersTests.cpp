/*
 * Tests the scripted fault pages of adnet-server end to end. An ads file is written to a temp
 * path, a server child is started on it, and each faulted path is fetched through a bare socket
 * or, when only status and headers matter, through an httplib client. The bare socket records the
 * exact bytes and whether the server closed or reset, so partial bodies and how a connection ended
 * can be checked. Further tests check the bomb and big pictures' PNG headers, that stop() returns
 * while connections are held open, that scripted POST answers carry a matching Content-Length, and
 * how LiveStats counts clicks and impressions of served answers.
 */
#include "tools/adserver/AdNetServer.h"
#include "tools/adserver/FaultPictures.h"
#include "tools/adserver/LiveStats.h"

#include "testing/AdServerProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::adserver {
namespace {

// What a bare client saw of one request within a time limit: the bytes, and how it ended.
struct Exchange {
    // Everything received before a close, a reset or the deadline, with headers and body together.
    std::string bytes;
    bool closed = false; // the server closed the connection
    bool reset = false;  // the server reset it
    // If no blank line has arrived, find gives npos and substr returns all the bytes, so a partial
    // head still yields what came.
    std::string head() const { return bytes.substr(0, bytes.find("\r\n\r\n")); }
    // Empty when the header terminator never arrived; otherwise everything after the four-byte
    // CRLFCRLF, which may be only part of the body.
    std::string body() const {
        auto end = bytes.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : bytes.substr(end + 4);
    }
};

// Opens a blocking IPv4 socket to loopback, sends the request once, then polls in 50 ms slices
// until the deadline. A dripping or stalled answer therefore holds the test for at most about
// seconds plus 50 ms. A failed connect returns no bytes and neither flag. With no close or reset,
// the loop runs out the time, and that is how stall and drip differ from cut and short.
Exchange exchange(int port, const std::string& request, double seconds) {
    Exchange result;
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return result;
    }
    // MSG_NOSIGNAL keeps a send to an already reset peer from raising SIGPIPE in the test process.
    send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[65536];
    while (std::chrono::steady_clock::now() < until) {
        pollfd fd{sock, POLLIN, 0};
        // A timeout or poll error only loops back to check the deadline.
        if (poll(&fd, 1, 50) <= 0) {
            continue;
        }
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        // recv returning 0 means the server closed the connection in order.
        if (n == 0) {
            result.closed = true;
            break;
        }
        if (n < 0) {
            // Only ECONNRESET counts as a reset; any other recv error ends the read with both
            // flags false.
            result.reset = errno == ECONNRESET;
            break;
        }
        result.bytes.append(buffer, size_t(n));
    }
    close(sock);
    return result;
}

// The request has no Connection header, so the server may keep the connection alive; reads end on
// Content-Length, a close or the deadline.
std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Searches for the name after a CRLF, so the status line never matches, and the match is
// case-sensitive with exactly one space after the colon. Example: in "...\r\nContent-Length: 10",
// at moves past the CRLF, the name and ": " to the value, which runs to the next CRLF. For the
// last header, npos minus at is clipped by substr. A missing header gives an empty string.
std::string header(const Exchange& e, const std::string& name) {
    std::string head = e.head();
    auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return {};
    }
    // The 4 covers the leading CRLF and the colon-space around the name.
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

// Writes the JSON to a temp file named by the process id and removes it on destruction, so the
// server child can read it only while this object lives.
class AdsFile {
public:
    explicit AdsFile(const std::string& text)
        : path_((std::filesystem::temp_directory_path() /
                 ("adserver-faults-" + std::to_string(getpid()) + ".json"))
                    .string()) {
        // The temporary ofstream is flushed and closed at the end of this statement, before any
        // server starts.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~AdsFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Each fault page answers its path wrongly in its own way; the rest of the server is untouched.
TEST(FaultAnswers, EachPageFaultsItsPathAlone) {
    // "times" limits how many requests get the fault and "after" lets that many pass first; the
    // two icon paths are otherwise real static files, so the faulted and normal answers can be
    // compared.
    AdsFile file(R"({"pages": {
        "/f/drip": {"fault": "drip", "body": "abcdef"},
        "/f/stall": {"fault": "stall", "body": "0123456789"},
        "/f/short": {"fault": "short", "body": "0123456789"},
        "/f/cut": {"fault": "cut", "body": "0123456789"},
        "/f/reset": {"fault": "reset"},
        "/f/no-location": {"fault": "no-location"},
        "/f/loop": {"fault": "loop"},
        "/f/empty": {"fault": "empty"},
        "/f/status": {"fault": "status", "status": 418, "body": "teapot"},
        "/static/iphone/img/url.png": {"fault": "short", "times": 1},
        "/static/iphone/img/app.png": {"fault": "empty", "after": 1, "times": 1}
    }})");
    // If the child did not come up, port() is 0, and firstLine() shows why.
    test::AdServerProcess server(ADNET_SERVER_PATH, {"--ads", file.path()});
    ASSERT_GT(server.port(), 0) << server.firstLine();
    const int port = server.port();

    // At one byte a second, 1.5 s allows one or two bytes of "abcdef", and the connection must
    // still be open at the deadline.
    Exchange drip = exchange(port, get("/f/drip"), 1.5);
    EXPECT_NE(drip.head().find("HTTP/1.1 200"), std::string::npos);
    EXPECT_FALSE(drip.closed);
    EXPECT_GE(drip.body().size(), 1u);
    EXPECT_LE(drip.body().size(), 2u) << "one byte a second";

    // The headers promise 10 bytes, but only the first five arrive, then nothing until the
    // deadline.
    Exchange stall = exchange(port, get("/f/stall"), 1.0);
    EXPECT_EQ(header(stall, "Content-Length"), "10");
    EXPECT_EQ(stall.body(), "01234");
    EXPECT_FALSE(stall.closed) << "the connection stays open";

    // Half the body is sent with no Content-Length, then a close, so the client cannot tell the
    // body was cut.
    Exchange shortAnswer = exchange(port, get("/f/short"), 2.0);
    EXPECT_EQ(header(shortAnswer, "Content-Length"), "");
    EXPECT_EQ(shortAnswer.body(), "01234");
    EXPECT_TRUE(shortAnswer.closed);

    // Unlike short, Content-Length 10 is sent, so the close after 5 bytes is a visible truncation.
    Exchange cut = exchange(port, get("/f/cut"), 2.0);
    EXPECT_EQ(header(cut, "Content-Length"), "10");
    EXPECT_EQ(cut.body(), "01234");
    EXPECT_TRUE(cut.closed);

    // The reset comes before any byte, so recv fails with ECONNRESET and no answer arrives at all.
    Exchange reset = exchange(port, get("/f/reset"), 2.0);
    EXPECT_TRUE(reset.reset);
    EXPECT_EQ(reset.bytes, "");

    // cpp-httplib does not follow redirects by default, so the 302 answers below are seen as they
    // are.
    httplib::Client client("127.0.0.1", port);
    auto noLocation = client.Get("/f/no-location");
    ASSERT_TRUE(noLocation);
    EXPECT_EQ(noLocation->status, 302);
    EXPECT_FALSE(noLocation->has_header("Location"));
    auto loop = client.Get("/f/loop?x=1");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->status, 302);
    // loop redirects to its own full URL with the query, so a client following it never gets
    // elsewhere.
    EXPECT_EQ(loop->get_header_value("Location"), server.url("/f/loop?x=1"));
    auto empty = client.Get("/f/empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "");
    auto status = client.Get("/f/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 418);
    EXPECT_EQ(status->body, "teapot");

    // "times": the first request is faulted (half of the real icon), the next is the icon.
    Exchange first = exchange(port, get("/static/iphone/img/url.png"), 2.0);
    // The faulted first request must have carried exactly the first half of this plain answer,
    // rounded down.
    auto second = client.Get("/static/iphone/img/url.png");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(first.body(), second->body.substr(0, second->body.size() / 2));
    // "after": the first request is served, the second faulted, the third served.
    std::vector<size_t> sizes;
    // With after 1 and times 1, the first and third sizes match and are nonzero, and only the
    // middle one is empty.
    for (int i = 0; i < 3; ++i) {
        auto icon = client.Get("/static/iphone/img/app.png");
        ASSERT_TRUE(icon);
        sizes.push_back(icon->body.size());
    }
    EXPECT_GT(sizes[0], 0u);
    EXPECT_EQ(sizes[1], 0u);
    EXPECT_EQ(sizes[2], sizes[0]);
    // Other paths are served as ever.
    auto other = client.Get("/static/iphone/img/call.png");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);

    auto lines = server.lines(12);
    for (std::string mode :
         {"drip", "stall", "short", "cut", "reset", "no-location", "loop", "empty", "status"}) {
        // Each of the nine /f/ modes must show in exactly one log line that starts with its GET
        // and ends with the mode in parentheses; none of these mode names is a prefix of another.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return l.starts_with("GET /f/" + mode) &&
                                           l.ends_with("(" + mode + ")");
                                }),
                  1)
            << mode;
    }
}

// The pictures of bomb and big are real PNGs whose headers promise many pixels.
TEST(FaultAnswers, BombAndBigArePNGsOfTheirSize) {
    // bytes points at the picture, side is the width and height its IHDR must declare, and largest
    // caps its encoded size.
    struct Case {
        const std::string* bytes;
        uint32_t side;
        size_t largest;
    };
    for (const Case& c : {Case{&FaultPictures::bomb(), 30000, 200 * 1024},
                          Case{&FaultPictures::big(), 8192, 32 * 1024}}) {
        const std::string& png = *c.bytes;
        // 33 bytes are the 8-byte signature plus a whole IHDR chunk (4 length, 4 type, 13 data, 4
        // CRC), the least needed for the offsets read below.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // PNG integers are big-endian; each char goes through uint8_t first so bytes above 0x7F do
        // not sign-extend into the high bits.
        auto be32 = [&](size_t at) {
            return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                   uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
        };
        // IHDR data starts at offset 16 with the width, and the height follows at 20; both must
        // equal side.
        EXPECT_EQ(be32(16), c.side);
        EXPECT_EQ(be32(20), c.side);
        EXPECT_LE(png.size(), c.largest) << "small on the wire";
        // The last chunk, IEND, has no data, so its type sits 8 bytes before the end, ahead of its
        // 4-byte CRC.
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    }
}

// A connection held open on purpose does not keep the server from stopping.
TEST(FaultAnswers, StopLetsGoOfDrippingConnections) {
    std::string error;
    // The server is built in this process rather than as a child, so stop() can be called and
    // timed directly.
    auto scripted = ScriptedAds::fromText(R"({"pages": {"/drip": {"fault": "drip"}}})", error);
    ASSERT_TRUE(scripted) << error;
    AdNetServer server(
        {.port = 0, .fault = FaultMode::None, .slowSeconds = 5, .scripted = scripted});
    // Port 0 lets the system pick a free port; bind() returns the port it got.
    const int port = server.bind();
    ASSERT_GT(port, 0);
    std::thread running([&] { server.run(); });
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i) {
        // Each client would otherwise wait up to 30 s for its dripping answer.
        clients.emplace_back([port] { exchange(port, get("/drip"), 30); });
    }
    // Gives the clients time to connect and start dripping before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    running.join();
    // 10 s is well under the clients' 30 s, so a stop that waited for the held connections would
    // fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    for (auto& client : clients) {
        client.join();
    }
}

// A POST to a scripted page is answered with its length, so a kept-alive client reads the
// answer and goes on, instead of waiting for the connection to drop.
TEST(FaultAnswers, ScriptedPagesAnswerPostsWithTheirLength) {
    AdsFile file(R"({"pages": {"/my/click": {"redirect_url": "{base}/landing/x"}}})");
    test::AdServerProcess server(ADNET_SERVER_PATH, {"--ads", file.path()});
    ASSERT_GT(server.port(), 0) << server.firstLine();
    // A raw request with a 2-byte JSON body; if the server keeps the connection open, the read
    // ends at the 1 s deadline with whatever arrived.
    Exchange posted = exchange(server.port(),
                               "POST /my/click?ad=s1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Length: 2\r\n\r\n{}",
                               1.0);
    EXPECT_NE(posted.head().find("HTTP/1.1 200"), std::string::npos) << posted.bytes;
    // The declared length must equal the body actually received within the second.
    EXPECT_EQ(header(posted, "Content-Length"), std::to_string(posted.body().size()));
    EXPECT_NE(posted.body().find("landing"), std::string::npos);
}

// Clicks and impressions of scripted answers count: a POST to the click URL and a GET of the
// impression pixel of an answer the server gave.
TEST(FaultAnswers, LiveStatsCountTheURLsOfServedAnswers) {
    LiveStats stats;
    const double now = 1.8e9;
    // This answer's jsonp_url and cpm_url name ad s1, so s1 counts as served. Records carry only a
    // path, so the host and port in those URLs play no part in matching.
    stats.record("GET", "/ad_source.php?s=1", 200,
                 R"({"6": "url", "jsonp_url": "http://127.0.0.1:1/mine/click?ad=s1",
                     "cpm_url": "http://127.0.0.1:1/mine/seen?ad=s1"})",
                 now);
    stats.record("POST", "/mine/click?ad=s1", 200, "{}", now);
    stats.record("GET", "/mine/seen?ad=s1", 200, "", now);
    stats.record("GET", "/mine/seen?ad=s1", 200, "", now);
    stats.record("POST", "/mine/click?ad=other", 200, "{}", now); // never served
    stats.record("GET", "/mine/click?ad=s1", 200, "{}", now);     // not a click report
    // Expected: one fill; one click, because the unserved ad and the GET do not count; and two
    // impressions, one per GET of the pixel.
    Value totals = stats.snapshot(now)["totals"];
    EXPECT_EQ(totals["fills"].intValue(), 1);
    EXPECT_EQ(totals["clicks"].intValue(), 1);
    EXPECT_EQ(totals["impressions"].intValue(), 2);
    for (const Value& row : stats.snapshot(now)["ads"].items()) {
        if (row["id"].str() == "s1") {
            EXPECT_EQ(row["clicks"].intValue(), 1);
            EXPECT_EQ(row["impressions"].intValue(), 2);
        }
    }
}

} // namespace
} // namespace zindle::adserver
