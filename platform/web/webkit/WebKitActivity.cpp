#include "platform/web/webkit/WebKitActivity.h"

#include "platform/web/WebEngineHost.h"
#include "platform/web/webkit/GObjectRef.h"

#include <webkit2/webkit2.h>

namespace zindle {

namespace {

// Real time a round trip through the page may take before it counts as answered.
constexpr unsigned kRoundTripLimitMs = 3000;
// One turn of the page's event loop.
constexpr const char* kRoundTripScript =
    "return new Promise(function (done) { setTimeout(done, 0); });";
// The turn after the page has seen a mouse button go up.
constexpr const char* kAfterClickScript =
    "return new Promise(function (done) { window.addEventListener('mouseup', function () {"
    " setTimeout(done, 0); }, {capture: true, once: true}); });";

// What a round trip's reply carries: the activity, weakly, and the round trip's number.
struct RoundTrip {
    std::weak_ptr<WebKitActivity> activity;
    uint64_t id;
};

} // namespace

void WebKitActivity::hold(bool fresh) {
    hold(fresh, kRoundTripScript);
}

void WebKitActivity::holdForClick() {
    hold(true, kAfterClickScript);
}

void WebKitActivity::hold(bool fresh, const char* script) {
    if (!holding_) {
        busy_ = host_.beginActivity();
        holding_ = true;
    }
    ++serial_;
    startRoundTrip(fresh, script);
}

void WebKitActivity::waitForSnapshotAfter(uint64_t serial) {
    wantsSnapshot_ = true;
    snapshotAfter_ = serial;
}

void WebKitActivity::snapshotArrived(uint64_t serial) {
    if (wantsSnapshot_ && serial > snapshotAfter_) {
        wantsSnapshot_ = false;
    }
    maybeRelease();
}

void WebKitActivity::startRoundTrip(bool fresh, const char* script) {
    if ((roundTripInFlight_ && !fresh) || !web_) {
        return;
    }
    roundTripInFlight_ = true;
    serialAtRoundTrip_ = serial_;
    const uint64_t id = ++roundTripId_;
    roundTripLimit_.start(kRoundTripLimitMs, [this, id] { roundTripDone(id); });
    webkit_web_view_call_async_javascript_function(
        web_, script, -1, nullptr, "zindle", nullptr, cancellable_,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<RoundTrip> reply(static_cast<RoundTrip*>(data));
            GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, nullptr));
            if (auto self = reply->activity.lock()) {
                self->roundTripDone(reply->id);
            }
        },
        new RoundTrip{weak_from_this(), id});
}

void WebKitActivity::roundTripDone(uint64_t id) {
    if (!web_ || !roundTripInFlight_ || id != roundTripId_) {
        return;
    }
    roundTripInFlight_ = false;
    roundTripLimit_.cancel();
    if (serialAtRoundTrip_ != serial_) {
        // Something happened meanwhile (a navigation allowed): ask again, so that its start
        // has had time to reach us.
        startRoundTrip(false, kRoundTripScript);
        return;
    }
    maybeRelease();
}

void WebKitActivity::maybeRelease() {
    if (!holding_ || roundTripInFlight_ || !web_ || webkit_web_view_is_loading(web_) ||
        wantsSnapshot_) {
        return;
    }
    busy_.reset();
    holding_ = false;
}

void WebKitActivity::processEnded() {
    roundTripInFlight_ = false;
    roundTripLimit_.cancel();
    wantsSnapshot_ = false;
    busy_.reset();
    holding_ = false;
}

void WebKitActivity::detach() {
    processEnded();
    web_ = nullptr;
}

} // namespace zindle
