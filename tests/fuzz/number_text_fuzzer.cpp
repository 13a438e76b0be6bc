// Number reading and writing: reading never fails, never gives NaN or
// infinity, and a whole number written reads back as itself.
#include "number_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void requireRoundTrip(double whole) {
    const std::string text = quorvel::writeWholeNumber(whole);
    const std::size_t digitsFrom = text[0] == '-' ? 1 : 0;
    require(text.size() > digitsFrom);
    require(text.find_first_not_of("0123456789", digitsFrom) == std::string::npos);
    require(text != "-0");
    require(quorvel::readNumber(text) == whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = quorvel::readNumber(text);
    require(std::isfinite(value));
    requireRoundTrip(quorvel::floorNumber(value));

    // The same bytes as a double: every finite whole value round-trips.
    if (size >= sizeof(double)) {
        double bits = 0;
        std::memcpy(&bits, data, sizeof bits);
        if (std::isfinite(bits)) {
            requireRoundTrip(std::floor(bits));
        }
    }
    return 0;
}
