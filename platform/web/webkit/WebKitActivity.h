#pragma once
// WebKitActivity: the run loop's activity token for one engine view, so that the virtual
// clock waits for the page's real work. The token is taken when something starts (a load, a
// navigation allowed, a script run, input) and let go once the engine has answered a round
// trip through the page while no load runs, and, when asked, once a fresh picture of the page
// is in. A round trip is a script in a world of our own that answers after one turn of the
// page's event loop, so navigations the page has already scheduled reach the policy question
// first; one that takes longer than 3 s counts as answered (a page torn down under it may
// never answer). Replies hold the activity weakly: one that comes after it is gone does
// nothing.
//
//   auto activity = std::make_shared<WebKitActivity>(host, web, cancellable);
//   activity->hold();                 // a load was asked for
//   activity->waitForSnapshotAfter(snapshots->requested());
//   activity->snapshotArrived(serial);
//   activity->maybeRelease();         // a load ended

#include "platform/web/webkit/GLibTimeout.h"

#include <cstdint>
#include <memory>

typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;

namespace zindle {

class WebEngineHost;

class WebKitActivity : public std::enable_shared_from_this<WebKitActivity> {
public:
    WebKitActivity(WebEngineHost& host, WebKitWebView* web, GCancellable* cancellable)
        : host_(host), web_(web), cancellable_(cancellable) {}
    WebKitActivity(const WebKitActivity&) = delete;
    WebKitActivity& operator=(const WebKitActivity&) = delete;

    // Takes the token (if not held) and starts a round trip, unless one is under way;
    // `fresh` starts a new one all the same (load events: the page that would answer the
    // one in flight may be gone).
    void hold(bool fresh = false);
    // The same for a click: the round trip goes first and answers only once the page has
    // seen the button go up, so that what the tap starts holds the token before it goes.
    void holdForClick();
    // Keeps the token until a snapshot numbered above `serial` has arrived.
    void waitForSnapshotAfter(uint64_t serial);
    void snapshotArrived(uint64_t serial);
    // Lets the token go if nothing holds it any more (no round trip, load or wanted picture).
    void maybeRelease();
    // The page's process ended: nothing it owed will come, nothing is held.
    void processEnded();
    // The page goes: nothing is held and nothing more is done.
    void detach();

private:
    void hold(bool fresh, const char* script);
    void startRoundTrip(bool fresh, const char* script);
    void roundTripDone(uint64_t id);

    WebEngineHost& host_;
    WebKitWebView* web_;
    GCancellable* cancellable_;
    std::shared_ptr<void> busy_; // a token holds no object: test `holding_`, not the pointer
    bool holding_ = false;
    uint64_t serial_ = 0; // counts what happened, so that a round trip knows if it is stale
    bool roundTripInFlight_ = false;
    uint64_t roundTripId_ = 0;
    uint64_t serialAtRoundTrip_ = 0;
    GLibTimeout roundTripLimit_;
    bool wantsSnapshot_ = false;
    uint64_t snapshotAfter_ = 0;
};

} // namespace zindle
