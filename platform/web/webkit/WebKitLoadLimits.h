#pragma once
// WebKitLoadLimits: the two time limits of a page's load, in real time. The idle time-out
// starts afresh at every sign of progress (a redirect, a commit, more bytes), so a page that
// keeps coming never runs into it; the deadline bounds the whole load and nothing moves it,
// so a page that drips a byte now and then ends all the same. When either runs out the
// page's `expired` action stops the load, and the failure that follows is a time-out.
//
//   WebKitLoadLimits limits([this] { webkit_web_view_stop_loading(web); });
//   limits.setIdleSeconds(60);
//   limits.started();            // a load started
//   limits.progressed();         // bytes came
//   limits.ended();              // it finished or failed
//   bool timedOut = limits.takeTimedOut();

#include "platform/web/webkit/GLibTimeout.h"

#include <functional>

namespace zindle {

class WebKitLoadLimits {
public:
    explicit WebKitLoadLimits(std::function<void()> expired) : expired_(std::move(expired)) {}

    // The idle time-out of the loads from now on (the request's own time-out).
    void setIdleSeconds(double seconds) { idleSeconds_ = seconds; }
    // The deadline of every load from now on.
    void setDeadlineSeconds(double seconds) { deadlineSeconds_ = seconds; }

    // A load started: both limits run, and it has not timed out.
    void started();
    // A step of the load (a redirect, the commit): the idle time-out starts afresh.
    void restartIdle();
    // Progress while the load runs: the idle time-out starts afresh.
    void progressed();
    // The load ended: neither limit runs.
    void ended();
    // Whether the load ran out of time; the answer is given once.
    bool takeTimedOut();

private:
    void expire();

    std::function<void()> expired_;
    double idleSeconds_ = 60;
    double deadlineSeconds_ = 30;
    GLibTimeout idle_;
    GLibTimeout deadline_;
    bool timedOut_ = false;
};

} // namespace zindle
