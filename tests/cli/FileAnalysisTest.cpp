// The analysis of one source: its size is what was counted; the serial
// sums only where asked for.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "cli/FileAnalysis.h"
#include "cli/ProgressMeter.h"
#include "tests/cli/CliTestSupport.h"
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

#ifndef _WIN32 // the scratch folder, and /proc naming a pipe, are Linux's
// The sums of the bytes in their order are counted only when the scan is
// asked to, on both roads: a regular file (in stripes when large) and a
// stream.
TEST(CliAnalyseInput, SerialSumsOnlyWhenAsked)
{
    TScratchFolder scratch;
    std::string large(3u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 131 + i / 7);
    const std::string paths[] = {scratch.Write("small", "ABBCCC"), scratch.Write("large", large)};
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "asked" : "not asked");
        TScanOptions scan;
        scan.SerialSums = serial;
        for (const unsigned threads : {0u, 4u}) {
            scan.Threads = threads;
            for (const std::string& path : paths) {
                SCOPED_TRACE(path);
                TInput input(path, false);
                TByteStatistics stats;
                ASSERT_EQ(AnalyseInput(input, path, -1, stats, scan).Outcome.Status, ssAnalysed);
                EXPECT_EQ(stats.Serial.Counted, serial);
                EXPECT_EQ(stats.Serial.Length, serial ? stats.FileSize : 0u);
            }
        }
        // A pipe, named by its descriptor: read as a stream.
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ASSERT_EQ(::write(pipe[1], "ABBCCC", 6), 6);
        ::close(pipe[1]);
        const std::string path = "/proc/self/fd/" + std::to_string(pipe[0]);
        TInput input(path, false);
        ASSERT_FALSE(input.Regular());
        TByteStatistics stats;
        ASSERT_EQ(AnalyseInput(input, path, -1, stats, scan).Outcome.Status, ssAnalysed);
        ::close(pipe[0]);
        EXPECT_EQ(stats.FileSize, 6u);
        EXPECT_EQ(stats.Serial.Counted, serial);
        EXPECT_EQ(stats.Serial.Length, serial ? 6u : 0u);
    }
}
#endif
