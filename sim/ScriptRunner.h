#pragma once
// ScriptRunner: plays a parsed Script against the running application, through the same
// input path as the window (touches hit tested on screen, accelerometer samples, typing,
// alert buttons). With virtual time a `wait` moves the virtual clock at once; otherwise the
// runner pauses on a timer and lets the run loop (and the window) go on meanwhile.
//
//   auto runner = std::make_shared<ScriptRunner>(script, true);
//   runner->onFinished = [](int status) { RunLoop::main().quit(); };
//   runner->start();

#include "platform/foundation/ScopedTimer.h"
#include "sim/Script.h"

#include <functional>
#include <memory>
#include <string>

namespace zindle {

class ScriptRunner : public std::enable_shared_from_this<ScriptRunner> {
public:
    ScriptRunner(Script script, bool virtualTime);

    // Called once, when the script ends (0), meets `quit` (0) or fails (1, with a message on
    // stderr).
    std::function<void(int status)> onFinished;
    // Called after each command that may have changed the screen.
    std::function<void()> onStep;
    // True once `quit` was met (the window closes too).
    bool quitRequested() const { return quit_; }

    void start();
    bool isFinished() const { return finished_; }
    int status() const { return status_; }

private:
    void runFrom(size_t index);
    // Real time: `waitad` at this index goes on once an ad is drawn, or fails at its limit.
    void waitForAd(const Script::Command& command, size_t index);
    // Answers false on a failure (already reported).
    bool execute(const Script::Command& command);
    void finish(int status);
    bool fail(const Script::Command& command, const std::string& what);

    Script script_;
    bool virtualTime_;
    bool finished_ = false;
    bool quit_ = false;
    int status_ = 0;
    ScopedTimer waitTimer_;
};

} // namespace zindle
