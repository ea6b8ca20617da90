/*
 * Plays a recorded session's events back against the running app and collects each mismatch as a
 * line. The constructor reads the header's flags and the recorded log lines. prepare installs a
 * ReplayTransport that answers requests from the file and reports its problems through difference.
 * start, run from the loop, feeds input and step events to step until an end event or the last
 * event. finish then compares log, screen, exit status and unused requests, and hands the status
 * to onFinished. noteLog gathers the replay's log only until finish begins.
 */
#include "sim/SessionReplayer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "sim/AdMonitor.h"
#include "sim/InputPath.h"
#include "sim/PrettyJSON.h"
#include "sim/SessionRecorder.h"
#include "sim/ViewTreeDump.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zindle {

namespace {
// A frame of a 60 Hz screen: the step of a virtual clock waiting for an ad's drawing (as the
// script runner takes it).
constexpr double kFrameSeconds = 1.0 / 60;

std::string quoted(const std::string& text) {
    constexpr size_t kMost = 300;
    // Lines longer than 300 characters are cut to their first 300 followed by "...", so a verdict
    // line stays readable.
    return "\"" + (text.size() > kMost ? text.substr(0, kMost) + "..." : text) + "\"";
}

std::string clockText(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}
} // namespace

SessionReplayer::SessionReplayer(SessionReader::Session session) : session_(std::move(session)) {
    virtualRecording_ = session_.header["run"]["virtualTime"].boolValue();
    windowRecording_ = session_.header["run"]["window"].boolValue();
    for (const Value& event : session_.events) {
        if (event["type"].string() == "log") {
            recordedLog_.push_back(event["line"].str());
        }
    }
}

void SessionReplayer::prepare() {
    transport_ = ReplayTransport::create(session_.events);
    // The replayer owns the transport, so capturing a strong pointer here would keep both alive.
    std::weak_ptr<SessionReplayer> weak = weak_from_this();
    transport_->onProblem = [weak](const std::string& line) {
        if (auto self = weak.lock()) {
            self->difference(line);
        }
    };
    transport_->install();
}

void SessionReplayer::noteLog(std::string_view line) {
    if (logging_) {
        log_.push_back(SessionRecorder::withoutDataFolder(line));
    }
}

void SessionReplayer::difference(const std::string& line) {
    differences_.push_back(line);
    if (onLine) {
        onLine(line);
    }
}

void SessionReplayer::start() {
    // This keeps the replayer alive through the whole loop even if a callback drops every other
    // reference; shared_from_this requires the replayer to be owned by a shared_ptr.
    auto self = shared_from_this();
    for (const Value& event : session_.events) {
        if (finished_) {
            return;
        }
        const auto type = event["type"].string();
        if (type == "end") {
            finish(&event);
            return;
        }
        if (type == "input" || type == "step") {
            step(event);
        }
    }
    // No end: the recording was cut short (killed, or stopped at its bound).
    finish(nullptr);
}

void SessionReplayer::step(const Value& event) {
    const double t = event["t"].doubleValue();
    auto& loop = RunLoop::main();
    if (onPace) {
        // The pace is the wait's own length for a wait step, and otherwise the gap to the event's
        // time; for example, clock 10.0 and t 10.25 give 0.25 seconds.
        const double ahead =
            event["kind"].string() == "wait" ? event["seconds"].doubleValue() : t - Clock::now();
        if (ahead > 0) {
            onPace(ahead);
        }
    }
    if (!virtualRecording_ && Clock::now() < t) {
        // Recorded in real time: the clock goes to the input's instant.
        loop.advanceBy(t - Clock::now());
        Clock::setNow(t);
    } else if (virtualRecording_ && Clock::now() != t && event["type"].string() == "input") {
        // On virtual time the replay's own steps should land on the recorded instants, so an input
        // at another instant is reported, though it is still played.
        difference("replay: input at clock " + clockText(Clock::now()) + ", recorded at " +
                   clockText(t));
    }
    const auto type = event["type"].string();
    if (type == "input") {
        if (!InputPath::replay(event["input"])) {
            // Failed steps decide the replay's exit status, which finish compares with the
            // recorded one.
            ++stepFailures_;
        }
        return;
    }
    const auto kind = event["kind"].string();
    if (kind == "wait") {
        loop.advanceBy(event["seconds"].doubleValue());
    } else if (kind == "waitad") {
        // As the script runner waits: a frame at a time until one more ad is drawn.
        auto monitor = AdMonitor::shared();
        const size_t drawn = monitor->adsDrawn();
        const double limit = event["seconds"].doubleValue();
        // The step's seconds bound the frames: with 0.5 the loop advances about 30 frames before
        // it counts a failure.
        for (double waited = 0; monitor->adsDrawn() == drawn; waited += kFrameSeconds) {
            if (waited >= limit) {
                ++stepFailures_;
                break;
            }
            loop.advanceBy(kFrameSeconds);
        }
    } else if (kind == "turn") {
        loop.runOnce(0);
    } else if (kind == "screenshot") {
        Renderer::renderImage(1);
    } else if (kind == "draw" && windowRecording_) {
        Renderer::renderImage(1, Clock::now());
    }
}

std::string SessionReplayer::firstDifference(const std::string& what,
                                             const std::vector<std::string>& expected,
                                             const std::vector<std::string>& got, bool prefixOnly) {
    const size_t count = prefixOnly ? expected.size() : std::max(expected.size(), got.size());
    for (size_t i = 0; i < count; ++i) {
        const bool hasExpected = i < expected.size();
        const bool hasGot = i < got.size();
        if (hasExpected && hasGot && expected[i] == got[i]) {
            continue;
        }
        return "replay: " + what + " line " + std::to_string(i + 1) + " differs: expected " +
               (hasExpected ? quoted(expected[i]) : "no line") + ", got " +
               (hasGot ? quoted(got[i]) : "no line");
    }
    return {};
}

void SessionReplayer::finish(const Value* end) {
    if (finished_) {
        return;
    }
    finished_ = true;
    const bool cut = end == nullptr;
    // The clock goes on to the recording's last instant: what happened up to there (answers,
    // log lines) happens in the replay too.
    double last = end ? (*end)["t"].doubleValue() : 0;
    // Without an end event, the last instant is the largest t of any event.
    if (cut) {
        for (const Value& event : session_.events) {
            last = std::max(last, event["t"].doubleValue());
        }
    }
    // Only cut and real-time recordings are carried forward; a complete virtual-time recording is
    // compared at the clock its own steps reached.
    if ((cut || !virtualRecording_) && Clock::now() < last) {
        RunLoop::main().advanceBy(last - Clock::now());
    }
    // Log lines arriving from here on are not collected, so the comparison sees a fixed list.
    logging_ = false;
    // A cut recording compares only as many lines as were recorded, since the replay may log past
    // where the recording stopped.
    if (auto line = firstDifference("log", recordedLog_, log_, cut); !line.empty()) {
        difference(line);
    }
    if (end) {
        const auto expected = PrettyJSON::lines((*end)["dump"]);
        // The screen as the file would hold it: written as JSON and read back.
        const auto got = PrettyJSON::lines(JSONDeserializer::deserializer()->deserialize(
            JSONSerializer::serializer()->serializeObject(ViewTreeDump::describeScreen())));
        if (auto line = firstDifference("dump", expected, got, false); !line.empty()) {
            difference(line);
        }
        const int recordedStatus = (*end)["status"].intValue();
        // Any failed step maps to 1, so the recorded status is compared only as 0 or 1.
        const int replayedStatus = stepFailures_ > 0 ? 1 : 0;
        if (recordedStatus != replayedStatus) {
            difference("replay: the recorded run ended with status " +
                       std::to_string(recordedStatus) + ", the replay with " +
                       std::to_string(replayedStatus));
        }
        for (const auto& request : transport_->unused()) {
            difference("replay: a recorded request was not made: " + request);
            // Only the first unused request is reported.
            break;
        }
    }
    transport_->uninstall();
    // Any difference, including those the transport reported during the run, gives status 1.
    status_ = differences_.empty() ? 0 : 1;
    if (onLine) {
        if (status_ == 0) {
            onLine(cut ? "replay: identical as far as the recording goes (it was cut short)"
                       : "replay: identical");
        } else {
            onLine("replay: differs (" + std::to_string(differences_.size()) +
                   (differences_.size() == 1 ? " difference)" : " differences)"));
        }
    }
    if (onFinished) {
        onFinished(status_);
    }
}

} // namespace zindle
