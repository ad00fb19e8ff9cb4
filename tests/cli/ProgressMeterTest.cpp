// The progress meter, fed by the sources that read a file, from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "cli/ProgressMeter.h"
#include "cli/ProgressSource.h"
#include "stats/ByteStatistics.h"
#include "tests/cli/ScriptedSource.h"

using namespace cli_test;

TEST(CliProgressSource, CountsWhatPassesAndKeepsTheError)
{
    TScriptedSource inner("AABBB", {2, 3, -1}, EIO);
    TProgressMeter meter(-1, "x", std::nullopt);
    TProgressSource source(inner, meter);
    TByteStatistics stats;
    stats.FileSize = 100;
    CountBytes(source, stats);
    EXPECT_EQ(source.BytesRead(), 5u);
    EXPECT_EQ(meter.Total(), 5u);
    EXPECT_TRUE(source.Failed());
    EXPECT_EQ(source.Error(), EIO);
    EXPECT_EQ(stats.ByteCounts['A'], 2u);
    EXPECT_EQ(stats.ByteCounts['B'], 3u);
}

// Readers on several threads feed one meter: the terminal gets whole lines
// only, never two drawings mixed, and the bar is blanked at the end.
TEST(CliProgressMeter, DrawsWholeLinesFromManyThreads)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
    constexpr std::uint64_t total = 4 * 100000;
    {
        TProgressMeter meter(pipeFds[1], "file", total); // a pipe: 80 columns
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&meter] {
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
                for (int i = 0; i < 100000; ++i) {
                    meter.Add(1);
                    if (i % 1000 == 0)
                        std::this_thread::sleep_until(
                            std::min(until, std::chrono::steady_clock::now() +
                                                std::chrono::milliseconds(8)));
                }
            });
        for (auto& reader : readers)
            reader.join();
        EXPECT_EQ(meter.Total(), total);
        meter.Finish();
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    const std::string clear = "\r" + std::string(79, ' ') + "\r";
    ASSERT_GT(text.size(), clear.size()) << "nothing drawn in 0.8 s";
    EXPECT_EQ(text.substr(text.size() - clear.size()), clear);
    const std::string lines = text.substr(0, text.size() - clear.size());
    EXPECT_EQ(lines.size() % 80, 0u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\r'), std::ptrdiff_t(lines.size() / 80));
    for (std::size_t at = 0; at < lines.size(); at += 80) {
        EXPECT_EQ(lines[at], '\r');
        EXPECT_EQ(lines.compare(at + 1, 6, "file ["), 0) << lines.substr(at, 80);
    }
}
