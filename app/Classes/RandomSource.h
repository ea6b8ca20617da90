#pragma once
// RandomSource: where the answer ball gets its random numbers. The app uses the system's
// arc4random; tests and reproducible simulator runs use a seeded generator or a fixed list.
//
//   auto random = RandomSource::system();
//   uint32_t n = random->next();   // uniform over all 32-bit values

#include <cstdint>
#include <memory>
#include <vector>

namespace zindle {

class RandomSource {
public:
    virtual ~RandomSource() = default;

    // A uniformly random unsigned 32-bit value.
    virtual uint32_t next() = 0;

    // The system's arc4random.
    static std::shared_ptr<RandomSource> system();
    // A deterministic generator: the same seed gives the same numbers on every run.
    static std::shared_ptr<RandomSource> seeded(uint64_t seed);
    // Answers the given values in order, then starts over (an empty list answers 0).
    static std::shared_ptr<RandomSource> sequence(std::vector<uint32_t> values);
};

} // namespace zindle
