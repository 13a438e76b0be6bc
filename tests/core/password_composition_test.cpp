/*
 * Checks composePassword by feeding it scripted draws and comparing both the text it returns and
 * the bounds it asked for. The script does half of the checking: a draw too many makes the random
 * source throw, and the recorded bounds show how large the pool was and how many draws were made.
 * Cases cover the count's fraction, sign, NaN and upper limit, the two ends of several pools,
 * positions in between and the empty pool.
 */
#include "password_composition.h"
#include "scripted_random_source.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using quorvel::ClassFlags;
using quorvel::composePassword;

constexpr ClassFlags allClasses{true, true, true, true};

struct CountCase {
    const char* name;
    double count;
    std::size_t expectedLength;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class CompositionCount : public testing::TestWithParam<CountCase> {};

TEST_P(CompositionCount, DrawsOneCharacterPerWholePass) {
    const CountCase& c = GetParam();
    // As many zeros as characters expected: 7.9 gets seven, and an eighth draw would throw. Draw 0
    // is the pool's first character, hence the row of 'A'.
    ScriptedRandomSource random(std::vector<std::uint32_t>(c.expectedLength, 0));
    const std::string password = composePassword(allClasses, c.count, random);
    EXPECT_EQ(password, std::string(c.expectedLength, 'A'));
    EXPECT_EQ(random.bounds, std::vector<std::uint32_t>(c.expectedLength, 72u));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CompositionCount,
    testing::Values(CountCase{"ten", 10, 10}, CountCase{"shortest", 4, 4},
                    CountCase{"longest", 18, 18}, CountCase{"fraction", 7.9, 7},
                    CountCase{"just_below_one", 0.999, 0}, CountCase{"one", 1, 1},
                    CountCase{"zero", 0, 0}, CountCase{"negative", -3, 0},
                    CountCase{"nan", std::nan(""), 0}, CountCase{"above_longest", 25, 18},
                    CountCase{"beyond_two_to_the_53", 1e17, 18},
                    CountCase{"infinity", INFINITY, 18}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Composition, FirstAndLastDrawPickFirstAndLastOfPool) {
    struct Case {
        ClassFlags flags;
        std::uint32_t poolSize;
        char first;
        char last;
    };
    const Case cases[] = {
        {allClasses, 72, 'A', '~'},
        {{false, false, true, false}, 10, '0', '9'},
        {{true, false, false, true}, 36, 'A', '~'},
        {{false, true, true, false}, 36, 'a', '9'},
    };
    for (const Case& c : cases) {
        // Alternates the lowest and highest draw the bound allows, 0 and 71 for the full pool, so
        // a pool one character short or long shows.
        ScriptedRandomSource random({0, c.poolSize - 1, 0, c.poolSize - 1});
        SCOPED_TRACE("pool of " + std::to_string(c.poolSize));
        ASSERT_EQ(composePassword(c.flags, 4, random),
                  (std::string{c.first, c.last, c.first, c.last}));
        ASSERT_EQ(random.bounds, std::vector<std::uint32_t>(4, c.poolSize));
    }
}

TEST(Composition, MapsEachDrawToThatPositionOfThePool) {
    // Digits and extras: positions 0..19 of "0123456789!#$%*+=?@~".
    ScriptedRandomSource random({3, 3, 10, 19, 9, 12, 0, 15});
    EXPECT_EQ(composePassword({false, false, true, true}, 8, random), "33!~9$0+");
}

TEST(Composition, EmptyPoolGivesEmptyTextWithoutDrawing) {
    ScriptedRandomSource random({});
    EXPECT_EQ(composePassword({false, false, false, false}, 10, random), "");
    EXPECT_TRUE(random.bounds.empty());
}

} // namespace
