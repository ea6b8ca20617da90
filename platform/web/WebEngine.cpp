/*
 * Loads the web engine module with dlopen on first need and gives it RunLoopHost, through which it
 * reaches the main run loop and the X display. A process-wide EngineState records that loading and
 * starting were each tried once, what came of them and why they failed, so a failure sticks for
 * the rest of the process. isInstalled loads only; isAvailable loads and then starts, and on later
 * calls re-attaches; createPage and prewarm go through isAvailable. unavailableReason, isLoaded,
 * isWarm, viewsMade and hasSpareView only read the state, so they never trigger a load.
 */
#include "platform/web/WebEngine.h"

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebEngineModule.h"
#include "platform/web/XvfbDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace zindle {

namespace {

// A run-loop registration lent to the module.
class HostRegistration : public WebEngineHost::Registration {
public:
    // Owns the run loop's registration, so the module ends the registration by destroying this
    // wrapper.
    explicit HostRegistration(RunLoopRegistration registration)
        : registration_(std::move(registration)) {}
    bool isActive() const override { return registration_.isActive(); }

private:
    RunLoopRegistration registration_;
};

// The program's side of the module's host table: the main run loop and the X display.
class RunLoopHost : public WebEngineHost {
public:
    std::unique_ptr<Registration> addPollSource(std::function<double()> source) override {
        return std::make_unique<HostRegistration>(RunLoop::main().addPollSource(std::move(source)));
    }
    // The callback does nothing: readiness only wakes the loop, and the polled source handles the
    // descriptor on its next turn.
    std::unique_ptr<Registration> watchFd(int fd, short events) override {
        return std::make_unique<HostRegistration>(
            RunLoop::main().watchFd(fd, events, [](short) {}));
    }
    // Wrapping the token in a shared_ptr ensures that the pointer returned is never empty, as the
    // host contract promises.
    std::shared_ptr<void> beginActivity() override {
        return std::make_shared<ActivityToken>(RunLoop::main().beginActivity());
    }
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds) override {
        return RunLoop::main().runUntil(done, realTimeoutSeconds);
    }
    bool ensureDisplay(std::string& reason) override {
        if (XvfbDisplay::ensure()) {
            return true;
        }
        reason = XvfbDisplay::failureReason();
        return false;
    }
};

// loadTried and startTried make each attempt happen once; reason keeps the message from whichever
// attempt failed. The host lives here so that the pointer handed to the module stays valid.
struct EngineState {
    bool loadTried = false;
    bool startTried = false;
    bool available = false;
    bool prewarmEnabled = true;
    std::string reason;
    RunLoopHost host;
    WebEngineModule* module = nullptr;
};

EngineState& engineState() {
    // Never destroyed: views that live until exit keep using the engine.
    static EngineState* const instance = new EngineState;
    return *instance;
}

// Yields an empty string when /proc/self/exe cannot be read, and moduleCandidates then skips the
// places relative to the program.
std::string programFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

// Maps the module (never unmapped: its code runs until the program ends).
void load(EngineState& s) {
    std::vector<std::string> candidates;
    // A non-empty override replaces the search entirely rather than being tried first.
    if (const char* path = std::getenv("ZINDLE_WEB_MODULE"); path && *path) {
        candidates.emplace_back(path);
    } else {
        candidates = WebEngine::moduleCandidates(programFolder());
    }
    std::string errors;
    for (const auto& path : candidates) {
        // Unreadable candidates are skipped without a note, so a search that only finds unreadable
        // files reports "(not found)".
        if (access(path.c_str(), R_OK) != 0) {
            continue;
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            errors += std::string(errors.empty() ? "" : "; ") + (why ? why : path);
            continue;
        }
        auto entry = reinterpret_cast<WebEngineModuleEntry>(dlsym(handle, kWebEngineModuleEntry));
        // A module that lacks the entry symbol, or returns none for this interface version, counts
        // as a failure, and the search goes on to the next candidate.
        s.module = entry ? entry(&s.host, WebEngineModule::kInterfaceVersion) : nullptr;
        if (s.module) {
            return;
        }
        errors += std::string(errors.empty() ? "" : "; ") + path + " is no engine module";
    }
    s.reason = "the web engine module cannot be loaded" +
               (errors.empty() ? std::string(" (not found)") : ": " + errors);
}

// Tries loading only on the first call; later calls return the same outcome.
EngineState& loaded() {
    EngineState& s = engineState();
    if (!s.loadTried) {
        s.loadTried = true;
        load(s);
    }
    return s;
}

} // namespace

std::vector<std::string> WebEngine::moduleCandidates(const std::string& programFolder) {
    std::vector<std::string> out;
    // Paths are normalised before the duplicate check, so "bin/../lib" and "lib" count as one
    // entry; for "/opt/app/bin" the first two entries are "/opt/app/bin/zindle-webkit.so" and
    // "/opt/app/lib/zindle/zindle-webkit.so".
    auto add = [&out](const std::filesystem::path& path) {
        const std::string text = path.lexically_normal().string();
        if (std::find(out.begin(), out.end(), text) == out.end()) {
            out.push_back(text);
        }
    };
    if (!programFolder.empty()) {
        const std::filesystem::path folder(programFolder);
        add(folder / kModuleFileName);
        add(folder.parent_path() / "lib" / "zindle" / kModuleFileName);
#ifdef ZINDLE_WEB_MODULE_FROM_PROGRAM
        add(folder / ZINDLE_WEB_MODULE_FROM_PROGRAM / kModuleFileName);
#endif
    }
    // A program linked to the shared web library: the module sits in that library's folder.
    Dl_info info{};
    // dladdr on a function of this file names the object that holds this code; only an absolute
    // path is used.
    if (dladdr(reinterpret_cast<void*>(&WebEngine::isInstalled), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] == '/') {
        const auto library = std::filesystem::path(info.dli_fname).parent_path();
        // When that object lies in the program's own folder, the module would be looked for in its
        // zindle subfolder, which is skipped here.
        if (library.string() != programFolder) {
            add(library / "zindle" / kModuleFileName);
        }
    }
    return out;
}

bool WebEngine::isInstalled() {
    return loaded().module != nullptr;
}

bool WebEngine::isLoaded() {
    return engineState().module != nullptr;
}

bool WebEngine::isAvailable() {
    EngineState& s = loaded();
    if (!s.module) {
        return false;
    }
    // A failed start is not retried; its reason stays in reason.
    if (!s.startTried) {
        s.startTried = true;
        s.available = s.module->start(s.reason);
    } else if (s.available) {
        // Registers the engine's source again if RunLoop::reset() ended it.
        s.module->attach();
    }
    return s.available;
}

std::string WebEngine::unavailableReason() {
    return engineState().reason;
}

std::shared_ptr<WebPage> WebEngine::createPage(std::weak_ptr<WebPageClient> client, int width,
                                               int height) {
    if (!isAvailable()) {
        return nullptr;
    }
    return engineState().module->createPage(std::move(client), width, height);
}

void WebEngine::setPrewarmEnabled(bool enabled) {
    engineState().prewarmEnabled = enabled;
}

void WebEngine::prewarm() {
    if (engineState().prewarmEnabled && isAvailable()) {
        engineState().module->prewarm();
    }
}

// available is true only after the module has started, so the module is not null when it is
// dereferenced.
bool WebEngine::isWarm() {
    EngineState& s = engineState();
    return s.available && s.module->isWarm();
}

int WebEngine::viewsMade() {
    EngineState& s = engineState();
    return s.available ? s.module->viewsMade() : 0;
}

bool WebEngine::hasSpareView() {
    EngineState& s = engineState();
    return s.available && s.module->hasSpareView();
}

} // namespace zindle
