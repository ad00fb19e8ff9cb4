// The pieces of the reports called directly (the formats as a whole are
// checked through the built program).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/ReportFormats.h"

TEST(CliShortestDouble, ReadsBackExactly)
{
    EXPECT_EQ(ShortestDouble(8.0), "8");
    EXPECT_EQ(ShortestDouble(127.5), "127.5");
    EXPECT_EQ(ShortestDouble(0.1), "0.1");
    const double third = 1.0 / 3;
    EXPECT_EQ(std::stod(ShortestDouble(third)), third);
}

// Each figure of a summary line ends where its header does, also for sizes
// and chi-squares of many digits.
TEST(CliSummaryText, ColumnsHoldSixtyFourBitFigures)
{
    const std::string header = SummaryTextHeader();
    std::vector<std::size_t> ends; // one past each header word but the path
    for (std::size_t i = 1; i < header.size(); ++i)
        if (header[i] == ' ' && header[i - 1] != ' ')
            ends.push_back(i);
    ASSERT_EQ(ends.size(), 6u) << header;
    const std::uint64_t sizes[] = {0, 4, 32212254720, 8214124953600, UINT64_MAX / 8};
    for (const std::uint64_t size : sizes) {
        TFileReport report;
        report.Path = "p";
        report.Stats.ByteCounts[0] = size; // one value only: the largest chi-square for its size
        report.Stats.FileSize = size;
        DeriveStatistics(report.Stats, StandardBitMasks, 64);
        report.Extra = ComputeExtraFigures(report.Stats);
        const std::string line = FormatSummaryText(report);
        SCOPED_TRACE(line);
        ASSERT_EQ(line.size(), ends.back() + 2 + 2) << "the figures, two spaces, p, LF";
        for (const std::size_t end : ends) {
            EXPECT_NE(line[end - 1], ' ') << "a figure ends at column " << end;
            EXPECT_EQ(line.substr(end, 2), "  ") << "two spaces after column " << end;
        }
    }
}
