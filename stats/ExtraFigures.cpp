#include "stats/ExtraFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stats/ChiSquare.h"

TExtraFigures ComputeExtraFigures(const TByteStatistics& stats)
{
    TExtraFigures figures;
    std::uint64_t total = 0;
    // The sum of count * v needs up to 72 bits; it is kept exactly as
    // weightedHigh * 2^32 + weightedLow (32-bit targets have no 128-bit type).
    std::uint64_t weightedHigh = 0, weightedLow = 0;
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t count = stats.ByteCounts[v];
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
        const double count = static_cast<double>(stats.ByteCounts[v]);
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
    figures.ChiSquarePValue = ChiSquarePValue(chiSquare);
    figures.Mean =
        (static_cast<double>(weightedHigh) * 4294967296.0 + static_cast<double>(weightedLow)) / n;
    return figures;
}
