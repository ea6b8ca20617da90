#pragma once
// GLibRunLoopSource: runs GLib's default main context (where the web engine and GTK do their
// work) from the program's main run loop, so the process keeps one loop and one thread.
// Every turn of the run loop it dispatches what GLib has ready (prepare, query, check,
// dispatch without blocking), then asks GLib which descriptors and time-out it waits for
// next: those descriptors are watched by the run loop and the time-out bounds its wait.
// Nested turns (a caller waiting for a script result inside an engine callback) are allowed.
//
//   GLibRunLoopSource::attach(host);   // again after the run loop was reset

#include "platform/web/WebEngineHost.h"

#include <memory>
#include <utility>
#include <vector>

namespace zindle {

class GLibRunLoopSource {
public:
    // Registers the source with the host's main run loop unless it still is registered (a
    // reset of the loop ends it). Main thread only; the main thread becomes the owner of
    // GLib's default context.
    static void attach(WebEngineHost& host);
    // Runs one non-blocking GLib turn now; answers whether anything was dispatched.
    static bool dispatchPending();

private:
    GLibRunLoopSource() = default;
    static GLibRunLoopSource& shared();
    double turn();
    void watch(const std::vector<std::pair<int, short>>& descriptors);

    WebEngineHost* host_ = nullptr;
    std::unique_ptr<WebEngineHost::Registration> source_;
    std::vector<std::unique_ptr<WebEngineHost::Registration>> watches_;
    std::vector<std::pair<int, short>> watched_;
    bool owned_ = false;
};

} // namespace zindle
