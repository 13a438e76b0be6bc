#pragma once

#include <cstdint>
#include <vector>

// Pearson's statistic of observed counts against equal expected counts;
// std::invalid_argument for a table with no counts.
double chiSquareStatistic(const std::vector<std::uint64_t>& counts);

// The probability that a chi-square variable with the given degrees of freedom
// is at least the statistic: the p-value of the test.
double chiSquarePValue(double statistic, double degreesOfFreedom);
