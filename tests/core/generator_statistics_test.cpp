// Statistical checks of the real generator, drawn through password composition,
// and proof that the same checks catch deliberately flawed sources.
#include "chi_square.h"
#include "password_composition.h"
#include "sodium_random_source.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quorvel::ClassFlags;

constexpr std::size_t passwordLength = 18;
// Enough to fill the sparsest table: 72 characters make 5184 pair cells, and 40000 passwords with
// 17 pairs each put about 131 in each cell. A single position gets about 556 per character.
constexpr std::size_t passwordsPerRun = 40000;
// Must equal the number of pools instantiated for RealGenerator, because the significance is
// divided by it: 3 pools with 20 checks each give 1e-6 / 60, about 1.7e-8.
constexpr std::size_t poolsChecked = 3;
// Per pool: all characters together, each position alone, neighbouring pairs.
constexpr std::size_t checksPerPool = 1 + passwordLength + 1;
// Bonferroni: a correct generator fails any one run with probability <= 1e-6.
constexpr double significance = 1e-6 / (poolsChecked * checksPerPool);

// Throws instead of returning an empty result, so a test without a working source fails and does
// not pass unexamined.
quorvel::SodiumRandomSource openSodium() {
    auto source = quorvel::SodiumRandomSource::open();
    if (!source) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    return *source;
}

// The single p-values start at 0, which counts as failed, so one that was left unset cannot pass
// for a good result. An empty perPosition, however, adds no check at all.
struct PValues {
    double overall = 0;
    std::vector<double> perPosition;
    double neighbours = 0;

    // The checks below the significance, the first three named with their
    // p-values: one short line, however many a flawed draw fails.
    std::string failedChecks() const {
        std::ostringstream failed;
        int count = 0;
        const auto check = [&](double p, const std::string& name) {
            // Written as a negated >= so that a NaN fails too. The count goes up for every
            // failure, but only the first three are printed; the rest appear as a number at the
            // end.
            if (!(p >= significance) && ++count <= 3) {
                failed << (count > 1 ? "; " : "") << name << " p=" << p;
            }
        };
        check(overall, "all characters");
        for (std::size_t i = 0; i < perPosition.size(); ++i) {
            check(perPosition[i], "position " + std::to_string(i));
        }
        check(neighbours, "neighbouring pairs");
        if (count > 3) {
            failed << "; and " << count - 3 << " more";
        }
        return failed.str();
    }
};

// Every p-value of the checks, or none (and one failure saying why) when a
// password breaks the rules: its length or a character outside the pool.
std::optional<PValues> examine(const ClassFlags& flags, quorvel::RandomSource& random) {
    const std::string pool = quorvel::characterPool(flags);
    const std::size_t size = pool.size();
    // Maps a character code to its index in the pool, with -1 for characters outside it. The 128
    // entries require the pool to be ASCII.
    std::array<int, 128> positionOf;
    positionOf.fill(-1);
    for (std::size_t i = 0; i < size; ++i) {
        positionOf[static_cast<unsigned char>(pool[i])] = static_cast<int>(i);
    }

    std::vector<std::uint64_t> overall(size);
    std::vector<std::vector<std::uint64_t>> perPosition(passwordLength,
                                                        std::vector<std::uint64_t>(size));
    // A square table laid out in rows: the row is the previous character, the column the current
    // one. In the digits pool, '3' followed by '7' lands in cell 3 * 10 + 7 = 37.
    std::vector<std::uint64_t> pairs(size * size);
    for (std::size_t n = 0; n < passwordsPerRun; ++n) {
        const std::string password = quorvel::composePassword(flags, passwordLength, random);
        if (password.size() != passwordLength) {
            ADD_FAILURE() << "password " << n << " has " << password.size() << " characters, not "
                          << passwordLength << ": \"" << password << '"';
            return std::nullopt;
        }
        std::size_t previous = 0;
        for (std::size_t i = 0; i < password.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(password[i]);
            // The range test must come first, since a code of 128 or more would index past the end
            // of positionOf.
            if (c >= positionOf.size() || positionOf[c] < 0) {
                ADD_FAILURE() << "password " << n << " has character " << int(c) << " at position "
                              << i << ", outside the pool \"" << pool << '"';
                return std::nullopt;
            }
            const auto position = static_cast<std::size_t>(positionOf[c]);
            ++overall[position];
            ++perPosition[i][position];
            // The first character has no predecessor, so pairs never span two passwords.
            if (i > 0) {
                ++pairs[previous * size + position];
            }
            previous = position;
        }
    }

    // The cells add up to a fixed total, which leaves one degree of freedom fewer than there are
    // cells: 71 for 72 characters, 5183 for their pairs.
    const auto pValue = [](const std::vector<std::uint64_t>& counts) {
        return chiSquarePValue(chiSquareStatistic(counts), static_cast<double>(counts.size() - 1));
    };
    PValues result;
    result.overall = pValue(overall);
    for (const auto& counts : perPosition) {
        result.perPosition.push_back(pValue(counts));
    }
    result.neighbours = pValue(pairs);
    return result;
}

TEST(ChiSquarePValue, MatchesTabulatedQuantiles) {
    struct Case {
        double statistic;
        double degreesOfFreedom;
        double pValue;
    };
    // Quantiles from standard chi-square tables.
    const Case cases[] = {{3.841459, 1, 0.05},     {6.634897, 1, 0.01}, {18.307038, 10, 0.05},
                          {29.588298, 10, 0.001},  {9.341818, 10, 0.5}, {124.342113, 100, 0.05},
                          {2.0, 2, std::exp(-1.0)}};
    for (const Case& c : cases) {
        // The tolerance is relative, so the small p-value 0.001 is held to the same number of
        // digits as 0.5. The case with 2 degrees of freedom has the closed form exp(-statistic /
        // 2) and needs no table.
        EXPECT_NEAR(chiSquarePValue(c.statistic, c.degreesOfFreedom), c.pValue, c.pValue * 1e-5)
            << c.statistic << " with " << c.degreesOfFreedom;
    }
    EXPECT_EQ(chiSquareStatistic({10, 10, 10, 10}), 0);
    // Both cells differ from the expected 10 by 5, and 25/10 + 25/10 = 5.
    EXPECT_DOUBLE_EQ(chiSquareStatistic({5, 15}), 5.0);
}

// An empty table and one of zeros both add up to 0, so both must throw before any division by the
// expected count.
TEST(ChiSquareStatistic, RefusesATableWithNoCounts) {
    for (const std::vector<std::uint64_t>& counts :
         {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{0, 0, 0}}) {
        try {
            chiSquareStatistic(counts);
            ADD_FAILURE() << "a table of " << counts.size() << " empty cells gave a statistic";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "the table has no counts");
        }
    }
}

struct PoolCase {
    const char* name;
    ClassFlags flags;
    friend void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }
};

class RealGenerator : public testing::TestWithParam<PoolCase> {};

TEST_P(RealGenerator, IsUniformPerPositionAndIndependentOfItsNeighbour) {
    auto sodium = openSodium();
    const auto examined = examine(GetParam().flags, sodium);
    // Stops here when examine found a malformed password; it has already recorded the reason, and
    // there are no p-values to read.
    ASSERT_TRUE(examined);
    // Comparing with an empty string makes the failure message show the names and p-values of the
    // failed checks.
    EXPECT_EQ(examined->failedChecks(), "") << "significance " << significance;
}

INSTANTIATE_TEST_SUITE_P(Pools, RealGenerator,
                         testing::Values(PoolCase{"all_classes", {true, true, true, true}},
                                         PoolCase{"digits_only", {false, false, true, false}},
                                         PoolCase{"capitals_and_extras",
                                                  {true, false, false, true}}),
                         [](const auto& row) { return std::string(row.param.name); });

// Draws the first position 1.5 times as often as each other one.
class FavouringSource final : public quorvel::RandomSource {
public:
    explicit FavouringSource(quorvel::RandomSource& fair) : fair_(fair) {}
    std::uint32_t uniformBelow(std::uint32_t upperBound) override {
        // Weights 3 for the first position, 2 for every other.
        const std::uint32_t ticket = fair_.uniformBelow(2 * upperBound + 1);
        // Tickets 0 to 2 give position 0, and each later pair gives the next position: for a bound
        // of 4 there are 9 tickets, with 3 and 4 giving 1, 5 and 6 giving 2, 7 and 8 giving 3. For
        // 72 the first position gets 3 of 145, about 2.1% instead of 1.4%. The bound must stay
        // below 2^31 or the ticket count wraps.
        return ticket < 3 ? 0 : (ticket - 3) / 2 + 1;
    }

private:
    quorvel::RandomSource& fair_;
};

// Now and then (one draw in twenty) repeats the draw before it.
class RepeatingSource final : public quorvel::RandomSource {
public:
    explicit RepeatingSource(quorvel::RandomSource& fair) : fair_(fair) {}
    std::uint32_t uniformBelow(std::uint32_t upperBound) override {
        // The order of the tests matters: without an earlier draw there is nothing to repeat, and
        // one at or above the current bound would be out of range. Only then is the one in twenty
        // drawn, where 0 keeps the old value.
        if (!previous_ || *previous_ >= upperBound || fair_.uniformBelow(20) != 0) {
            previous_ = fair_.uniformBelow(upperBound);
        }
        return *previous_;
    }

private:
    quorvel::RandomSource& fair_;
    // Survives from one password to the next, since examine uses one source for the whole run.
    std::optional<std::uint32_t> previous_;
};

TEST(FlawedSources, AreRejectedByTheSameChecks) {
    auto sodium = openSodium();
    const ClassFlags all{true, true, true, true};

    FavouringSource favouring(sodium);
    const auto favoured = examine(all, favouring);
    ASSERT_TRUE(favoured);
    EXPECT_LT(favoured->overall, significance);

    RepeatingSource repeating(sodium);
    const auto repeated = examine(all, repeating);
    ASSERT_TRUE(repeated);
    const PValues& p = *repeated;
    // Repeats pile up in the cells where both characters are the same, which the pair table sees
    // as an excess.
    EXPECT_LT(p.neighbours, significance);
    // Its single-character frequencies stay uniform: only the pair check sees it.
    EXPECT_GE(p.overall, significance);
}

} // namespace
