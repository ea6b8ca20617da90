#pragma once
// WebKitSnapshots: pictures of an engine view, taken whenever the page may have changed
// (marked dirty: damage, a commit, input, a script) but at most ten times a second of real
// time and one at a time, so a page that keeps changing costs at most that. Each picture is
// numbered; `arrived` gets it (none when the engine could not take it) with its number.
// Replies hold the snapshots weakly: one that comes after they are gone does nothing.
//
//   auto snapshots = std::make_shared<WebKitSnapshots>(web, cancellable,
//       [](cairo_surface_t* surface, uint64_t serial) { ... });
//   snapshots->markDirty();

#include "platform/web/webkit/GLibTimeout.h"

#include <cstdint>
#include <functional>
#include <memory>

typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _cairo_surface cairo_surface_t;

namespace zindle {

class WebKitSnapshots : public std::enable_shared_from_this<WebKitSnapshots> {
public:
    using Arrival = std::function<void(cairo_surface_t* surface, uint64_t serial)>;

    WebKitSnapshots(WebKitWebView* web, GCancellable* cancellable, Arrival arrived)
        : web_(web), cancellable_(cancellable), deliver_(std::move(arrived)) {}
    WebKitSnapshots(const WebKitSnapshots&) = delete;
    WebKitSnapshots& operator=(const WebKitSnapshots&) = delete;

    // The page may have changed: a picture is taken as soon as the limits allow.
    void markDirty();
    // The number the last picture asked for carries, and that of the last one in.
    uint64_t requested() const { return requested_; }
    uint64_t arrived() const { return arrived_; }
    // The page's process ended: the picture under way will not come.
    void processEnded() { inFlight_ = false; }
    // The page goes: nothing more is taken or delivered.
    void detach();

private:
    void schedule();
    void take();

    WebKitWebView* web_;
    GCancellable* cancellable_;
    Arrival deliver_;
    bool dirty_ = false;
    bool inFlight_ = false;
    int64_t lastUs_ = 0;
    GLibTimeout wait_;
    uint64_t requested_ = 0;
    uint64_t arrived_ = 0;
};

} // namespace zindle
