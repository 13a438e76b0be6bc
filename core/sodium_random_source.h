#pragma once

#include "random_source.h"

#include <optional>

namespace quorvel {

// The operating system's cryptographic generator, through libsodium.
class SodiumRandomSource final : public RandomSource {
public:
    // Empty when libsodium cannot be initialised; there is deliberately no
    // weaker generator to fall back to.
    static std::optional<SodiumRandomSource> open();

    std::uint32_t uniformBelow(std::uint32_t upperBound) override;

private:
    SodiumRandomSource() = default;
};

} // namespace quorvel
