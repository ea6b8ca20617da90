/*
 * Nested transactions share one depth counter and one callback queue. whenCommitted queues while
 * the depth is above zero, and the commit that brings the depth back to zero reads the clock once
 * and passes that same instant to every queued callback.
 */
#include "platform/ui/Transaction.h"

#include "platform/foundation/Clock.h"

#include <vector>

namespace zindle {

namespace {

// Main-thread state of the open transactions.
struct TransactionState {
    int depth = 0;
    std::vector<std::function<void(double)>> pending;
};

TransactionState& state() {
    static TransactionState s;
    return s;
}

} // namespace

void Transaction::begin() {
    ++state().depth;
}

void Transaction::commit() {
    auto& s = state();
    if (s.depth == 0) {
        return;
    }
    if (--s.depth > 0) {
        return;
    }
    const double now = Clock::now();
    // Moved out before running, so callbacks that queue more do not alter the list being walked.
    auto pending = std::move(s.pending);
    s.pending.clear();
    for (auto& callback : pending) {
        callback(now);
    }
}

int Transaction::depth() {
    return state().depth;
}

void Transaction::whenCommitted(std::function<void(double)> callback) {
    auto& s = state();
    if (s.depth == 0) {
        callback(Clock::now());
        return;
    }
    s.pending.push_back(std::move(callback));
}

} // namespace zindle
