#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quorvel {

// The four character classes, in the order their characters are appended to the pool.
struct CharacterClass {
    std::string_view caption;
    std::string_view characters;
};

inline constexpr std::array<CharacterClass, 4> characterClasses{{
    {"UpperCase", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"LowerCase", "abcdefghijklmnopqrstuvwxyz"},
    {"Numeric", "0123456789"},
    {"Extra Chars", "!#$%*+=?@~"},
}};

// One flag per class, in the order of characterClasses.
using ClassFlags = std::array<bool, characterClasses.size()>;

// The characters of every selected class, appended in class order.
std::string characterPool(const ClassFlags& flags);

} // namespace quorvel
