#pragma once

#include "random_source.h"

// Draws 0, 1, 2, ... wrapping at the bound: passwords become predictable runs
// of the pool ("ABCDEFGHIJ"), so a test can tell exactly what was shown.
class CyclingRandomSource final : public quorvel::RandomSource {
public:
    std::uint32_t uniformBelow(std::uint32_t upperBound) override { return next_++ % upperBound; }

private:
    std::uint32_t next_ = 0;
};
