// The length rule: whatever the field held, it ends with the text of a whole
// number from 4 to 18, after one write or two, having read the field three
// times. Slow inputs (anything worse than linear) are caught by -timeout.
#include "length_rule.h"

#include <cstdint>
#include <string>

namespace {

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

class CountingField final : public quorvel::TextField {
public:
    explicit CountingField(std::string text) : text_(std::move(text)) {}
    std::string text() const override {
        ++reads;
        return text_;
    }
    void setText(const std::string& text) override {
        text_ = text;
        ++writes;
    }
    mutable int reads = 0;
    int writes = 0;

private:
    std::string text_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CountingField field(std::string(reinterpret_cast<const char*>(data), size));
    quorvel::applyLengthRule(field);
    const int ruleReads = field.reads;
    const std::string result = field.text();
    bool inRange = false;
    for (int length = 4; length <= 18; ++length) {
        inRange = inRange || result == std::to_string(length);
    }
    require(inRange);
    require(field.writes == 1 || field.writes == 2);
    require(ruleReads == 3);
    return 0;
}
