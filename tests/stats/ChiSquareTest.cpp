// The chi-square p-value against published table values and against a
// closed form that shares nothing with the program's series and fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stats/ChiSquare.h"

namespace {

// For a = n + 1/2: Q(a, x) = erfc(sqrt x) + e^-x * sum over k = 1..n of
// x^(k - 1/2) / Gamma(k + 1/2), every term positive, in long double.
long double HalfIntegerUpperGamma(int n, long double x)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    long double term = std::sqrt(x) / (std::sqrt(pi) / 2); // k = 1: x^(1/2) / Gamma(3/2)
    long double sum = 0;
    for (int k = 1; k <= n; ++k) {
        sum += term;
        term *= x / (k + 0.5L);
    }
    return std::erfc(std::sqrt(x)) + std::exp(-x) * sum;
}

} // namespace

// Critical values of the chi-square distribution with 255 degrees of
// freedom as tables give them, and its median.
TEST(ChiSquarePValue, MatchesPublishedValues)
{
    const struct {
        double ChiSquare, PValue, Tolerance;
    } cases[] = {
        {254.334, 0.5, 1e-4},   // the median, about 255 (1 - 2 / (9 * 255))^3
        {293.2478, 0.05, 1e-5}, // the upper 5 % point
        {310.457, 0.01, 1e-5},  // the upper 1 % point
        {219.025, 0.95, 1e-5},  // the lower 5 % point
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ChiSquarePValue(c.ChiSquare), c.PValue, c.Tolerance) << c.ChiSquare;
}

TEST(ChiSquarePValue, AgreesWithTheClosedFormEverywhere)
{
    // Both sides of a + 1, where the program changes method, far into both
    // tails and at the points where it switches.
    const double points[] = {0.5,     10,  100, 200, 240, 254, 255, 256, 256.999, 257,
                             257.001, 258, 270, 300, 350, 400, 500, 700, 1000,    1300};
    for (const double x : points) {
        SCOPED_TRACE(x);
        const long double expected = HalfIntegerUpperGamma(127, x / 2.0L);
        const double p = ChiSquarePValue(x);
        EXPECT_NEAR(p, static_cast<double>(expected),
                    1e-12 * static_cast<double>(expected) + 1e-300);
    }
    // Falling all the way, 1 at 0 and 0 at infinity.
    EXPECT_EQ(ChiSquarePValue(0), 1.0);
    EXPECT_EQ(ChiSquarePValue(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_TRUE(std::isnan(ChiSquarePValue(std::nan(""))));
    double previous = 1;
    for (double x = 1; x < 2000; x *= 1.05) {
        const double p = ChiSquarePValue(x);
        EXPECT_LE(p, previous) << x;
        EXPECT_GE(p, 0.0);
        previous = p;
    }
}

TEST(UpperRegularizedGamma, KnownSmallCases)
{
    for (const double x : {0.01, 0.5, 1.0, 3.0, 10.0, 40.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(UpperRegularizedGamma(1, x), std::exp(-x), 1e-15 * std::max(1.0, std::exp(-x)));
        EXPECT_NEAR(UpperRegularizedGamma(0.5, x), std::erfc(std::sqrt(x)),
                    1e-14 * std::erfc(std::sqrt(x)) + 1e-300);
        EXPECT_NEAR(UpperRegularizedGamma(2, x), (1 + x) * std::exp(-x),
                    1e-14 * (1 + x) * std::exp(-x));
    }
}
