// zindle: runs the Zindle app in a desktop window, or headless from a script.
// The program's log lines go to standard output, one per line; nothing else does
// (mistakes and failures go to standard error).

#include "app/main.h"
#include "adclient/core/AdNetAdObserver.h"
#include "adclient/core/AdNetConfiguration.h"
#include "app/Classes/ZindleAppDelegate.h"
#include "platform/device/Device.h"
#include "platform/device/FixedLocationProvider.h"
#include "platform/device/LocationManager.h"
#include "platform/device/UserLocale.h"
#include "platform/foundation/BuildInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "sim/AdMonitor.h"
#include "sim/AdMonitorPanel.h"
#include "sim/ContactsDump.h"
#include "sim/HeadlessDisplay.h"
#include "sim/OpenURLNotice.h"
#include "sim/Options.h"
#include "sim/SDLWindow.h"
#include "sim/ScreenTitle.h"
#include "sim/Script.h"
#include "sim/ScriptRunner.h"
#include "sim/SessionReplayer.h"
#include "sim/SessionSetup.h"
#include "sim/ViewTreeDump.h"
#include "sim/WebProxy.h"

#if ZINDLE_HAS_WEB_VIEW
#include "platform/web/WebEngine.h"
#endif

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace zindle;

namespace {

// The app lives until the process ends; before the process's static objects go away (the
// run loop among them) the windows, views and their timers are let go in order.
void tearDown() {
    OpenURLNotice::reset();
    AdMonitorPanel::shared()->close();
    AdNetAdObserver::attach(nullptr);
    Application::shared()->reset();
    RunLoop::main().reset();
}

// The run's last moment, when it is being recorded: its status and the screen as it is.
void finishRecording(int status) {
    if (auto recorder = SessionRecorder::current()) {
        recorder->finish(status, ViewTreeDump::describeScreen());
    }
}

// Headless runs on virtual time set the clock before anything reads it (a recording notes
// its start).
void useVirtualTime(double start) {
    Clock::useVirtual(start);
#if ZINDLE_HAS_WEB_VIEW
    // The virtual clock waits for page loads: a warm web process would buy nothing.
    WebEngine::setPrewarmEnabled(false);
#endif
}

int runHeadless(const Options& options, const Script& script,
                const std::shared_ptr<RandomSource>& random) {
    // Drawn offscreen as the window would be, from the first turn on: the script starts
    // after the first frame, as it does in the window.
    HeadlessDisplay display;
    display.start();
    auto runner = std::make_shared<ScriptRunner>(script, options.virtualTime);
    runner->onFinished = [](int status) {
        finishRecording(status);
        RunLoop::main().quit();
    };
    RunLoop::main().post([&runner] { runner->start(); });
    Application::shared()->launch(loadMainLayout(random, !options.noAds));
    display.update();
    RunLoop::main().run();
    display.stop();
    return runner->status();
}

int runWindow(const Options& options, const Script* script,
              const std::shared_ptr<RandomSource>& random) {
    SDLWindow window;
    std::string error;
    if (!window.open(error)) {
        std::fprintf(stderr, "zindle: cannot open a window (%s); try --headless --script FILE\n",
                     error.c_str());
        return 1;
    }
    auto delegate = loadMainLayout(random, !options.noAds);
    window.setTitleSource([delegate] { return ScreenTitle::describe(delegate); });
    int status = 0;
    std::shared_ptr<ScriptRunner> runner;
    if (script) {
        runner = std::make_shared<ScriptRunner>(*script, false);
        runner->onStep = [&window] { window.redraw(); };
        runner->onFinished = [&status, &runner](int s) {
            status = s;
            // A failed script or `quit` closes the window; a finished one leaves it open.
            if (s != 0 || runner->quitRequested()) {
                RunLoop::main().quit();
            }
        };
        // Starts once the app has launched, on the first turn of the loop.
        RunLoop::main().post([&runner] { runner->start(); });
    }
    Application::shared()->launch(delegate);
    window.redraw();
    RunLoop::main().run();
    finishRecording(status);
    return status;
}

} // namespace

static bool configureDevice(const Options& options);

// The web engine's loads go through a loopback proxy of ours while a session is recorded or
// replayed, so they pass the transport seam like the app's own requests.
static std::shared_ptr<WebProxy> startWebProxy() {
    std::string error;
    auto proxy = WebProxy::start(&error);
    if (!proxy) {
        std::fprintf(stderr, "zindle: no proxy for the web engine (%s)\n", error.c_str());
        return nullptr;
    }
    ::setenv("ZINDLE_WEB_PROXY", proxy->url().c_str(), 1);
    return proxy;
}

// `zindle --replay FILE`: the recorded run played back offline on the virtual clock, headless,
// then the verdict.
static int runReplay(const Options& command) {
    std::string error;
    auto replay = SessionSetup::prepareReplay(command.replayPath, &error);
    if (!replay) {
        std::fprintf(stderr, "zindle: cannot replay %s: %s\n", command.replayPath.c_str(),
                     error.c_str());
        return 2;
    }
    if (command.settleLimit) {
        replay->options.settleLimit = command.settleLimit;
    }
    auto replayer = std::make_shared<SessionReplayer>(std::move(replay->session));
    replayer->onLine = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    Log::setSink([replayer](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        replayer->noteLog(line);
    });
    FileManager::setDataDirectory(replay->dataFolder);
    useVirtualTime(replay->clockStart);
    if (!configureDevice(replay->options)) {
        SessionSetup::removeDataFolder(*replay);
        return 2;
    }
    Application::shared()->setOpenURLHandler(OpenURLNotice::handler());
    AdNetAdObserver::attach(AdMonitor::shared());
    // Every answer comes from the file: nothing leaves for the network, the web engine's
    // loads included (through the proxy).
    replayer->prepare();
    auto webProxy = startWebProxy();
    AdMonitorPanel::shared()->setSessionNote("\u25B6 Replaying " + command.replayPath + " offline");
    auto random =
        replay->options.seed ? RandomSource::seeded(*replay->options.seed) : RandomSource::system();
    // Drawn offscreen at the moments a headless run draws, in the window too: the window only
    // shows it, and lets real time pass so that a person can follow.
    HeadlessDisplay display;
    if (!replayer->drawsRecordedFrames()) {
        display.start();
    }
    SDLWindow window;
    if (command.window) {
        if (!window.open(error)) {
            std::fprintf(stderr, "zindle: cannot open a window (%s)\n", error.c_str());
            SessionSetup::removeDataFolder(*replay);
            return 2;
        }
        window.setInputEnabled(false);
        replayer->onPace = [](double seconds) {
            constexpr double kLongestPause = 2;
            RunLoop::main().runUntil([] { return false; }, std::min(seconds, kLongestPause));
        };
    }
    replayer->onFinished = [](int) { RunLoop::main().quit(); };
    RunLoop::main().post([replayer] { replayer->start(); });
    Application::shared()->launch(loadMainLayout(random, !replay->options.noAds));
    if (!replayer->drawsRecordedFrames()) {
        display.update();
    }
    RunLoop::main().run();
    display.stop();
    tearDown();
    SessionSetup::removeDataFolder(*replay);
    return replayer->status();
}

// The device facts the ad client reads: the user's language, the reported position and the
// ad network to ask. Answers false (after a message) for a value that cannot be used.
static bool configureDevice(const Options& options) {
    UserLocale::installDefaults(options.language.empty() ? std::nullopt
                                                         : std::optional(options.language));
    Device::currentDevice()->setSystemVersion(options.systemVersion);
    if (options.settleLimit) {
        RunLoop::main().setSettleLimit(*options.settleLimit);
    }
    if (options.transferDeadline) {
        URLConnection::setDefaultDeadline(*options.transferDeadline);
    }
    if (!options.location.empty()) {
        auto fix = LocationManager::parseFixedPosition(options.location);
        if (!fix) {
            std::fprintf(stderr, "zindle: --location wants LAT,LON[,ACCURACY], not %s\n",
                         options.location.c_str());
            return false;
        }
        LocationManager::setDefaultProvider(std::make_shared<FixedLocationProvider>(
            fix->latitude, fix->longitude, fix->horizontalAccuracy));
    }
    if (!options.adServer.empty()) {
        auto url = URL::parse(options.adServer);
        if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) {
            std::fprintf(stderr, "zindle: --ad-server wants an http URL, not %s\n",
                         options.adServer.c_str());
            return false;
        }
        AdNetConfiguration::setAdServer(options.adServer);
    }
    return true;
}

int main(int argc, char** argv) {
    const auto parsed = Options::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "zindle: %s\n%s", parsed.error.c_str(), Options::usage());
        return 2;
    }
    Options options = parsed.options;
    if (options.help) {
        std::fputs(Options::usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts(BuildInfo::versionLine("zindle").c_str());
        return 0;
    }
    if (!options.replayPath.empty()) {
        return runReplay(options);
    }

    Script script;
    if (!options.scriptPath.empty()) {
        std::string error;
        if (!script.load(options.scriptPath, error)) {
            std::fprintf(stderr, "zindle: %s: %s\n", options.scriptPath.c_str(), error.c_str());
            return 2;
        }
    }

    Log::setSink([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (auto recorder = SessionRecorder::current()) {
            recorder->noteLog(line);
        }
    });

    if (!options.dataDir.empty()) {
        if (!FileManager::createDirectory(options.dataDir)) {
            std::fprintf(stderr, "zindle: cannot use %s as the data folder\n",
                         options.dataDir.c_str());
            return 2;
        }
        FileManager::setDataDirectory(options.dataDir);
    }
    if (options.printContacts) {
        std::string error;
        const auto text = ContactsDump::json(&error);
        if (!text) {
            std::fprintf(stderr, "zindle: cannot read the address book: %s\n", error.c_str());
            return 1;
        }
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    if (options.headless && options.virtualTime) {
        useVirtualTime(Clock::now());
    }
    std::shared_ptr<SessionRecorder> recorder;
    std::shared_ptr<WebProxy> webProxy;
    if (!options.recordPath.empty()) {
        std::string error;
        recorder = SessionSetup::startRecording(options, &error);
        if (!recorder) {
            std::fprintf(stderr, "zindle: cannot record into %s: %s\n", options.recordPath.c_str(),
                         error.c_str());
            return 2;
        }
        webProxy = startWebProxy();
        AdMonitorPanel::shared()->setSessionNote("\u25CF Recording this session into " +
                                                 options.recordPath +
                                                 (options.recordRaw ? " (raw)" : " (redacted)"));
    }
    if (!configureDevice(options)) {
        return 2;
    }
    // URLs the app hands to the system show a notice (a call, the calling screen) and leave
    // the simulator as one log line.
    Application::shared()->setOpenURLHandler(OpenURLNotice::handler());
    // The inspector records every ad of the run (key I, `inspect`, `inspector show`).
    AdNetAdObserver::attach(AdMonitor::shared());

    auto random = options.seed ? RandomSource::seeded(*options.seed) : RandomSource::system();
    const int status =
        options.headless
            ? runHeadless(options, script, random)
            : runWindow(options, options.scriptPath.empty() ? nullptr : &script, random);
    tearDown();
    return status;
}
