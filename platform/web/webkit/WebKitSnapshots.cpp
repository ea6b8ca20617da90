#include "platform/web/webkit/WebKitSnapshots.h"

#include <webkit2/webkit2.h>

namespace zindle {

namespace {

// Snapshots are taken at most this often (real time) while the page keeps changing.
constexpr gint64 kSnapshotIntervalUs = 100 * 1000;

// What a snapshot's reply carries: the snapshots, weakly, and the picture's number.
struct Picture {
    std::weak_ptr<WebKitSnapshots> snapshots;
    uint64_t serial;
};

} // namespace

void WebKitSnapshots::markDirty() {
    dirty_ = true;
    schedule();
}

void WebKitSnapshots::detach() {
    web_ = nullptr;
    wait_.cancel();
    deliver_ = nullptr;
}

void WebKitSnapshots::schedule() {
    if (!web_ || inFlight_ || wait_.isActive() || !dirty_) {
        return;
    }
    const gint64 elapsed = g_get_monotonic_time() - lastUs_;
    if (elapsed >= kSnapshotIntervalUs) {
        take();
        return;
    }
    const auto waitMs = static_cast<unsigned>((kSnapshotIntervalUs - elapsed) / 1000 + 1);
    wait_.start(waitMs, [this] { schedule(); });
}

void WebKitSnapshots::take() {
    dirty_ = false;
    inFlight_ = true;
    lastUs_ = g_get_monotonic_time();
    webkit_web_view_get_snapshot(
        web_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Picture> reply(static_cast<Picture*>(data));
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
            auto self = reply->snapshots.lock();
            if (self && self->web_) {
                self->inFlight_ = false;
                self->arrived_ = reply->serial;
                if (self->deliver_) {
                    // The receiver may take the page down: keep what this call uses.
                    auto deliver = self->deliver_;
                    deliver(surface, reply->serial);
                }
            }
            if (surface) {
                cairo_surface_destroy(surface);
            }
            if (self) {
                self->schedule();
            }
        },
        new Picture{weak_from_this(), ++requested_});
}

} // namespace zindle
