#pragma once
#include <optional>

#include "stats/ByteStatistics.h"

// Figures beyond the window's, derived from the 256 counts alone as those of
// DeriveStatistics are, so that any front end can show them. For
// an empty file Mean, ChiSquare and ChiSquarePValue are undefined and stay
// empty; Entropy and DistinctValues are 0.
struct TExtraFigures {
    // Shannon entropy of the byte values, in bits per byte (0 to 8).
    double Entropy = 0;
    // Pearson's chi-square of the counts against a uniform distribution
    // (255 degrees of freedom).
    std::optional<double> ChiSquare;
    // The upper tail of the chi-square distribution at ChiSquare: the chance
    // that uniformly random bytes give a chi-square at least this large.
    std::optional<double> ChiSquarePValue;
    // Arithmetic mean of the bytes.
    std::optional<double> Mean;
    // Byte values that occur at least once.
    int DistinctValues = 0;
};

TExtraFigures ComputeExtraFigures(const TByteStatistics& stats);
