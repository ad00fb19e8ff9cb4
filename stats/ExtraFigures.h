#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "stats/ByteStatistics.h"

// Figures beyond the window's, derived from the 256 counts as those of
// DeriveStatistics are, so that any front end can show them; the serial
// correlation and the Monte Carlo pi also need the sums of the bytes in
// their order (stats.Serial), and stay empty without them. For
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
    // The serial correlation coefficient of the bytes, each against the
    // next and the last against the first (-1 to 1): undefined with fewer
    // than two different values. From the exact integer sums, with one
    // rounding of the numerator and one of the denominator.
    std::optional<double> SerialCorrelation;
    // 4 times the share of six-byte groups (from the start; a last partial
    // group is left out) whose point lies in the circle, and its distance
    // from pi in percent of pi: undefined below six bytes.
    std::optional<double> MonteCarloPi;
    std::optional<double> MonteCarloPiError;
};

TExtraFigures ComputeExtraFigures(const TByteStatistics& stats);

// The figures of ComputeExtraFigures that the 256 counts give cheaply, as
// it computes them: for the blocks of a file, each of which has its own.
struct TCountFigures {
    double Entropy = 0;
    std::optional<double> ChiSquare;
    std::optional<double> Mean;
    int DistinctValues = 0;
};
TCountFigures ComputeCountFigures(const std::array<std::uint64_t, 256>& counts);
// The serial correlation of ComputeExtraFigures, of bytes with these counts
// and serial sums (of the same bytes).
std::optional<double> ComputeSerialCorrelation(const std::array<std::uint64_t, 256>& counts,
                                               const TSerialSums& serial);
