/*
 * Carries out a chi-square test of equal frequencies: one function condenses a table of counts
 * into a statistic, the other turns a statistic into a p-value. The p-value is an incomplete gamma
 * ratio, computed by whichever of two expansions suits the arguments. A table without counts and
 * an expansion that does not converge both end in an exception.
 */
#include "chi_square.h"

#include <cmath>
#include <numeric>
#include <stdexcept>

double chiSquareStatistic(const std::vector<std::uint64_t>& counts) {
    const double total =
        static_cast<double>(std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}));
    // Nothing was expected anywhere: every term would be 0/0, and the p-value
    // of that NaN a search that never converges.
    if (total == 0) {
        throw std::invalid_argument("the table has no counts");
    }
    const double expected = total / static_cast<double>(counts.size());
    double statistic = 0;
    for (const std::uint64_t count : counts) {
        const double difference = static_cast<double>(count) - expected;
        // For {5, 15} the expected count is 10, which gives 25/10 + 25/10 = 5.
        statistic += difference * difference / expected;
    }
    return statistic;
}

namespace {

// Regularised upper incomplete gamma Q(a, x), by its series below a + 1 and by
// Lentz's continued fraction above.
double upperIncompleteGammaRatio(double a, double x) {
    if (x <= 0) {
        return 1;
    }
    // Kept as a logarithm because the power and the gamma function would overflow for large a.
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    constexpr double epsilon = 1e-15;
    constexpr int maxIterations = 100000;
    if (x < a + 1) {
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < maxIterations; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::abs(term) < std::abs(sum) * epsilon) {
                // The series yields the lower ratio, hence the subtraction from 1.
                return 1 - sum * std::exp(logPrefix);
            }
        }
    } else {
        // Replaces a denominator that comes out near zero, so the divisions below stay finite.
        constexpr double tiny = 1e-300;
        double b = x + 1 - a;
        double c = 1 / tiny;
        double d = 1 / b;
        double h = d;
        for (int n = 1; n < maxIterations; ++n) {
            const double an = -n * (n - a);
            b += 2;
            d = an * d + b;
            d = std::abs(d) < tiny ? tiny : d;
            c = b + an / c;
            c = std::abs(c) < tiny ? tiny : c;
            d = 1 / d;
            const double delta = d * c;
            h *= delta;
            if (std::abs(delta - 1) < epsilon) {
                return std::exp(logPrefix) * h;
            }
        }
    }
    throw std::runtime_error("incomplete gamma did not converge");
}

} // namespace

double chiSquarePValue(double statistic, double degreesOfFreedom) {
    // Half the degrees of freedom is the gamma shape, and the statistic is halved to match: 2 with
    // 2 degrees gives Q(1, 1) = exp(-1).
    return upperIncompleteGammaRatio(degreesOfFreedom / 2, statistic / 2);
}
