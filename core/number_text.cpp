#include "number_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorvel {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether an unsigned decimal number that std::from_chars found out of range
// was too large (rather than too small): its decimal exponent, the place of its
// first significant digit relative to the point, is positive.
bool isBeyondLargest(std::string_view number) {
    std::size_t i = 0;
    long long place = 0;
    bool significant = false;
    for (; i < number.size() && isDigit(number[i]); ++i) {
        significant = significant || number[i] != '0';
        place += significant ? 1 : 0;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && isDigit(number[i]); ++i) {
            if (significant) {
                continue;
            }
            significant = number[i] != '0';
            place -= significant ? 0 : 1;
        }
    }
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        i += (i < number.size() && (number[i] == '-' || number[i] == '+')) ? 1 : 0;
        for (; i < number.size() && isDigit(number[i]); ++i) {
            // Saturate: any exponent past a billion decides the outcome alone.
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
        }
        exponent = negative ? -exponent : exponent;
    }
    return place + exponent > 0;
}

} // namespace

double readNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    // Only a digit, or a point followed by a digit, starts a number; this keeps
    // "nan", "inf" and hexadecimal forms out.
    const bool startsNumber =
        !rest.empty() &&
        (isDigit(rest[0]) || (rest[0] == '.' && rest.size() > 1 && isDigit(rest[1])));
    if (!startsNumber) {
        return 0.0;
    }
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        const std::string_view number = rest.substr(0, static_cast<std::size_t>(end - rest.data()));
        magnitude = isBeyondLargest(number) ? std::numeric_limits<double>::max() : 0.0;
    }
    return negative ? -magnitude : magnitude;
}

std::string writeWholeNumber(double wholeNumber) {
    assert(std::isfinite(wholeNumber) && std::floor(wholeNumber) == wholeNumber);
    if (wholeNumber == 0) {
        return "0";
    }
    // The largest double has 309 integral digits.
    char buffer[std::numeric_limits<double>::max_exponent10 + 3];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), wholeNumber,
                                      std::chars_format::fixed, 0);
    return {std::begin(buffer), result.ptr};
}

double floorNumber(double value) {
    return std::floor(value);
}

} // namespace quorvel
