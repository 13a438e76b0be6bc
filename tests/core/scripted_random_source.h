/*
 * Lets a test decide what each random draw gives: the scripted values are used front to back, and
 * a request past their end or a value not below the bound throws std::logic_error.
 */
#pragma once

#include "random_source.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

// Hands out fixed draws in order, and records every bound it was asked for.
class ScriptedRandomSource final : public quorvel::RandomSource {
public:
    explicit ScriptedRandomSource(std::vector<std::uint32_t> draws) : draws_(std::move(draws)) {}

    std::uint32_t uniformBelow(std::uint32_t upperBound) override {
        // Recorded before the checks, so even a refused request leaves its bound behind.
        bounds.push_back(upperBound);
        if (next_ >= draws_.size()) {
            throw std::logic_error("more draws than scripted");
        }
        const std::uint32_t draw = draws_[next_++];
        if (draw >= upperBound) {
            throw std::logic_error("scripted draw outside the bound");
        }
        return draw;
    }

    std::vector<std::uint32_t> bounds;

private:
    std::vector<std::uint32_t> draws_;
    std::size_t next_ = 0;
};
