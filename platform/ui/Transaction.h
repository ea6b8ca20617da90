#pragma once
// Transaction: groups layer changes. Every animation added to a layer between begin() and
// the matching commit() starts at one instant, the moment of the outermost commit.
// Transactions nest; only the outermost commit starts anything.
//
//   Transaction::begin();
//   a->layer()->addAnimation(fadeIn);
//   b->layer()->addAnimation(slide);
//   Transaction::commit();   // both start now

#include <functional>

namespace zindle {

class Transaction {
public:
    static void begin();
    static void commit();
    static int depth();
    // Runs the callback with the start instant at the outermost commit, or at once (with
    // the current time) when no transaction is open.
    static void whenCommitted(std::function<void(double startTime)> callback);
};

} // namespace zindle
