#include "length_rule.h"

#include "number_text.h"

namespace quorvel {
namespace {

double wholeValueOf(const TextField& field) {
    return floorNumber(readNumber(field.text()));
}

} // namespace

void applyLengthRule(TextField& field) {
    // Written back every time, also when the text already was in range.
    field.setText(writeWholeNumber(wholeValueOf(field)));
    if (wholeValueOf(field) < shortestLength) {
        field.setText(writeWholeNumber(shortestLength));
    }
    if (wholeValueOf(field) > longestLength) {
        field.setText(writeWholeNumber(longestLength));
    }
}

} // namespace quorvel
