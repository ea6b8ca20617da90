/*
 * Supplies 32-bit random numbers through one interface, from the system generator, from a seeded
 * Mersenne Twister, or from a fixed list that repeats. Each factory hands its source out as a
 * shared pointer, so several owners can draw from the same source.
 */
#include "app/Classes/RandomSource.h"

#include <cstdlib>
#include <random>

namespace zindle {

namespace {

class SystemRandom final : public RandomSource {
public:
    uint32_t next() override { return arc4random(); }
};

class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : engine_(seed) {}
    // std::mt19937 uses the seed modulo 2^32, so seeds that differ only in their upper 32 bits
    // give the same numbers. Each output already fits in 32 bits, so the cast drops nothing.
    uint32_t next() override { return static_cast<uint32_t>(engine_()); }

private:
    std::mt19937 engine_;
};

class SequenceRandom final : public RandomSource {
public:
    explicit SequenceRandom(std::vector<uint32_t> values) : values_(std::move(values)) {}
    uint32_t next() override {
        if (values_.empty()) {
            return 0;
        }
        const uint32_t value = values_[position_];
        // Wraps back to the start: with {4, 9} the calls answer 4, 9, 4, 9.
        position_ = (position_ + 1) % values_.size();
        return value;
    }

private:
    std::vector<uint32_t> values_;
    size_t position_ = 0;
};

} // namespace

std::shared_ptr<RandomSource> RandomSource::system() {
    return std::make_shared<SystemRandom>();
}

std::shared_ptr<RandomSource> RandomSource::seeded(uint64_t seed) {
    return std::make_shared<SeededRandom>(seed);
}

std::shared_ptr<RandomSource> RandomSource::sequence(std::vector<uint32_t> values) {
    return std::make_shared<SequenceRandom>(std::move(values));
}

} // namespace zindle
