#pragma once
// GLibRunLoopSource: runs GLib's default main context (where the web engine and GTK do their
// work) from the program's main run loop, so the process keeps one loop and one thread.
// Every turn of the run loop it dispatches what GLib has ready (prepare, query, check,
// dispatch without blocking), then asks GLib which descriptors and time-out it waits for
// next: those descriptors are watched by the run loop and the time-out bounds its wait.
// Nested turns (a caller waiting for a script result inside an engine callback) are allowed.
//
//   GLibRunLoopSource::attach(host);   // again after the run loop was reset

#include <utility>
#include <vector>

namespace zindle {

class WebEngineHost;

class GLibRunLoopSource {
public:
    // Registers (or re-registers) the source with the host's main run loop. Main thread
    // only; the main thread becomes the owner of GLib's default context.
    static void attach(WebEngineHost& host);
    // Runs one non-blocking GLib turn now; answers whether anything was dispatched.
    static bool dispatchPending();

private:
    GLibRunLoopSource() = default;
    static GLibRunLoopSource& shared();
    double turn();
    void watch(const std::vector<std::pair<int, short>>& descriptors);

    WebEngineHost* host_ = nullptr;
    int sourceId_ = 0;
    std::vector<int> watchIds_;
    std::vector<std::pair<int, short>> watched_;
    bool owned_ = false;
};

} // namespace zindle
