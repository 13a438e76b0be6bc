/*
 * Checks the conversion between text and doubles in both directions. Reading is lenient: it takes
 * the number at the start of the text, gives 0 when there is none and stays finite on overflow.
 * Writing must give the exact decimal digits of a whole number, and the tests read them back to
 * prove that nothing was lost. Rounding down is checked on its own at the end.
 */
#include "number_text.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using quorvel::readNumber;
using quorvel::writeWholeNumber;

// The value that reading must settle on when the text overflows, with a minus sign for negative
// text.
constexpr double largest = std::numeric_limits<double>::max();

struct ReadCase {
    const char* name;
    std::string text;
    double expected;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class NumberReading : public testing::TestWithParam<ReadCase> {};

TEST_P(NumberReading, ReadsLeniently) {
    const double value = readNumber(GetParam().text);
    EXPECT_TRUE(std::isfinite(value));
    // Compares exactly, without a tolerance: the result must be the very double that the compiler
    // makes of the expected literal.
    EXPECT_EQ(value, GetParam().expected);
}

// Reading stops at the first character that cannot continue the number: "1.2.3" gives 1.2, "3e"
// drops the unfinished exponent, and "0x1A" ends at the x with 0. Digits and exponent must be
// weighed together: 100 zeros after the point, a 1 and e500 make 1e399, still above the largest
// double. The exponent of twenty nines does not fit in 64 bits and must saturate as well.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberReading,
    testing::Values(ReadCase{"whole", "12", 12}, ReadCase{"fraction", "12.5", 12.5},
                    ReadCase{"negative", "-2", -2}, ReadCase{"negative_fraction", "-0.5", -0.5},
                    ReadCase{"leading_point", ".75", 0.75}, ReadCase{"trailing_point", "7.", 7},
                    ReadCase{"plus_sign", "+5", 5}, ReadCase{"leading_blanks", "  7", 7},
                    ReadCase{"leading_tab", "\t9", 9}, ReadCase{"trailing_text", "12abc", 12},
                    ReadCase{"comma_is_not_a_point", "1,5", 1},
                    ReadCase{"second_point", "1.2.3", 1.2}, ReadCase{"exponent", "2e1", 20},
                    ReadCase{"dangling_exponent", "3e", 3}, ReadCase{"empty", "", 0},
                    ReadCase{"blanks_only", "   ", 0}, ReadCase{"letters", "abc", 0},
                    ReadCase{"sign_only", "-", 0}, ReadCase{"point_only", ".", 0},
                    ReadCase{"blank_after_sign", "- 5", 0}, ReadCase{"nan", "nan", 0},
                    ReadCase{"inf", "inf", 0}, ReadCase{"negative_infinity", "-infinity", 0},
                    ReadCase{"hex", "0x1A", 0}, ReadCase{"overflow", "1e400", largest},
                    ReadCase{"negative_overflow", "-1e400", -largest},
                    ReadCase{"huge_exponent", "1e99999999999999999999", largest},
                    ReadCase{"underflow", "1e-400", 0},
                    ReadCase{"underflow_by_zeros", "0." + std::string(400, '0') + "1", 0},
                    ReadCase{"small_fraction_huge_exponent", "0." + std::string(100, '0') + "1e500",
                             largest},
                    ReadCase{"megabyte_of_digits", std::string(1 << 20, '9'), largest},
                    ReadCase{"largest_finite",
                             "179769313486231570814527423731704356798070567525844"
                             "996598917476803157260780028538760589558632766878171"
                             "540458953514382464234321326889464182768467546703537"
                             "516986049910576551282076245490090389328944075868508"
                             "455133942304583236903222948165808559332123348274797"
                             "826204144723168738177180919299881250404026184124858"
                             "368",
                             largest}),
    [](const auto& row) { return std::string(row.param.name); });

struct WriteCase {
    const char* name;
    double value;
    std::string expected;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class NumberWriting : public testing::TestWithParam<WriteCase> {};

TEST_P(NumberWriting, WritesExactDigitsThatReadBack) {
    const std::string text = writeWholeNumber(GetParam().value);
    EXPECT_EQ(text, GetParam().expected);
    // For negative zero the text "0" reads back as plain 0, which still passes because the two
    // compare equal.
    EXPECT_EQ(readNumber(text), GetParam().value);
}

// Above 2^53 doubles are 2 apart, so 2^53 + 2 is the next one and a digit lost there would show.
// The larger values check that digits past the seventeenth are the true ones and not zeros.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberWriting,
    testing::Values(WriteCase{"zero", 0, "0"}, WriteCase{"negative_zero", -0.0, "0"},
                    WriteCase{"four", 4, "4"}, WriteCase{"eighteen", 18, "18"},
                    WriteCase{"minus_one", -1, "-1"},
                    WriteCase{"two_to_53", 9007199254740992.0, "9007199254740992"},
                    WriteCase{"two_to_53_plus_2", 9007199254740994.0, "9007199254740994"},
                    // The exact value of the double nearest 1e23, not "1" and zeros.
                    WriteCase{"near_1e23", 1e23, "99999999999999991611392"},
                    WriteCase{"two_to_100", std::ldexp(1.0, 100),
                              "1267650600228229401496703205376"},
                    WriteCase{"minus_two_to_70", -std::ldexp(1.0, 70), "-1180591620717411303424"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NumberWritingRoundTrip, LargestValuesAndRandomWholeNumbers) {
    for (const double value : {largest, -largest, std::ldexp(1.0, 1023), 1e308}) {
        const std::string text = writeWholeNumber(value);
        // Rules out an exponent, a decimal point and words such as "inf", even for the largest
        // values.
        EXPECT_EQ(text.find_first_not_of("-0123456789"), std::string::npos) << text;
        EXPECT_EQ(readNumber(text), value) << text;
    }
    // The largest double is about 1.8e308, so it has 309 digits and no sign.
    EXPECT_EQ(writeWholeNumber(largest).size(), 309u);

    // Whole numbers spread over every binary exponent, both signs.
    for (int exponent = 0; exponent <= 1023; ++exponent) {
        // A repeatable scatter, the same in every run: the unsigned product wraps around, and the
        // remainder gives a fraction from 0 up to but not including 1.
        const double fraction = double((exponent * 2654435761u) % 1000003u) / 1000003.0;
        // The factor lies in [1, 2), so the value keeps the chosen binary exponent and stays
        // finite even at 1023. For small exponents a fractional part is left, which floor removes;
        // exponent 0 gives 1.
        const double value = std::floor(std::ldexp(1.0 + fraction, exponent));
        for (const double signed_value : {value, -value}) {
            ASSERT_EQ(readNumber(writeWholeNumber(signed_value)), signed_value)
                << writeWholeNumber(signed_value);
        }
    }
}

TEST(Floor, RoundsTowardMinusInfinity) {
    // Cutting off the fraction would give 0 here; negative values tell the two kinds of rounding
    // apart.
    EXPECT_EQ(quorvel::floorNumber(-0.5), -1);
    EXPECT_EQ(quorvel::floorNumber(3.99), 3);
    EXPECT_EQ(quorvel::floorNumber(-2), -2);
    EXPECT_EQ(quorvel::floorNumber(18.9), 18);
}

} // namespace
