/*
 * Replays recorded HTTP exchanges. add turns the session's "send" and "http" events into Recorded
 * requests, each with a list of timed deliveries, sorted by recorded sequence and queued by
 * "METHOD URL". send pops the next Recorded for its key into an OpenHop, which copies the
 * deliveries and walks them with its own cursor. pump, driven by the run loop's poll source,
 * repeatedly hands out the due delivery with the lowest sequence across all open hops.
 * updateWaiting keeps the run loop active or sets a timer accordingly, and hops hold the transport
 * only weakly.
 */
#include "sim/ReplayTransport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/URLConnection.h"
#include "sim/Base64.h"

#include <algorithm>
#include <limits>

namespace zindle {

namespace {
// Text up to most characters is kept whole; longer text keeps its first most characters plus
// "...", so 200 characters become 160 and an ellipsis.
std::string shortened(std::string_view text, size_t most = 160) {
    if (text.size() <= most) {
        return std::string(text);
    }
    return std::string(text.substr(0, most)) + "...";
}

std::string bodyText(const Value& text, bool base64) {
    if (!base64) {
        return text.str();
    }
    // A base64 body that fails to decode becomes empty, and add then keeps no chunk that reaches
    // past it.
    return Base64::decode(text.string()).value_or(std::string());
}
} // namespace

class ReplayTransport::OpenHop : public URLTransport::Hop {
public:
    // Tells the transport when a hop is dropped, so its waiting state is recomputed without that
    // hop; nothing happens once the transport is gone.
    ~OpenHop() override {
        if (auto owner = owner_.lock()) {
            owner->closed(this);
        }
    }
    std::weak_ptr<ReplayTransport> owner_;
    std::weak_ptr<Receiver> receiver_;
    std::shared_ptr<Recorded> recorded_; // none: an unmatched request
    std::vector<Delivery> deliveries_;
    size_t next_ = 0;
    URLResponse response_;
    long failCode_ = 0;
    std::string failDescription_;

    // Only the delivery at the cursor is considered, so one hop's deliveries go out strictly in
    // list order.
    const Delivery* due(double now) const {
        if (next_ >= deliveries_.size() || deliveries_[next_].time > now) {
            return nullptr;
        }
        return &deliveries_[next_];
    }
};

std::shared_ptr<ReplayTransport> ReplayTransport::create(const std::vector<Value>& events) {
    std::shared_ptr<ReplayTransport> transport(new ReplayTransport());
    transport->add(events);
    return transport;
}

ReplayTransport::~ReplayTransport() = default;

std::string ReplayTransport::describe(const std::string& method, const std::string& url) {
    std::string_view rest(url);
    // With a scheme, the host is dropped and the path with its query is kept, or "/" when nothing
    // follows the host; text without "://" is used whole.
    if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        const size_t path = rest.find('/');
        rest = path == std::string_view::npos ? std::string_view("/") : rest.substr(path);
    }
    return method + " " + shortened(rest, 2000);
}

void ReplayTransport::add(const std::vector<Value>& events) {
    // Maps the recording's hop ids to their requests, so an "http" event finds the "send" that
    // opened it; ids are only matched within one call.
    std::map<int64_t, std::shared_ptr<Recorded>> byHop;
    for (const Value& event : events) {
        const auto type = event["type"].string();
        if (type == "send") {
            auto recorded = std::make_shared<Recorded>();
            recorded->method = event["method"].str();
            recorded->url = event["url"].str();
            recorded->seq = uint64_t(event["seq"].int64Value());
            byHop[event["hop"].int64Value()] = recorded;
            all_.push_back(recorded);
            continue;
        }
        if (type != "http") {
            continue;
        }
        const Value entry = event["entry"];
        const Value session = entry["_zindle"];
        auto& recorded = byHop[session["hop"].int64Value()];
        if (!recorded) {
            // An exchange whose request was not noted on its own (an older file).
            recorded = std::make_shared<Recorded>();
            recorded->method = entry["request"]["method"].str();
            recorded->url = entry["request"]["url"].str();
            recorded->seq = uint64_t(session["startSeq"].int64Value());
            all_.push_back(recorded);
        }
        recorded->entry = entry;
        const Value content = entry["response"]["content"];
        recorded->body = bodyText(content["text"], content["encoding"].string() == "base64");
        const Value postData = entry["request"]["postData"];
        if (postData.isDictionary()) {
            recorded->requestBody =
                bodyText(postData["text"], postData["_encoding"].string() == "base64");
        }
        auto& deliveries = recorded->deliveries;
        if (session.contains("head")) {
            deliveries.push_back({Delivery::Head, session["head"].doubleValue(),
                                  uint64_t(session["headSeq"].int64Value()), 0, 0});
        }
        size_t offset = 0;
        const Value chunks = session["chunks"];
        // Each chunk is [time, length, seq] and covers the next length bytes: with a 10-byte body
        // and lengths 4, 4, 4, the chunks at offsets 0 and 4 are kept and the third stops the
        // loop.
        for (size_t i = 0; i < chunks.size(); ++i) {
            const Value chunk = chunks.at(i);
            const size_t length = size_t(std::max<int64_t>(0, chunk.at(1).int64Value()));
            if (offset + length > recorded->body.size()) {
                break; // the body was cut or changed: deliver what there is
            }
            deliveries.push_back({Delivery::Data, chunk.at(0).doubleValue(),
                                  uint64_t(chunk.at(2).int64Value()), offset, length});
            offset += length;
        }
        // Any other outcome adds no end delivery, so the hop gets its head and data but never
        // finishes or fails.
        const auto outcome = session["outcome"].string();
        const double end = session["end"].doubleValue();
        const uint64_t endSeq = uint64_t(session["endSeq"].int64Value());
        if (outcome == "finished") {
            deliveries.push_back({Delivery::Finished, end, endSeq, 0, 0});
        } else if (outcome == "failed") {
            deliveries.push_back({Delivery::Failed, end, endSeq, 0, 0});
        }
    }
    // The sort is stable, so requests with equal seq keep their file order; the queues are filled
    // after sorting, so the Nth identical request gets the Nth answer by seq.
    std::stable_sort(all_.begin(), all_.end(),
                     [](const auto& a, const auto& b) { return a->seq < b->seq; });
    for (const auto& recorded : all_) {
        byRequest_[recorded->method + " " + recorded->url].push_back(recorded);
    }
}

void ReplayTransport::install() {
    std::weak_ptr<ReplayTransport> weak = shared_from_this();
    // The poll source holds the transport weakly and answers -1 once it is gone, so the
    // registration does not keep the transport alive.
    pollSource_ = RunLoop::main().addPollSource([weak]() -> double {
        auto self = weak.lock();
        return self ? self->pump() : -1.0;
    });
    URLConnection::setTransport(shared_from_this());
}

void ReplayTransport::uninstall() {
    if (URLConnection::transport().get() == this) {
        URLConnection::setTransport(nullptr);
    }
    pollSource_.cancel();
    activity_.end();
    wakeTimer_.reset();
}

void ReplayTransport::problem(const std::string& line) {
    problems_.push_back(line);
    if (onProblem) {
        onProblem(line);
    }
}

std::vector<std::string> ReplayTransport::unused() const {
    std::vector<std::string> lines;
    for (const auto& recorded : all_) {
        if (!recorded->used) {
            lines.push_back(describe(recorded->method, recorded->url));
        }
    }
    return lines;
}

std::shared_ptr<URLTransport::Hop> ReplayTransport::send(uint64_t, const URLRequest& request,
                                                         std::weak_ptr<Receiver> receiver) {
    auto hop = std::make_shared<OpenHop>();
    hop->owner_ = weak_from_this();
    hop->receiver_ = std::move(receiver);
    const std::string key = request.httpMethod() + " " + request.url();
    auto found = byRequest_.find(key);
    // Matching is an exact comparison of method and full URL; an exhausted queue also counts as
    // unmatched.
    if (found == byRequest_.end() || found->second.empty()) {
        problem("replay: no recorded answer for " + describe(request.httpMethod(), request.url()));
        hop->failCode_ = URLConnection::ErrorCannotConnectToHost;
        hop->failDescription_ = "replay: no recorded answer";
        hop->deliveries_.push_back({Delivery::Failed, Clock::now(),
                                    std::numeric_limits<uint64_t>::max() / 2 + ++failSeq_, 0, 0});
    } else {
        auto recorded = found->second.front();
        found->second.pop_front();
        recorded->used = true;
        hop->recorded_ = recorded;
        // This is a copy, so the hop's cursor advances over its own list.
        hop->deliveries_ = recorded->deliveries;
        const auto& body = request.httpBody();
        const std::string sent = body ? std::string(body->begin(), body->end()) : std::string();
        // Only answered requests are compared; a missing recorded body counts as empty, so a
        // request without a body matches a recording without postData.
        if (recorded->entry && recorded->requestBody.value_or(std::string()) != sent) {
            problem("replay: the body of " + describe(request.httpMethod(), request.url()) +
                    " differs: expected \"" + shortened(recorded->requestBody.value_or("")) +
                    "\", got \"" + shortened(sent) + "\"");
        }
        if (recorded->entry) {
            const Value response = recorded->entry["response"];
            std::vector<std::pair<std::string, std::string>> headers;
            const Value list = response["headers"];
            for (size_t i = 0; i < list.size(); ++i) {
                headers.emplace_back(list.at(i)["name"].str(), list.at(i)["value"].str());
            }
            hop->response_ = URLResponse(request.url(), response["status"].intValue(), headers);
            const Value error = recorded->entry["_zindle"]["error"];
            // A code of 0, meaning no recorded error, later becomes ErrorUnknown if this hop
            // fails.
            hop->failCode_ = long(error["code"].int64Value());
            hop->failDescription_ = error["description"].str();
        }
    }
    open_.push_back(hop);
    updateWaiting();
    return hop;
}

double ReplayTransport::pump() {
    // A nested pump returns at once and leaves the outer loop, which rescans after every delivery,
    // to hand out whatever is due.
    if (pumping_) {
        return 0;
    }
    pumping_ = true;
    for (;;) {
        const double now = Clock::now();
        std::shared_ptr<OpenHop> chosen;
        uint64_t chosenSeq = std::numeric_limits<uint64_t>::max();
        for (const auto& weak : open_) {
            auto hop = weak.lock();
            if (!hop) {
                continue;
            }
            // The lowest seq wins: if hop A's due delivery has seq 7 and hop B's has seq 5, B goes
            // first, then the scan repeats with a fresh clock reading.
            if (const Delivery* due = hop->due(now); due && due->seq < chosenSeq) {
                chosen = hop;
                chosenSeq = due->seq;
            }
        }
        if (!chosen) {
            break;
        }
        // The delivery is copied and the cursor advanced before the receiver runs, so the delivery
        // counts as consumed even when the receiver is gone.
        const Delivery delivery = chosen->deliveries_[chosen->next_++];
        auto receiver = chosen->receiver_.lock();
        if (!receiver) {
            continue;
        }
        switch (delivery.kind) {
        case Delivery::Head:
            receiver->transportResponse(chosen->response_);
            break;
        case Delivery::Data: {
            const std::string& body = chosen->recorded_->body;
            receiver->transportData(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(body.data()) + delivery.offset, delivery.length));
            break;
        }
        case Delivery::Finished:
            ++answered_;
            receiver->transportFinished();
            break;
        case Delivery::Failed:
            ++answered_;
            receiver->transportFailed(chosen->failCode_ ? chosen->failCode_
                                                        : URLConnection::ErrorUnknown,
                                      chosen->failDescription_);
            break;
        }
    }
    // Hops destroyed in the meantime leave expired entries; they are removed here, since closed()
    // skips recomputing during a pump.
    std::erase_if(open_, [](const auto& weak) { return weak.expired(); });
    pumping_ = false;
    updateWaiting();
    // activity_ is held only while something is due, so the run loop either polls again at once or
    // waits for other work or the wake timer.
    return activity_ ? 0.0 : -1.0;
}

void ReplayTransport::closed(const OpenHop*) {
    if (!pumping_) {
        updateWaiting();
    }
}

void ReplayTransport::updateWaiting() {
    const double now = Clock::now();
    bool due = false;
    double next = -1;
    for (const auto& weak : open_) {
        auto hop = weak.lock();
        if (!hop || hop->next_ >= hop->deliveries_.size()) {
            continue;
        }
        const double time = hop->deliveries_[hop->next_].time;
        if (time <= now) {
            due = true;
        } else if (next < 0 || time < next) {
            next = time;
        }
    }
    if (due && !activity_) {
        activity_ = RunLoop::main().beginActivity();
    } else if (!due) {
        activity_.end();
    }
    // A delivery that waits for the clock: a timer makes the clock stop at its time.
    if (next >= 0 && next != wakeAt_) {
        wakeAt_ = next;
        wakeTimer_ = Timer::scheduled(next - now, false, [](Timer&) {});
    } else if (next < 0 && wakeTimer_.get()) {
        wakeTimer_.reset();
        wakeAt_ = -1;
    }
}

} // namespace zindle
