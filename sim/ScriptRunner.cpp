/*
 * Runs a parsed Script against the app one command at a time and reports the outcome once, through
 * onFinished. runFrom walks the commands from an index, executing each, letting the main run loop
 * do one pass of posted work, then calling onStep. With virtual time, waits advance the run loop's
 * clock inside execute. With real time, wait and waitad end the walk, and a timer or the ad
 * monitor later resumes it at the next index from a posted task. fail prints the line and reason
 * to stderr; finish records the status, drops any timer and calls onFinished once at most.
 */
#include "sim/ScriptRunner.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "sim/AdMonitor.h"
#include "sim/AdMonitorPanel.h"
#include "sim/ContactsDump.h"
#include "sim/InputPath.h"
#include "sim/SessionRecorder.h"
#include "sim/ViewTreeDump.h"

#include <cstdio>

namespace zindle {

namespace {
using Kind = Script::Command::Kind;

// A frame of a 60 Hz screen: the step of a virtual clock waiting for an ad's drawing.
constexpr double kFrameSeconds = 1.0 / 60;

std::string noAdDrawn(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "no ad was drawn within %g s", seconds);
    return text;
}

// Reads two consecutive numbers starting at first as x and y, narrowed to float.
Point point(const Script::Command& c, size_t first) {
    return {static_cast<float>(c.numbers[first]), static_cast<float>(c.numbers[first + 1])};
}

// A step of the script as a recorded session notes it, so that a replay takes the same steps.
void noteStep(const char* kind, double seconds = 0) {
    if (auto recorder = SessionRecorder::current()) {
        recorder->noteStep(kind, seconds);
    }
}
} // namespace

ScriptRunner::ScriptRunner(Script script, bool virtualTime)
    : script_(std::move(script)), virtualTime_(virtualTime) {}

void ScriptRunner::start() {
    runFrom(0);
}

void ScriptRunner::runFrom(size_t index) {
    // self keeps the runner alive for the whole walk; shared_from_this requires that a shared_ptr
    // already owns the runner before start is called.
    auto self = shared_from_this();
    const auto& commands = script_.commands();
    // The walk also stops as soon as finished_ is set during a step.
    for (size_t i = index; i < commands.size() && !finished_; ++i) {
        const auto& command = commands[i];
        // quit finishes with status 0 and sets quit_; any later lines are left unrun.
        if (command.kind == Kind::Quit) {
            quit_ = true;
            finish(0);
            return;
        }
        if (command.kind == Kind::WaitAd && !virtualTime_) {
            waitForAd(command, i);
            return;
        }
        if (command.kind == Kind::Wait && !virtualTime_) {
            // Real time: come back when the time has passed; the run loop goes on meanwhile.
            std::weak_ptr<ScriptRunner> weak = self;
            // The timer holds only a weak pointer, so a runner destroyed during the wait is simply
            // not resumed.
            waitTimer_ = Timer::scheduled(command.numbers[0], false, [weak, i](Timer& timer) {
                // Go on from a task of its own, outside the firing of this timer.
                timer.invalidate();
                RunLoop::main().post([weak, i] {
                    if (auto runner = weak.lock()) {
                        runner->runFrom(i + 1);
                    }
                });
            });
            return;
        }
        if (!execute(command)) {
            finish(1);
            return;
        }
        // Work posted by the command (callbacks, redraw requests) runs before the next line.
        RunLoop::main().runOnce(0);
        // Only lines that went through execute get here; real-time wait and waitad return earlier
        // and note nothing here.
        noteStep("turn");
        if (onStep) {
            onStep();
        }
    }
    // A walk that reaches the end without failing or quitting finishes with 0; a walk cut short by
    // finished_ keeps the status already set.
    if (!finished_) {
        finish(0);
    }
}

bool ScriptRunner::execute(const Script::Command& c) {
    auto app = Application::shared();
    switch (c.kind) {
    case Kind::Wait:
        noteStep("wait", c.numbers[0]);
        RunLoop::main().advanceBy(c.numbers[0]);
        return true;
    case Kind::WaitAd: {
        // Virtual time: the clock moves a frame at a time until the ad is drawn.
        noteStep("waitad", c.numbers[0]);
        auto monitor = AdMonitor::shared();
        const size_t drawn = monitor->adsDrawn();
        // Example: waitad 0.04 advances at most three frames (waited is 0, 1/60 and 2/60, all
        // below 0.04) and fails when waited reaches 3/60 = 0.05 with no new drawing; waitad 0
        // fails at once.
        for (double waited = 0; monitor->adsDrawn() == drawn; waited += kFrameSeconds) {
            if (waited >= c.numbers[0]) {
                return fail(c, noAdDrawn(c.numbers[0]));
            }
            RunLoop::main().advanceBy(kFrameSeconds);
        }
        return true;
    }
    case Kind::Tap:
        // Began and Ended go out back to back, so the tap takes no time on the clock.
        InputPath::touches(TouchPhase::Began, {point(c, 0)});
        InputPath::touches(TouchPhase::Ended, {point(c, 0)});
        return true;
    case Kind::Down:
    case Kind::Down2:
        // Down and Down2 refuse to start while any touch is active, so only one gesture is in
        // progress at a time.
        if (!app->activeTouches().empty()) {
            return fail(c, "fingers are already down (lift them with up first)");
        }
        if (c.kind == Kind::Down) {
            InputPath::touches(TouchPhase::Began, {point(c, 0)});
        } else {
            InputPath::touches(TouchPhase::Began, {point(c, 0), point(c, 2)});
        }
        return true;
    case Kind::Move:
        if (app->activeTouches().empty()) {
            return fail(c, "move without a finger down");
        }
        // move sends a single point.
        InputPath::touches(TouchPhase::Moved, {point(c, 0)});
        return true;
    case Kind::Up:
    case Kind::Up2:
        if (app->activeTouches().empty()) {
            return fail(c, "no finger is down");
        }
        // Both up and up2 send Ended with an empty point list.
        InputPath::touches(TouchPhase::Ended, {});
        return true;
    case Kind::Tap2:
        InputPath::touches(TouchPhase::Began, {point(c, 0), point(c, 2)});
        InputPath::touches(TouchPhase::Ended, {point(c, 0), point(c, 2)});
        return true;
    case Kind::Shake:
        // The same fixed acceleration that the window's S key and window shake send.
        InputPath::accelerometer(1, 1, 0.1);
        return true;
    case Kind::Accel:
        InputPath::accelerometer(c.numbers[0], c.numbers[1], c.numbers[2]);
        return true;
    case Kind::Alert:
        if (!InputPath::alertButton(static_cast<int>(c.numbers[0]))) {
            return fail(c, "no alert with a button " + std::to_string(int(c.numbers[0])) +
                               " is on screen");
        }
        return true;
    case Kind::Type:
        InputPath::typeText(c.text);
        return true;
    case Kind::Key:
        // The key is always Return here, since parse accepts no other key name.
        InputPath::returnKey();
        return true;
    case Kind::Screenshot:
        noteStep("screenshot");
        if (!Renderer::writePNG(c.text)) {
            return fail(c, "cannot write " + c.text);
        }
        return true;
    case Kind::Dump:
        if (!ViewTreeDump::write(c.text)) {
            return fail(c, "cannot write " + c.text);
        }
        return true;
    case Kind::Contacts: {
        std::string error;
        if (!ContactsDump::write(c.text, &error)) {
            return fail(c, error);
        }
        return true;
    }
    case Kind::Inspect:
        if (!AdMonitor::shared()->write(c.text)) {
            return fail(c, "cannot write " + c.text);
        }
        return true;
    case Kind::Inspector:
        // Passes a literal rather than c.text; parse has already limited the text to show or hide.
        InputPath::inspector(c.text == "show" ? "show" : "hide");
        return true;
    case Kind::Quit:
        return true;
    }
    return true;
}

// A shared flag lets only the first of the ad callback and the timeout to run act. Both post to
// the run loop, so the runner resumes outside the monitor's and the timer's own calls.
void ScriptRunner::waitForAd(const Script::Command& command, size_t index) {
    // Real time: go on from a task of its own once the ad has been drawn (the drawing is under
    // way when the monitor calls), or fail when the time is up.
    auto monitor = AdMonitor::shared();
    std::weak_ptr<ScriptRunner> weak = shared_from_this();
    // Whichever comes first decides; the other finds the wait over.
    auto over = std::make_shared<bool>(false);
    auto goOn = [weak, index, over](bool drawn) {
        auto runner = weak.lock();
        if (!runner || runner->finished_ || *over) {
            return;
        }
        *over = true;
        // Whichever acts first clears the monitor's callback and drops the timer, so this wait
        // ends there.
        AdMonitor::shared()->onAdDrawn = nullptr;
        runner->waitTimer_.reset();
        if (drawn) {
            runner->runFrom(index + 1);
        } else {
            // The command is fetched again by index, since the callbacks capture only the index
            // and not the reference passed to waitForAd.
            const auto& c = runner->script_.commands()[index];
            runner->fail(c, noAdDrawn(c.numbers[0]));
            runner->finish(1);
        }
    };
    monitor->onAdDrawn = [goOn] { RunLoop::main().post([goOn] { goOn(true); }); };
    waitTimer_ = Timer::scheduled(command.numbers[0], false, [goOn](Timer& timer) {
        timer.invalidate();
        RunLoop::main().post([goOn] { goOn(false); });
    });
}

// Always answers false, so execute can return the result of fail directly.
bool ScriptRunner::fail(const Script::Command& command, const std::string& what) {
    std::fprintf(stderr, "zindle: script line %d: %s\n", command.line, what.c_str());
    return false;
}

void ScriptRunner::finish(int status) {
    // Only the first call counts; a later finish changes neither the status nor the callbacks.
    if (finished_) {
        return;
    }
    finished_ = true;
    status_ = status;
    waitTimer_.reset();
    if (onFinished) {
        onFinished(status);
    }
}

} // namespace zindle
