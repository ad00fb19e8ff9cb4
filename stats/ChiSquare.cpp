#include "stats/ChiSquare.h"

#include <cmath>
#include <limits>

namespace {

constexpr double Epsilon = std::numeric_limits<double>::epsilon();
constexpr int MaxIterations = 100000;

// log Gamma(a). lgamma writes the sign into a global that threads would
// share, so the one value the p-value needs is computed once, by whichever
// thread comes first (a static's initialisation is guarded).
double LogGamma(double a)
{
    static const double chiSquareHalf = std::lgamma(255.0 / 2);
    return a == 255.0 / 2 ? chiSquareHalf : std::lgamma(a);
}

// x^a e^-x / Gamma(a), the factor both expansions share, formed in logs so
// that neither the power nor the gamma function overflows.
double Prefactor(double a, double x)
{
    return std::exp(a * std::log(x) - x - LogGamma(a));
}

// P(a, x) = 1 - Q(a, x) by its power series, which converges quickly for
// x < a + 1: P = x^a e^-x / Gamma(a + 1) * sum x^n / ((a + 1)...(a + n)).
double LowerBySeries(double a, double x)
{
    double term = 1 / a, sum = term, denominator = a;
    for (int n = 0; n < MaxIterations; ++n) {
        denominator += 1;
        term *= x / denominator;
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * Epsilon)
            break;
    }
    return sum * Prefactor(a, x);
}

// Q(a, x) by its continued fraction, for x >= a + 1, evaluated from the
// front (modified Lentz) so that no tail has to be guessed.
double UpperByContinuedFraction(double a, double x)
{
    constexpr double Tiny = std::numeric_limits<double>::min() / Epsilon;
    double b = x + 1 - a;
    double c = 1 / Tiny;
    double d = 1 / b;
    double fraction = d;
    for (int i = 1; i < MaxIterations; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < Tiny)
            d = Tiny;
        c = b + an / c;
        if (std::fabs(c) < Tiny)
            c = Tiny;
        d = 1 / d;
        const double step = d * c;
        fraction *= step;
        if (std::fabs(step - 1) < Epsilon)
            break;
    }
    return Prefactor(a, x) * fraction;
}

} // namespace

double UpperRegularizedGamma(double a, double x)
{
    if (std::isnan(x))
        return x;
    if (!(x > 0))
        return 1;
    if (std::isinf(x))
        return 0;
    if (x < a + 1)
        return 1 - LowerBySeries(a, x);
    return UpperByContinuedFraction(a, x);
}

double ChiSquarePValue(double chiSquare)
{
    return UpperRegularizedGamma(255.0 / 2, chiSquare / 2);
}
