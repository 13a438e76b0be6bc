#pragma once

#include <string>

namespace quorvel {

// The length field as the rule sees it: a text it reads and writes in place.
class TextField {
public:
    virtual ~TextField() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
};

inline constexpr double shortestLength = 4;
inline constexpr double longestLength = 18;

// Brings the field's text to the decimal text of a whole number from 4 to 18:
// the floor of what it reads as, else the nearer bound. Each step reads the
// field afresh, so it sees what the step before it wrote.
void applyLengthRule(TextField& field);

} // namespace quorvel
