#include "sodium_random_source.h"

#include <sodium.h>

namespace quorvel {

std::optional<SodiumRandomSource> SodiumRandomSource::open() {
    // 0: initialised now, 1: already initialised, -1: failure.
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    return SodiumRandomSource{};
}

std::uint32_t SodiumRandomSource::uniformBelow(std::uint32_t upperBound) {
    // Rejection sampling inside libsodium: no modulo bias.
    return randombytes_uniform(upperBound);
}

} // namespace quorvel
