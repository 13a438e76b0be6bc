#include "password_composition.h"

#include "length_rule.h"

#include <algorithm>

namespace quorvel {

std::string composePassword(const ClassFlags& flags, double count, RandomSource& random) {
    const std::string pool = characterPool(flags);
    std::string password;
    if (pool.empty()) {
        return password;
    }
    const auto poolSize = static_cast<std::uint32_t>(pool.size());
    // Never longer than the length rule allows, whatever the caller passes:
    // past 2^53, i += 1 no longer changes i and the loop would never end.
    const double passes = std::min(count, longestLength);
    // Counted as a number, so a fractional count gives its whole part and NaN none.
    for (double i = 1; i <= passes; i += 1) {
        password += pool[random.uniformBelow(poolSize)];
    }
    return password;
}

} // namespace quorvel
