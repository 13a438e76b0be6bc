#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Lenient, locale-independent reading of a decimal number: leading blanks are
// skipped, then an optional sign and a decimal number ('.' as the point, an
// optional exponent) are read and anything after them is ignored. Text without
// a leading number reads as 0. Never NaN or infinity: a magnitude beyond the
// range of a double gives the largest finite value of its sign, one too small
// for it gives zero. Linear in the length of the text.
double readNumber(std::string_view text);

// The decimal text of a whole number: digits, a leading '-' when negative, no
// blank and no point. Exact for every whole double; negative zero is "0".
std::string writeWholeNumber(double wholeNumber);

// Rounds toward minus infinity.
double floorNumber(double value);

} // namespace quorvel
