#pragma once

// Q(a, x) = Gamma(a, x) / Gamma(a), the regularized upper incomplete gamma
// function, for a > 0 and x >= 0: 1 at x = 0, falling towards 0 as x grows.
// Relative error below 1e-12 (the factor x^a e^-x / Gamma(a) is formed from
// logarithms of several hundred) until the result passes below the smallest
// double, where it becomes 0.
double UpperRegularizedGamma(double a, double x);

// The chance that bytes drawn uniformly at random give a chi-square statistic
// of at least chiSquare over the 256 byte values: the upper tail of the
// chi-square distribution with 255 degrees of freedom, Q(127.5, chiSquare / 2).
// Near 0 or 1 the counts are far from what random bytes give (too uneven, or
// too even).
double ChiSquarePValue(double chiSquare);
