// The analysis of one source: its size is what was counted.
#include <gtest/gtest.h>

#include <cerrno>

#include "cli/FileAnalysis.h"
#include "cli/ProgressMeter.h"
#include "tests/cli/ScriptedSource.h"

using namespace cli_test;

TEST(CliAnalyseSource, SizeIsWhatWasCountedAndFailuresGiveNoFigures)
{
    TProgressMeter meter(-1, "-", std::nullopt);
    // Unknown size (standard input): read to the end in uneven pieces.
    const std::string bytes = "ABBCCC";
    TScriptedSource stream(bytes, {1, 2, 3});
    TByteStatistics stats;
    ASSERT_EQ(AnalyseSource(stream, std::nullopt, meter, stats).Outcome.Status, ssAnalysed);
    EXPECT_EQ(stats.FileSize, 6u);
    EXPECT_EQ(stats.BitsClear, 6 * 8 - stats.BitsSet);
    EXPECT_EQ(stats.BarLengths['A'], 22);
    EXPECT_EQ(stats.BarLengths['B'], 43);
    EXPECT_EQ(stats.BarLengths['C'], 64);

    // A known size stops the reading there; a file that turns out shorter
    // is described as it was read.
    TScriptedSource longer("AAAAAAAA", {8});
    ASSERT_EQ(AnalyseSource(longer, 3, meter, stats).Outcome.Status, ssAnalysed);
    EXPECT_EQ(stats.FileSize, 3u);
    EXPECT_EQ(stats.ByteCounts['A'], 3u) << "the previous analysis was cleared";
    TScriptedSource shorter("AB", {2});
    ASSERT_EQ(AnalyseSource(shorter, 10, meter, stats).Outcome.Status, ssAnalysed);
    EXPECT_EQ(stats.FileSize, 2u);
    EXPECT_EQ(stats.BitsClear, 16 - stats.BitsSet);

    TScriptedSource failing("AB", {1, -1}, EACCES);
    const TAnalysis failed = AnalyseSource(failing, std::nullopt, meter, stats);
    EXPECT_EQ(failed.Outcome.Status, ssCannotRead);
    EXPECT_EQ(failed.Outcome.Error, EACCES);
}
