#include "stats/ExtraFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stats/ChiSquare.h"

namespace {

// An unsigned integer of 192 bits in 32-bit limbs, least significant first:
// enough for the products of the serial correlation (n times a sum of
// products of bytes, below 2^144), on targets with no 128-bit type too.
struct TWide {
    static constexpr int Limbs = 6;
    std::uint32_t Limb[Limbs]{};
};

TWide Wide(std::uint64_t high, std::uint64_t low)
{
    TWide w;
    w.Limb[0] = static_cast<std::uint32_t>(low);
    w.Limb[1] = static_cast<std::uint32_t>(low >> 32);
    w.Limb[2] = static_cast<std::uint32_t>(high);
    w.Limb[3] = static_cast<std::uint32_t>(high >> 32);
    return w;
}

TWide Add(const TWide& a, const TWide& b)
{
    TWide sum;
    std::uint64_t carry = 0;
    for (int i = 0; i < TWide::Limbs; ++i) {
        carry += std::uint64_t{a.Limb[i]} + b.Limb[i];
        sum.Limb[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    return sum;
}

// a - b for a >= b.
TWide Subtract(const TWide& a, const TWide& b)
{
    TWide difference;
    std::int64_t borrow = 0;
    for (int i = 0; i < TWide::Limbs; ++i) {
        std::int64_t limb = std::int64_t{a.Limb[i]} - b.Limb[i] - borrow;
        borrow = limb < 0 ? 1 : 0;
        difference.Limb[i] = static_cast<std::uint32_t>(limb + (borrow << 32));
    }
    return difference;
}

// The low 192 bits of a * b; the callers' products fit.
TWide Multiply(const TWide& a, const TWide& b)
{
    TWide product;
    for (int i = 0; i < TWide::Limbs; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; i + j < TWide::Limbs; ++j) {
            carry += std::uint64_t{a.Limb[i]} * b.Limb[j] + product.Limb[i + j];
            product.Limb[i + j] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
    }
    return product;
}

bool Less(const TWide& a, const TWide& b)
{
    for (int i = TWide::Limbs - 1; i >= 0; --i)
        if (a.Limb[i] != b.Limb[i])
            return a.Limb[i] < b.Limb[i];
    return false;
}

bool IsZero(const TWide& w)
{
    for (const std::uint32_t limb : w.Limb)
        if (limb != 0)
            return false;
    return true;
}

// The nearest double, but for a rounding in the last place: the top 64
// significant bits are exact in a long double of 64 or more, and within
// one part in 2^53 in a double.
double ToDouble(const TWide& w)
{
    long double value = 0;
    for (int i = TWide::Limbs - 1; i >= 0; --i)
        value = value * 4294967296.0L + w.Limb[i];
    return static_cast<double>(value);
}

// Knuth's serial correlation coefficient of n bytes: with the sums of the
// bytes, of their squares and of each byte times the next (the last times
// the first), (n * products - sum^2) / (n * squares - sum^2); undefined
// where the denominator is 0 (all bytes equal).
} // namespace

std::optional<double> ComputeSerialCorrelation(const std::array<std::uint64_t, 256>& counts,
                                               const TSerialSums& serial)
{
    TWide sum, squares;
    for (int v = 0; v < 256; ++v) {
        const TWide count = Wide(0, counts[v]);
        const auto value = static_cast<std::uint64_t>(v);
        sum = Add(sum, Multiply(count, Wide(0, value)));
        squares = Add(squares, Multiply(count, Wide(0, value * value)));
    }
    TWide products = Wide(serial.PairsHigh, serial.PairsLow);
    products = Add(products, Wide(0, std::uint64_t{serial.Last} * serial.First));
    const TWide n = Wide(0, serial.Length);
    const TWide sumSquared = Multiply(sum, sum);
    const TWide denominator = Subtract(Multiply(n, squares), sumSquared);
    if (IsZero(denominator))
        return std::nullopt;
    const TWide scaled = Multiply(n, products);
    const double numerator = Less(scaled, sumSquared) ? -ToDouble(Subtract(sumSquared, scaled))
                                                      : ToDouble(Subtract(scaled, sumSquared));
    return numerator / ToDouble(denominator);
}

TCountFigures ComputeCountFigures(const std::array<std::uint64_t, 256>& counts)
{
    TCountFigures figures;
    std::uint64_t total = 0;
    // The sum of count * v needs up to 72 bits; it is kept exactly as
    // weightedHigh * 2^32 + weightedLow (32-bit targets have no 128-bit type).
    std::uint64_t weightedHigh = 0, weightedLow = 0;
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t count = counts[v];
        total += count;
        weightedHigh += (count >> 32) * static_cast<unsigned>(v);
        weightedLow += (count & 0xFFFFFFFFu) * static_cast<unsigned>(v);
        if (count)
            ++figures.DistinctValues;
    }
    if (total == 0)
        return figures;

    const double n = static_cast<double>(total);
    const double expected = n / 256;
    double entropy = 0, chiSquare = 0;
    for (int v = 0; v < 256; ++v) {
        const double count = static_cast<double>(counts[v]);
        if (count > 0) {
            const double p = count / n;
            entropy -= p * std::log2(p);
        }
        const double excess = count - expected;
        chiSquare += excess * excess / expected;
    }
    // Rounding may leave a hair outside 0..8 (or a negative zero for a
    // single value); the exact figure never is.
    figures.Entropy = std::clamp(entropy, 0.0, 8.0) + 0.0;
    figures.ChiSquare = chiSquare;
    figures.Mean =
        (static_cast<double>(weightedHigh) * 4294967296.0 + static_cast<double>(weightedLow)) / n;
    return figures;
}

TExtraFigures ComputeExtraFigures(const TByteStatistics& stats)
{
    TExtraFigures figures;
    const TCountFigures counted = ComputeCountFigures(stats.ByteCounts);
    figures.Entropy = counted.Entropy;
    figures.ChiSquare = counted.ChiSquare;
    figures.Mean = counted.Mean;
    figures.DistinctValues = counted.DistinctValues;
    if (!counted.ChiSquare)
        return figures;
    figures.ChiSquarePValue = ChiSquarePValue(*counted.ChiSquare);
    std::uint64_t total = 0;
    for (const std::uint64_t count : stats.ByteCounts)
        total += count;

    // The figures of the bytes in their order, where their sums were
    // counted over exactly these bytes.
    const TSerialSums& serial = stats.Serial;
    if (!serial.Counted || serial.Length != total)
        return figures;
    figures.SerialCorrelation = ComputeSerialCorrelation(stats.ByteCounts, serial);
    if (serial.Groups > 0) {
        constexpr double Pi = 3.14159265358979323846;
        const double pi =
            4.0 * static_cast<double>(serial.Hits) / static_cast<double>(serial.Groups);
        figures.MonteCarloPi = pi;
        figures.MonteCarloPiError = 100.0 * std::fabs(pi - Pi) / Pi;
    }
    return figures;
}
