// The figures tolvane-stats adds to the window's.
#include <gtest/gtest.h>

#include <cmath>

#include "stats/ExtraFigures.h"

TEST(ExtraFigures, CasesWorkedOutByHand)
{
    // One value N times: entropy exactly +0; chi-square (N - E)^2/E + 255 E = 255 N.
    TByteStatistics one;
    one.ByteCounts[200] = 1000;
    const TExtraFigures single = ComputeExtraFigures(one);
    EXPECT_EQ(single.Entropy, 0.0);
    EXPECT_FALSE(std::signbit(single.Entropy));
    EXPECT_DOUBLE_EQ(*single.ChiSquare, 255.0 * 1000);
    EXPECT_EQ(*single.Mean, 200.0);
    EXPECT_EQ(single.DistinctValues, 1);

    // Counts far beyond 32 bits, and a weighted sum beyond 64: 0 and 255
    // 2^62 times each. Entropy 1, mean 127.5, chi-square 2^55 * 32512.
    TByteStatistics huge;
    huge.ByteCounts[0] = huge.ByteCounts[255] = std::uint64_t{1} << 62;
    const TExtraFigures big = ComputeExtraFigures(huge);
    EXPECT_EQ(big.Entropy, 1.0);
    EXPECT_EQ(*big.Mean, 127.5);
    EXPECT_EQ(*big.ChiSquare, std::ldexp(32512.0, 55));
    EXPECT_EQ(big.DistinctValues, 2);

    const TExtraFigures empty = ComputeExtraFigures(TByteStatistics{});
    EXPECT_EQ(empty.Entropy, 0.0);
    EXPECT_FALSE(empty.Mean.has_value());
    EXPECT_FALSE(empty.ChiSquare.has_value());
    EXPECT_EQ(empty.DistinctValues, 0);
}
