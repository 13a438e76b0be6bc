/*
 * Checks the table of character classes and the pools built from it. The table is compared with
 * strings spelt out here, and the same strings then rebuild the expected pool for each combination
 * of flags. Order counts in both tests, so a pool with the right characters in another sequence
 * fails.
 */
#include "character_classes.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using quorvel::characterPool;
using quorvel::ClassFlags;

constexpr const char* capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* smalls = "abcdefghijklmnopqrstuvwxyz";
constexpr const char* digits = "0123456789";
constexpr const char* extras = "!#$%*+=?@~";

TEST(CharacterClasses, HoldExactlyTheDesignedCharactersInOrder) {
    ASSERT_EQ(quorvel::characterClasses.size(), 4u);
    EXPECT_EQ(quorvel::characterClasses[0].characters, capitals);
    EXPECT_EQ(quorvel::characterClasses[1].characters, smalls);
    EXPECT_EQ(quorvel::characterClasses[2].characters, digits);
    EXPECT_EQ(quorvel::characterClasses[3].characters, extras);
    EXPECT_EQ(quorvel::characterClasses[0].caption, "UpperCase");
    EXPECT_EQ(quorvel::characterClasses[1].caption, "LowerCase");
    EXPECT_EQ(quorvel::characterClasses[2].caption, "Numeric");
    EXPECT_EQ(quorvel::characterClasses[3].caption, "Extra Chars");
}

// Every one of the 16 flag combinations, against a pool spelt out independently.
TEST(CharacterPool, AppendsSelectedClassesInOrderForEveryCombination) {
    const char* parts[] = {capitals, smalls, digits, extras};
    for (unsigned mask = 0; mask < 16; ++mask) {
        // Bit 0 selects capitals, bit 1 smalls, bit 2 digits and bit 3 extras: mask 5 expects the
        // capitals followed by the digits.
        const ClassFlags flags{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
        std::string expected;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if (mask & (1u << bit)) {
                expected += parts[bit];
            }
        }
        const std::string pool = characterPool(flags);
        SCOPED_TRACE("class mask " + std::to_string(mask));
        ASSERT_EQ(pool, expected);
        // A set drops duplicates, so equal sizes prove that no character occurs twice.
        ASSERT_EQ(std::set<char>(pool.begin(), pool.end()).size(), pool.size())
            << "a character twice";
        for (const char c : pool) {
            ASSERT_TRUE(c > ' ' && c < 127) << "not printable ASCII: " << int(c);
        }
    }
    // 26 capitals + 26 smalls + 10 digits + 10 extras.
    EXPECT_EQ(characterPool({true, true, true, true}).size(), 72u);
}

} // namespace
