#pragma once

#include "character_classes.h"
#include "random_source.h"

#include <string>

namespace quorvel {

// One password: for i = 1, 2, ... while i <= count, one character drawn
// independently and uniformly from the pool of the selected classes. A count
// below 1 gives the empty text, a fractional count its whole part, a count
// above the longest length that length, and an empty pool the empty text.
std::string composePassword(const ClassFlags& flags, double count, RandomSource& random);

} // namespace quorvel
