#pragma once
// SessionReplayer: plays a recorded session (SessionReader.h) back on the virtual clock: the
// recorded steps and inputs in order and at their times (a script's waits as the script made
// them, so the clock lands on the same instants), every HTTP answer from the file
// (ReplayTransport.h), and at the end a verdict: the replay's log and final view tree against
// the recorded ones, the requests it made against the recorded requests.
//
//   auto replayer = std::make_shared<SessionReplayer>(std::move(session));
//   replayer->onFinished = [](int status) { RunLoop::main().quit(); };
//   RunLoop::main().post([replayer] { replayer->start(); });
//   ... // Log lines go to replayer->noteLog(line)
//   replayer->status(); // 0: identical

#include "sim/ReplayTransport.h"
#include "sim/SessionReader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

class SessionReplayer : public std::enable_shared_from_this<SessionReplayer> {
public:
    explicit SessionReplayer(SessionReader::Session session);

    // Called once, at the end of the recording, with the verdict's status.
    std::function<void(int status)> onFinished;
    // Where the verdict's lines go (standard output in the simulator).
    std::function<void(const std::string& line)> onLine;
    // Before a step that moves the clock, with the seconds it moves it: a replay shown in the
    // window lets that much real time pass (bounded) so that a person can follow.
    std::function<void(double seconds)> onPace;

    // Installs the transport (call before the app starts).
    void prepare();
    // Plays the steps (from the run loop, after the app has launched).
    void start();
    void noteLog(std::string_view line);
    int status() const { return status_; }
    // A window's recording holds the instants the window drew the screen, and the replay
    // draws at them; a headless recording's frames come from the headless display's own
    // schedule, as they did.
    bool drawsRecordedFrames() const { return windowRecording_; }
    bool isFinished() const { return finished_; }
    const std::vector<std::string>& differences() const { return differences_; }

    // The first difference of two lists of lines, as "WHAT line N differs: expected "...", got
    // "..."", or empty when they are equal. Lines past `compared` of `got` are not looked at
    // when `prefixOnly` (a recording cut short).
    static std::string firstDifference(const std::string& what,
                                       const std::vector<std::string>& expected,
                                       const std::vector<std::string>& got, bool prefixOnly);

private:
    void step(const Value& event);
    void finish(const Value* end);
    void difference(const std::string& line);

    SessionReader::Session session_;
    std::shared_ptr<ReplayTransport> transport_;
    bool virtualRecording_ = false;
    bool windowRecording_ = false;
    std::vector<std::string> recordedLog_;
    std::vector<std::string> log_;
    bool logging_ = true;
    std::vector<std::string> differences_;
    int stepFailures_ = 0;
    bool finished_ = false;
    int status_ = 0;
};

} // namespace zindle
