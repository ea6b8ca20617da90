#include "platform/web/webkit/GLibRunLoopSource.h"

#include "platform/web/WebEngineHost.h"

#include <glib.h>

namespace zindle {

GLibRunLoopSource& GLibRunLoopSource::shared() {
    // Never destroyed: the run loop may still call it while static objects go away at exit.
    static GLibRunLoopSource* const instance = new GLibRunLoopSource;
    return *instance;
}

void GLibRunLoopSource::attach(WebEngineHost& host) {
    GLibRunLoopSource& self = shared();
    self.host_ = &host;
    if (!self.owned_) {
        // Owned for good by this (the main) thread; GLib's own iteration re-acquires it.
        self.owned_ = g_main_context_acquire(g_main_context_default());
    }
    if (self.source_ && self.source_->isActive()) {
        return;
    }
    self.watches_.clear();
    self.watched_.clear();
    self.source_ = host.addPollSource([&self] { return self.turn(); });
}

bool GLibRunLoopSource::dispatchPending() {
    bool any = false;
    // A bounded number of passes: a source that is always ready cannot hold the loop.
    for (int i = 0; i < 8 && g_main_context_iteration(g_main_context_default(), FALSE); ++i) {
        any = true;
    }
    return any;
}

double GLibRunLoopSource::turn() {
    GMainContext* context = g_main_context_default();
    dispatchPending();

    // What GLib waits for next: its descriptors go into the run loop's poll.
    gint priority = 0;
    gint timeoutMs = -1;
    const bool ready = g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(16);
    gint count = g_main_context_query(context, priority, &timeoutMs, fds.data(),
                                      static_cast<gint>(fds.size()));
    if (count > static_cast<gint>(fds.size())) {
        fds.resize(static_cast<size_t>(count));
        count = g_main_context_query(context, priority, &timeoutMs, fds.data(), count);
    }
    std::vector<std::pair<int, short>> descriptors;
    for (gint i = 0; i < count && i < static_cast<gint>(fds.size()); ++i) {
        descriptors.emplace_back(fds[i].fd, static_cast<short>(fds[i].events));
    }
    watch(descriptors);
    if (ready) {
        return 0;
    }
    return timeoutMs < 0 ? -1 : timeoutMs / 1000.0;
}

void GLibRunLoopSource::watch(const std::vector<std::pair<int, short>>& descriptors) {
    if (descriptors == watched_) {
        return;
    }
    watches_.clear();
    // The watches only wake the loop: the next turn dispatches.
    for (const auto& [fd, events] : descriptors) {
        watches_.push_back(host_->watchFd(fd, events));
    }
    watched_ = descriptors;
}

} // namespace zindle
