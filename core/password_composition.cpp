#include "password_composition.h"

namespace quorvel {

std::string composePassword(const ClassFlags& flags, double count, RandomSource& random) {
    const std::string pool = characterPool(flags);
    std::string password;
    if (pool.empty()) {
        return password;
    }
    const auto poolSize = static_cast<std::uint32_t>(pool.size());
    // Counted as a number, so a fractional count gives its whole part and NaN none.
    for (double i = 1; i <= count; i += 1) {
        password += pool[random.uniformBelow(poolSize)];
    }
    return password;
}

} // namespace quorvel
