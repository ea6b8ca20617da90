#pragma once
// ReplayTransport: answers every HTTP hop of the process from a recorded session, so a replay
// sends nothing to the network. A request is matched by its method and URL, then by order
// among identical requests (the second GET of a URL gets the second recorded answer); never
// by anything fuzzier. Its answer arrives at the recorded times on the app's clock: the head,
// each body chunk as it came, then the end as it happened (finished, or failed with the
// recorded error: a reset, a time-out, a cut). Among answers due at once, the recorded order
// holds. A request the recording never made is an error line and fails as a connection
// failure; a request recorded without an answer (still in flight when the recording ended)
// never gets one.
//
//   auto transport = ReplayTransport::create(events); // the session's "send" and "http" events
//   transport->install();
//   ...
//   transport->problems();   // unmatched requests, bodies that differ
//   transport->unused();     // recorded requests the replay did not make

#include "platform/foundation/ActivityToken.h"
#include "platform/foundation/RunLoopRegistration.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLTransport.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

class ReplayTransport : public URLTransport, public std::enable_shared_from_this<ReplayTransport> {
public:
    static std::shared_ptr<ReplayTransport> create(const std::vector<Value>& events);
    ~ReplayTransport() override;
    ReplayTransport(const ReplayTransport&) = delete;
    ReplayTransport& operator=(const ReplayTransport&) = delete;

    // Becomes the process's transport and starts delivering from the run loop.
    void install();
    void uninstall();

    // Told of each problem as it happens (the line is also kept for problems()).
    std::function<void(const std::string& line)> onProblem;
    const std::vector<std::string>& problems() const { return problems_; }
    // Recorded requests the replay has not made, in recorded order.
    std::vector<std::string> unused() const;
    size_t answered() const { return answered_; }

    std::shared_ptr<Hop> send(uint64_t hopId, const URLRequest& request,
                              std::weak_ptr<Receiver> receiver) override;

    // "POST /click?ad=1": how a request is named in the lines above (path and query).
    static std::string describe(const std::string& method, const std::string& url);

private:
    struct Delivery {
        enum Kind { Head, Data, Finished, Failed } kind;
        double time = 0;
        uint64_t seq = 0;
        size_t offset = 0, length = 0;
    };
    struct Recorded {
        std::string method, url;
        uint64_t seq = 0; // order of the recorded request
        Value entry;      // none: no answer came before the recording ended
        std::string body; // the answer's body
        std::optional<std::string> requestBody;
        std::vector<Delivery> deliveries;
        bool used = false;
    };
    class OpenHop;

    ReplayTransport() = default;
    void add(const std::vector<Value>& events);
    void problem(const std::string& line);
    // Delivers every answer event that is due, in recorded order; answers the longest the run
    // loop may wait (0 while something is due, -1 otherwise).
    double pump();
    // Holds the run loop's activity while something is due now, and keeps a timer for the
    // next delivery that waits for the clock.
    void updateWaiting();
    void closed(const OpenHop* hop);

    std::map<std::string, std::deque<std::shared_ptr<Recorded>>> byRequest_;
    std::vector<std::shared_ptr<Recorded>> all_;
    std::vector<std::weak_ptr<OpenHop>> open_;
    std::vector<std::string> problems_;
    ActivityToken activity_;
    ScopedTimer wakeTimer_;
    double wakeAt_ = -1;
    RunLoopRegistration pollSource_;
    bool pumping_ = false;
    size_t answered_ = 0;
    uint64_t failSeq_ = 0; // orders the failures of unmatched requests after recorded events
};

} // namespace zindle
