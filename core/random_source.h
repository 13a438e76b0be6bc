#pragma once

#include <cstdint>

namespace quorvel {

// Where password characters come from. Behind an interface so that tests can
// inject fixed draws; the program itself only ever uses SodiumRandomSource.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    // A value in [0, upperBound), exactly uniform. upperBound is at least 1.
    virtual std::uint32_t uniformBelow(std::uint32_t upperBound) = 0;
};

} // namespace quorvel
