// Sessions as files: the base64 of bodies, the journal that survives a kill, the bound, the
// redaction, the data folder, and replayed answers matched by method, URL and order.

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "sim/Base64.h"
#include "sim/DataFolderSnapshot.h"
#include "sim/HarText.h"
#include "sim/ReplayTransport.h"
#include "sim/SessionReader.h"
#include "sim/SessionRecorder.h"
#include "sim/SessionRedaction.h"
#include "sim/SessionReplayer.h"
#include "sim/SessionWriter.h"
#include "json/JSONSerializer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace zindle {
namespace {

namespace fs = std::filesystem;

// Each folder name holds the test's name and the process id, so runs in separate processes don't
// share files. Whatever an earlier run left at that path is removed first.
fs::path freshFolder(const std::string& name) {
    auto path =
        fs::temp_directory_path() / ("zindle-session-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Reads the file in binary mode, so a comparison sees exactly the bytes on disk.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The smallest header a session accepts: the writer's format name and version 1.
Value header() {
    return Value::dictionary(
        {{"format", Value::string(SessionWriter::kFormat)}, {"formatVersion", Value::integer(1)}});
}

Value logEvent(const std::string& line) {
    return Value::dictionary({{"type", Value::string("log")}, {"line", Value::string(line)}});
}

// The cases cover inputs of zero, one, two and three bytes (two, one and no padding characters)
// and the bytes 0x00 and 0xff.
TEST(Base64, EncodesAndDecodesStrictly) {
    struct Case {
        std::string bytes, text;
    };
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"f", "Zg=="},
                                           {"fo", "Zm8="},
                                           {"foo", "Zm9v"},
                                           {std::string("\0\xff\x10", 3), "AP8Q"}}) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.bytes);
    }
    // Each of these is refused: padding of the wrong length, data after the padding, a character
    // outside the alphabet, and padding at the start.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zm9"}) {
        EXPECT_FALSE(Base64::decode(bad)) << bad;
    }
}

TEST(SessionFile, JournalIsWholeAfterEachEventAndReadsBackFinished) {
    const auto folder = freshFolder("journal");
    const auto path = (folder / "s.har").string();
    SessionWriter writer;
    // A null error pointer means the error text is not wanted.
    ASSERT_TRUE(writer.open(path, header(), nullptr));
    ASSERT_TRUE(writer.append(logEvent("one")));
    // The entry is the smallest exchange possible: an empty request and nothing else.
    auto entry = Value::dictionary({{"request", Value::dictionary({})}});
    ASSERT_TRUE(
        writer.append(Value::dictionary({{"type", Value::string("http")}, {"entry", entry}})));
    ASSERT_TRUE(writer.append(logEvent("two")));
    // The journal is whole JSON at this point, with the events inline.
    auto journal = SessionReader::read(path, nullptr);
    ASSERT_TRUE(journal);
    EXPECT_FALSE(journal->torn);
    ASSERT_EQ(journal->events.size(), 3u);
    EXPECT_EQ(journal->events[2]["line"].string(), "two");

    // finish() rewrites the journal into the finished form, where the exchanges sit in "entries"
    // and each event refers to one of them.
    ASSERT_TRUE(writer.finish());
    const std::string text = readAll(path);
    // In the raw text, the finished "entries" array holds the one exchange on a line of its own.
    EXPECT_NE(text.find("\"entries\":[\n{\"request\":{}}\n]"), std::string::npos) << text;
    auto finished = SessionReader::read(path, nullptr);
    ASSERT_TRUE(finished);
    ASSERT_EQ(finished->events.size(), 3u);
    // Reading the finished file puts the entry back inline in its event, just as the journal had
    // it.
    EXPECT_TRUE(finished->events[1]["entry"]["request"].isDictionary());
    fs::remove_all(folder);
}

TEST(SessionFile, TornLastLineIsDropped) {
    const auto folder = freshFolder("torn");
    const auto path = (folder / "s.har").string();
    {
        // finish() is never called in this scope, so the file keeps the journal form that a kill
        // would leave.
        SessionWriter writer;
        ASSERT_TRUE(writer.open(path, header(), nullptr));
        for (const char* line : {"one", "two", "three"}) {
            ASSERT_TRUE(writer.append(logEvent(line)));
        }
    }
    const std::string text = readAll(path);
    // Cut inside the last event's line, as a kill during its write would leave it.
    const size_t third = text.find(",{\"type\":\"log\",\"line\":\"three\"}");
    ASSERT_NE(third, std::string::npos);
    // The cuts fall inside the third event, right after its comma, and at the comma itself. Each
    // one must read back as exactly the first two events.
    for (size_t cut : {third + 10, third + 1, third}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, cut);
        auto session = SessionReader::read(path, nullptr);
        ASSERT_TRUE(session);
        ASSERT_EQ(session->events.size(), 2u) << cut;
        EXPECT_EQ(session->events[1]["line"].string(), "two");
    }
    std::string error;
    // A file that breaks off inside its opening is refused and gets an error text. Only a torn
    // final event is dropped quietly.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "{\"log\":";
    EXPECT_FALSE(SessionReader::read(path, &error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(folder);
}

TEST(SessionFile, AnExchangeWithoutItsEntryIsRefusedInEitherForm) {
    // An "http" event must hold its exchange: inline in a journal, or as an index of
    // "entries" in a finished file. Without one the file cannot be read (it could not be
    // replayed, nor written again); with one it reads and is written again the same.
    const std::string head = SessionWriter::headLine(header(), "{\"request\":{}}");
    const std::string tail(SessionWriter::kTail);
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"journal, no entry", head + R"({"type":"http","t":1})" + "\n" + tail, false},
        {"journal, entry not an object", head + R"({"type":"http","entry":"x"})" + "\n" + tail,
         false},
        {"journal, inline entry", head + R"({"type":"http","entry":{"request":{}}})" + "\n" + tail,
         true},
        {"finished, index out of range",
         R"({"log":{"entries":[{"request":{}}],"_zindle":{"format":")" +
             std::string(SessionWriter::kFormat) + R"("},"_events":[{"type":"http","entry":3}]}})",
         false},
        {"finished, index",
         R"({"log":{"entries":[{"request":{}}],"_zindle":{"format":")" +
             std::string(SessionWriter::kFormat) + R"("},"_events":[{"type":"http","entry":0}]}})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // parse works on text in memory, so no file is involved here.
        const auto session = SessionReader::parse(c.text, &error);
        ASSERT_EQ(session.has_value(), c.reads) << error;
        if (!session) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_EQ(session->events.size(), 1u);
        EXPECT_TRUE(session->events[0]["entry"]["request"].isDictionary());
        // Round trip: the finished text must parse again and give back the same text, so writing a
        // session twice is stable.
        const std::string finished = SessionReader::finalText(*session);
        const auto again = SessionReader::parse(finished, &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(SessionReader::finalText(*again), finished);
    }
}

TEST(SessionFile, StopsAtItsBoundAndStaysValid) {
    const auto folder = freshFolder("bound");
    const auto path = (folder / "s.har").string();
    SessionWriter writer;
    // A small bound, so that 100-byte log lines reach it after a few dozen events.
    writer.setMaxBytes(4096);
    ASSERT_TRUE(writer.open(path, header(), nullptr));
    size_t written = 0;
    // append answers false once an event would cross the bound. written counts the events that
    // were accepted.
    while (writer.append(logEvent(std::string(100, 'x')))) {
        ++written;
    }
    EXPECT_TRUE(writer.stoppedAtBound());
    // Once the writer has stopped, every later append is refused, however small.
    EXPECT_FALSE(writer.append(logEvent("after")));
    EXPECT_LE(fs::file_size(path), 4096u);
    ASSERT_TRUE(writer.finish());
    // The finished file, stop marker included, still stays within the bound.
    EXPECT_LE(fs::file_size(path), 4096u);
    auto session = SessionReader::read(path, nullptr);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->stopped);
    // The one extra event is the stop marker, whose type the batch test below checks as "stopped".
    EXPECT_EQ(session->events.size(), written + 1);
    fs::remove_all(folder);
}

// The cases cover quote, backslash, newline and control-byte escapes, a double that binary cannot
// hold exactly (0.1), a negative integer, and 2^60, which lies past the range where doubles are
// exact. They also cover nested arrays, an empty object, an empty string, and a whole Value
// spliced in.
TEST(HarText, WritesWhatTheSerializerWouldForTheSameFields) {
    HarText text;
    text.open()
        .key("s")
        .string("a\"b\\c\n\x01")
        .key("n")
        .number(0.1)
        .key("i")
        .integer(-7)
        .key("big")
        .integer(int64_t(1) << 60)
        .key("list")
        .openArray()
        .openArray()
        .number(1.5)
        .integer(2)
        .closeArray()
        .open()
        .close()
        .string("")
        .closeArray()
        .key("v")
        .value(Value::dictionary({{"k", Value::array({Value::null()})}}))
        .close();
    const Value same = Value::dictionary({
        {"s", Value::string("a\"b\\c\n\x01")},
        {"n", Value::number(0.1)},
        {"i", Value::integer(-7)},
        {"big", Value::integer(int64_t(1) << 60)},
        {"list", Value::array({Value::array({Value::number(1.5), Value::integer(2)}),
                               Value::dictionary({}), Value::string("")})},
        {"v", Value::dictionary({{"k", Value::array({Value::null()})}})},
    });
    // take() returns the text built so far. It must match the serializer's output byte for byte.
    EXPECT_EQ(text.take(), JSONSerializer().serializeObject(same));
}

TEST(SessionFile, EventsWrittenTogetherStopAtTheBoundOneByOne) {
    const auto folder = freshFolder("together");
    const auto path = (folder / "s.har").string();
    SessionWriter writer;
    writer.setMaxBytes(2048);
    ASSERT_TRUE(writer.open(path, header(), nullptr));
    JSONSerializer json;
    std::vector<std::string> lines;
    // Each line serializes to about 85 bytes, so all 40 together come to about 3400 bytes, well
    // past the 2048-byte bound.
    for (int i = 0; i < 40; ++i) {
        lines.push_back(json.serializeObject(logEvent(std::to_string(i) + std::string(60, 'x'))));
    }
    // The first batch fits whole; the second runs into the bound part of the way.
    ASSERT_TRUE(writer.appendSerialized(std::span(lines).first(3)));
    EXPECT_FALSE(writer.appendSerialized(std::span(lines).subspan(3)));
    EXPECT_TRUE(writer.stoppedAtBound());
    ASSERT_TRUE(writer.finish());
    EXPECT_LE(fs::file_size(path), 2048u);
    auto session = SessionReader::read(path, nullptr);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->stopped);
    // More than 4 means part of the second batch got in (3 events plus the stop would be 4). Fewer
    // than 41 means it did not all fit.
    ASSERT_GT(session->events.size(), 4u);
    ASSERT_LT(session->events.size(), 41u);
    // Every event kept is whole and in order, then the stop.
    for (size_t i = 0; i + 1 < session->events.size(); ++i) {
        EXPECT_EQ(session->events[i]["line"].string().substr(0, std::to_string(i).size()),
                  std::to_string(i));
    }
    EXPECT_EQ(session->events.back()["type"].string(), "stopped");
    fs::remove_all(folder);
}

TEST(SessionRecording, EventsWaitForTheIdleLoopOrTheirBoundThenReachTheFileInOrder) {
    // Clears work that earlier tests left on the shared main loop.
    RunLoop::main().reset();
    const auto folder = freshFolder("recorder");
    const auto path = (folder / "s.har").string();
    std::string error;
    auto recorder = SessionRecorder::start(path, header(), SessionRedaction(),
                                           SessionWriter::kDefaultMaxBytes, &error);
    ASSERT_TRUE(recorder) << error;
    // Reads the file while recording is still going on; an unreadable file counts as 0 events.
    auto eventsInFile = [&] {
        auto session = SessionReader::read(path, nullptr);
        return session ? session->events.size() : size_t(0);
    };
    // A few events wait while the loop is busy, and are written once it would block.
    for (int i = 0; i < 3; ++i) {
        recorder->noteLog("line " + std::to_string(i));
    }
    EXPECT_EQ(eventsInFile(), 0u);
    // A short run with a tiny timeout lets the loop go idle, which writes the waiting events.
    RunLoop::main().runOnce(0.001);
    EXPECT_EQ(eventsInFile(), 3u);
    // A loop that never goes idle still gets them written, at the bound of waiting events.
    for (size_t i = 0; i < SessionRecorder::kPendingLimit; ++i) {
        recorder->noteLog("busy " + std::to_string(i));
    }
    EXPECT_EQ(eventsInFile(), 3u + SessionRecorder::kPendingLimit);
    recorder->noteLog("last");
    ASSERT_TRUE(recorder->finish(0, Value::dictionary({})));
    auto session = SessionReader::read(path, nullptr);
    ASSERT_TRUE(session);
    // The two extra events are "last", written by finish(), and the "end" event that finish()
    // adds.
    ASSERT_EQ(session->events.size(), 3u + SessionRecorder::kPendingLimit + 2); // and "end"
    EXPECT_EQ(session->events[0]["line"].string(), "line 0");
    EXPECT_EQ(session->events[3 + SessionRecorder::kPendingLimit]["line"].string(), "last");
    EXPECT_EQ(session->events.back()["type"].string(), "end");
    RunLoop::main().reset();
    fs::remove_all(folder);
}

TEST(SessionRedaction, ReplacesIdentifierAndPositionWherePlacedAndKeepsTheRest) {
    SessionRedaction redaction;
    redaction.addIdentifier("0123456789abcdef0123456789abcdef01234567");
    // Text of three comma-separated numbers is accepted as a location; a plain word is refused.
    ASSERT_TRUE(redaction.addLocationText("52.52,13.405,100"));
    EXPECT_FALSE(redaction.addLocationText("north"));
    // The identifier becomes zeros ending in 1. The coordinate pair, six decimals joined by an
    // encoded comma, becomes 45.000000 twice. "t=152.520000" contains the latitude's digits but is
    // not written as a coordinate pair, so it stays as it is.
    EXPECT_EQ(redaction.apply("isu=0123456789abcdef0123456789abcdef01234567&d[coord]=52.520000%2C"
                              "13.405000&t=152.520000"),
              "isu=0000000000000000000000000000000000000001&d[coord]=45.000000%2C45.000000&t=152."
              "520000");
    // The identifier header counts as identifying and User-Agent does not. These two names are the
    // only ones tested.
    EXPECT_TRUE(SessionRedaction::isIdentifyingHeader("X-ADNET-ISU"));
    EXPECT_FALSE(SessionRedaction::isIdentifyingHeader("User-Agent"));
}

TEST(DataFolderSnapshot, KeepsBytesDatesAndFoldersAndRefusesEscapes) {
    const auto from = freshFolder("from");
    fs::create_directories(from / "Documents/empty");
    fs::create_directories(from / "Preferences");
    const std::string binary("\0\x01png", 5);
    std::ofstream(from / "Preferences/defaults.plist") << "{secret}";
    std::ofstream(from / "Documents/picture.png", std::ios::binary) << binary;
    // utimensat takes access time first, then modification time: access 1000 s and 5 ns,
    // modification 2000 s and 7 ns.
    const struct timespec times[2] = {{1000, 5}, {2000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (from / "Documents/picture.png").c_str(), times, 0), 0);
    // The listed file is left out of the snapshot. The two null arguments are left unused here.
    auto snapshot = DataFolderSnapshot::capture(
        from.string(), {(from / "Preferences/defaults.plist").string()}, nullptr, nullptr);
    ASSERT_TRUE(snapshot);

    const auto to = freshFolder("to");
    // The restore target "data" does not exist yet, so restore has to create it.
    ASSERT_TRUE(DataFolderSnapshot::restore(*snapshot, (to / "data").string(), nullptr));
    EXPECT_TRUE(fs::is_directory(to / "data/Documents/empty"));
    EXPECT_FALSE(fs::exists(to / "data/Preferences/defaults.plist"));
    struct stat info {};
    ASSERT_EQ(::stat((to / "data/Documents/picture.png").c_str(), &info), 0);
    // The modification time survives to the nanosecond; for the access time only the seconds are
    // checked.
    EXPECT_EQ(info.st_mtim.tv_sec, 2000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 7);
    EXPECT_EQ(info.st_atim.tv_sec, 1000);
    EXPECT_EQ(readAll(to / "data/Documents/picture.png"), binary);

    // Each path is refused: a parent escape, an absolute path, an escape after one step down, and
    // an empty path.
    for (const char* path : {"../outside", "/etc/x", "a/../../b", ""}) {
        auto hostile = Value::dictionary(
            {{"folders", Value::array({})},
             {"files", Value::array({Value::dictionary(
                           {{"path", Value::string(path)}, {"base64", Value::string("")}})})}});
        std::string error;
        EXPECT_FALSE(DataFolderSnapshot::restore(hostile, (to / "data").string(), &error)) << path;
    }
    // A refused restore leaves nothing beside the data folder.
    EXPECT_FALSE(fs::exists(to / "outside"));
    fs::remove_all(from);
    fs::remove_all(to);
}

// A delegate that notes what its connection reported.
class Notes : public URLConnectionDelegate {
public:
    // Each callback adds one string in the order they arrive, so a test can compare the whole
    // sequence.
    std::vector<std::string> notes;
    void didReceiveResponse(URLConnection&, const URLResponse& r) override {
        notes.push_back("head " + std::to_string(r.statusCode()));
    }
    void didReceiveData(URLConnection&, std::span<const uint8_t> bytes) override {
        notes.push_back("data " + std::string(bytes.begin(), bytes.end()));
    }
    void didFinishLoading(URLConnection&) override { notes.push_back("done"); }
    void didFailWithError(URLConnection&, const Error& e) override {
        notes.push_back("failed " + std::to_string(e.code()));
    }
};

// The "send" and "http" events of one recorded exchange.
std::vector<Value> exchange(int hop, const std::string& url, double start, double end,
                            const std::string& body, const char* outcome = "finished",
                            long code = 0) {
    // The sequence numbers for start, head, the single chunk and end are hop*10 plus 0 to 3. The
    // chunk holds its time, its byte count and its sequence number.
    auto session = Value::dictionary(
        {{"hop", Value::integer(hop)},
         {"start", Value::number(start)},
         {"startSeq", Value::integer(hop * 10)},
         {"head", Value::number(start)},
         {"headSeq", Value::integer(hop * 10 + 1)},
         {"chunks",
          Value::array({Value::array({Value::number(start), Value::integer(int64_t(body.size())),
                                      Value::integer(hop * 10 + 2)})})},
         {"end", Value::number(end)},
         {"endSeq", Value::integer(hop * 10 + 3)},
         {"outcome", Value::string(outcome)}});
    if (code) {
        // Failed before any answer came.
        session = session.without("head").without("headSeq").with("chunks", Value::array({}));
        // The code passes through unchanged, so it is exactly what the delegate's failure reports.
        session =
            session.with("error", Value::dictionary({{"code", Value::integer(code)},
                                                     {"description", Value::string("reset")}}));
    }
    auto entry = Value::dictionary(
        {{"request",
          Value::dictionary({{"method", Value::string("GET")}, {"url", Value::string(url)}})},
         {"response",
          Value::dictionary({{"status", Value::integer(200)},
                             {"headers", Value::array({})},
                             {"content", Value::dictionary({{"text", Value::string(body)}})}})},
         {"_zindle", session}});
    // The "send" event comes first and the "http" event that completes it second, both sharing the
    // hop and the start sequence number.
    return {Value::dictionary({{"type", Value::string("send")},
                               {"hop", Value::integer(hop)},
                               {"seq", Value::integer(hop * 10)},
                               {"method", Value::string("GET")},
                               {"url", Value::string(url)}}),
            Value::dictionary({{"type", Value::string("http")}, {"entry", entry}})};
}

class ReplayTransportTest : public ::testing::Test {
protected:
    // The virtual clock starts at 1000, the same time base the recorded exchanges use.
    void SetUp() override { Clock::useVirtual(1000); }
    // Removes the transport, clears the loop and goes back to the real clock, so later tests find
    // none of this fixture's state.
    void TearDown() override {
        URLConnection::setTransport(nullptr);
        RunLoop::main().reset();
        Clock::useReal();
    }
    // The delegate and connection are kept in the fixture so they live until the test ends.
    std::shared_ptr<Notes> fetch(const std::string& url) {
        auto notes = std::make_shared<Notes>();
        delegates_.push_back(notes);
        connections_.push_back(URLConnection::start(URLRequest(url), notes));
        return notes;
    }
    std::vector<std::shared_ptr<Notes>> delegates_;
    std::vector<std::shared_ptr<URLConnection>> connections_;
};

TEST_F(ReplayTransportTest, AnswersByMethodURLAndOrderAtTheRecordedTimes) {
    std::vector<Value> events;
    for (auto part : {exchange(1, "http://h/a", 1000, 1000, "first"),
                      exchange(2, "http://h/a", 1000, 1005, "second"),
                      exchange(3, "http://h/b", 1000, 1000, "", "failed", -1005)}) {
        events.insert(events.end(), part.begin(), part.end());
    }
    auto transport = ReplayTransport::create(events);
    transport->install();
    auto first = fetch("http://h/a");
    auto second = fetch("http://h/a");
    auto failing = fetch("http://h/b");
    auto unknown = fetch("http://h/c?x=1");
    // Advancing by zero runs everything due at the current instant: heads, data, and ends recorded
    // at 1000.
    RunLoop::main().advanceBy(0);
    EXPECT_EQ(first->notes, (std::vector<std::string>{"head 200", "data first", "done"}));
    // The second answer's end waits for its recorded instant on the clock.
    EXPECT_EQ(second->notes, (std::vector<std::string>{"head 200", "data second"}));
    EXPECT_EQ(failing->notes, (std::vector<std::string>{"failed -1005"}));
    // A request with no recorded answer fails with -1004 and adds a problem. The problem names the
    // method and the path with its query, without the host.
    EXPECT_EQ(unknown->notes, (std::vector<std::string>{"failed -1004"}));
    ASSERT_EQ(transport->problems().size(), 1u);
    EXPECT_EQ(transport->problems()[0], "replay: no recorded answer for GET /c?x=1");
    // 4.9 s after 1000 is still short of the recorded end at 1005; another 0.2 s passes it.
    RunLoop::main().advanceBy(4.9);
    EXPECT_EQ(second->notes.size(), 2u);
    RunLoop::main().advanceBy(0.2);
    EXPECT_EQ(second->notes.back(), "done");
    // Every recorded answer was used up.
    EXPECT_TRUE(transport->unused().empty());
    // A third identical request has no recorded answer left.
    auto third = fetch("http://h/a");
    RunLoop::main().advanceBy(0);
    EXPECT_EQ(third->notes, (std::vector<std::string>{"failed -1004"}));
}

TEST(SessionReplayer, FirstDifferenceNamesLineExpectedAndGot) {
    // Lines are counted from 1. A line absent on either side shows as "no line".
    EXPECT_EQ(SessionReplayer::firstDifference("log", {"a", "b"}, {"a", "b"}, false), "");
    EXPECT_EQ(SessionReplayer::firstDifference("log", {"a", "b"}, {"a", "c"}, false),
              "replay: log line 2 differs: expected \"b\", got \"c\"");
    EXPECT_EQ(SessionReplayer::firstDifference("dump", {"a"}, {"a", "x"}, false),
              "replay: dump line 2 differs: expected no line, got \"x\"");
    // A recording cut short compares what it has.
    EXPECT_EQ(SessionReplayer::firstDifference("log", {"a"}, {"a", "x"}, true), "");
    EXPECT_EQ(SessionReplayer::firstDifference("log", {"a", "b"}, {"a"}, true),
              "replay: log line 2 differs: expected \"b\", got no line");
}

} // namespace
} // namespace zindle
