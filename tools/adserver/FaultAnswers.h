#pragma once
// FaultAnswers: answers a request wrongly on purpose, in one of the FaultModes. It works on the
// answer that routing has already made, so the faults that send "half the body" send half of
// what the path really serves (or the fault's own body). Faults on the wire (drip, stall, reset,
// ...) write to the connection's socket themselves and leave it unusable, so whatever the
// HTTP machinery writes after them is lost; they log their own line. The others replace the
// answer (status, empty, bomb, ...) and are logged by the server as usual.
//
// A connection held open on purpose (drip, stall, huge) is let go when the client goes, after
// kLongestHold seconds, or at stop(), so stuck connections never keep the server from ending.
//
//   FaultAnswers faults(log);
//   faults.apply({.mode = FaultMode::Drip}, request, response);   // in a post-routing handler

#include "tools/adserver/FaultMode.h"
#include "tools/adserver/RequestLog.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>

namespace zindle::adserver {

class FaultAnswers {
public:
    static constexpr double kLongestHold = 300;
    // The answer header that marks a fault answer: its value is the mode, and a fault on the
    // wire also carries kLoggedValue (it has logged itself).
    static constexpr const char* kHeader = "X-AdNet-Fault";
    static constexpr const char* kLoggedValue = "logged";

    explicit FaultAnswers(RequestLog& log) : log_(log) {}
    FaultAnswers(const FaultAnswers&) = delete;
    FaultAnswers& operator=(const FaultAnswers&) = delete;

    void apply(const Fault& fault, const httplib::Request& request, httplib::Response& response);
    // Lets go of every held connection; faults that come later hold nothing.
    void stop();

private:
    // Waits the seconds, or less when stopping; false once stopping.
    bool pause(double seconds);
    void onTheWire(const Fault& fault, const httplib::Request& request, httplib::Response& response,
                   int sock);
    void log(const httplib::Request& request, int status, size_t bytes, FaultMode mode);

    RequestLog& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

} // namespace zindle::adserver
