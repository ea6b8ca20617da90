/*
 * Keeps a shared atomic count of live activities. Construction adds one, and end() subtracts one
 * and then drops the counter.
 */
#include "platform/foundation/ActivityToken.h"

namespace zindle {

ActivityToken::ActivityToken(Badge<RunLoop>, std::shared_ptr<std::atomic<int>> counter)
    : counter_(std::move(counter)) {
    counter_->fetch_add(1);
}

ActivityToken::~ActivityToken() {
    end();
}

ActivityToken& ActivityToken::operator=(ActivityToken&& other) noexcept {
    if (this != &other) {
        // Ends this token's own activity before taking over the other's, so its count is given
        // back.
        end();
        counter_ = std::move(other.counter_);
    }
    return *this;
}

void ActivityToken::end() {
    if (counter_) {
        counter_->fetch_sub(1);
        counter_.reset();
    }
}

} // namespace zindle
