/*
 * Runs the length rule on a fake text field and compares each text it writes, in order, with a
 * table. The field starts with what a user might have typed; the rule reads it and writes back a
 * whole number, then a second one if the first lies outside 4 to 18. Recording the writes, and not
 * just the final text, shows that the intermediate value appears first and that a number in range
 * is written only once.
 */
#include "length_rule.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A field that remembers every text written into it.
class RecordingField final : public quorvel::TextField {
public:
    // The starting text is not recorded, so `writes` holds only what the rule itself wrote.
    explicit RecordingField(std::string text) : text_(std::move(text)) {}
    std::string text() const override { return text_; }
    void setText(const std::string& text) override {
        text_ = text;
        writes.push_back(text);
    }
    std::vector<std::string> writes;

private:
    std::string text_;
};

struct RuleCase {
    const char* name;
    std::string typed;
    std::vector<std::string> writes; // in order; the last is what the field ends with
    friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
};

class LengthRule : public testing::TestWithParam<RuleCase> {};

TEST_P(LengthRule, EndsWithWholeNumberInRange) {
    RecordingField field(GetParam().typed);
    quorvel::applyLengthRule(field);
    EXPECT_EQ(field.writes, GetParam().writes);
    // Calling back() needs at least one expected write, so a case must not have an empty list.
    EXPECT_EQ(field.text(), GetParam().writes.back());
}

// The first write is the number read and rounded down, the second the limit it was moved to.
// "3.99" gives "3", then "4"; "-0.5" gives "-1", not "0", because it rounds toward minus infinity;
// "18.9" becomes "18" and needs no second write. Text that is no number counts as 0. Eighteen
// nines come out as 1 with eighteen zeros, since doubles of that size are 128 apart.
INSTANTIATE_TEST_SUITE_P(
    Texts, LengthRule,
    testing::Values(
        RuleCase{"in_range_written_once", "10", {"10"}}, RuleCase{"shortest", "4", {"4"}},
        RuleCase{"longest", "18", {"18"}}, RuleCase{"zero", "0", {"0", "4"}},
        RuleCase{"just_below_four", "3.99", {"3", "4"}}, RuleCase{"negative", "-2", {"-2", "4"}},
        RuleCase{"negative_fraction", "-0.5", {"-1", "4"}}, RuleCase{"fraction", "12.7", {"12"}},
        RuleCase{"floors_into_range", "18.9", {"18"}}, RuleCase{"just_above", "19", {"19", "18"}},
        RuleCase{"hundred", "100", {"100", "18"}}, RuleCase{"twenty_five", "25", {"25", "18"}},
        RuleCase{"empty", "", {"0", "4"}}, RuleCase{"letters", "abc", {"0", "4"}},
        RuleCase{"trailing_text", "12abc", {"12"}}, RuleCase{"leading_blanks", "  7", {"7"}},
        RuleCase{"plus_sign", "+5", {"5"}}, RuleCase{"decimal_comma", "1,5", {"1", "4"}},
        RuleCase{"nan", "nan", {"0", "4"}}, RuleCase{"inf", "inf", {"0", "4"}},
        RuleCase{"overflow",
                 "1e400",
                 {"179769313486231570814527423731704356798070567525844996598917476803157260780028"
                  "538760589558632766878171540458953514382464234321326889464182768467546703537516"
                  "986049910576551282076245490090389328944075868508455133942304583236903222948165"
                  "808559332123348274797826204144723168738177180919299881250404026184124858368",
                  "18"}},
        RuleCase{"negative_overflow",
                 "-1e400",
                 {"-17976931348623157081452742373170435679807056752584499659891747680315726078002"
                  "853876058955863276687817154045895351438246423432132688946418276846754670353751"
                  "698604991057655128207624549009038932894407586850845513394230458323690322294816"
                  "5808559332123348274797826204144723168738177180919299881250404026184124858368",
                  "4"}},
        RuleCase{"many_digits", std::string(18, '9'), {"1000000000000000000", "18"}},
        // Only ASCII digits make a number; other scripts read as text.
        RuleCase{"arabic_indic_digits", "\u0661\u0662", {"0", "4"}},
        RuleCase{"fullwidth_digits", "\uFF11\uFF12", {"0", "4"}},
        RuleCase{"right_to_left_mark_first", "\u200F12", {"0", "4"}},
        RuleCase{"emoji_after_number", "12\U0001F600", {"12"}},
        RuleCase{"emoji_only", "\U0001F600", {"0", "4"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LengthRuleLargeInput, MegabyteOfDigitsEndsAtLongest) {
    // 1048576 sevens, far beyond what a double can hold, so the value must saturate instead of
    // becoming infinite.
    RecordingField field(std::string(1 << 20, '7'));
    quorvel::applyLengthRule(field);
    EXPECT_EQ(field.text(), "18");
    // A fatal check, because the next line indexes into the list.
    ASSERT_EQ(field.writes.size(), 2u);
    EXPECT_EQ(field.writes[0].size(), 309u); // saturated at the largest double
}

} // namespace
