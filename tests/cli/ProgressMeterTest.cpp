// The progress meter, fed by the sources that read a file, from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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

namespace {

// A clock the test moves by hand, from any thread.
class TTestClock {
public:
    TProgressBar::TClock::time_point Now() const
    {
        return TProgressBar::TClock::time_point{} + std::chrono::milliseconds(Milliseconds_.load());
    }
    void Advance(int milliseconds) { Milliseconds_ += milliseconds; }
    TProgressMeter::TClockFunction Function() const
    {
        return [this] { return Now(); };
    }

private:
    std::atomic<int> Milliseconds_{0};
};

// What was written to a pipe so far.
std::string Drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

} // namespace

// The meter goes by its clock: nothing within the first half second, then
// at most five drawings a second, and the line blanked at the end.
TEST(CliProgressMeter, DrawsWhenItsClockSays)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
    TTestClock clock;
    {
        TProgressMeter meter(pipeFds[1], "file", 1000, clock.Function()); // a pipe: 80 columns
        clock.Advance(499);
        meter.Add(100);
        EXPECT_EQ(Drain(pipeFds[0]), "") << "nothing within the first half second";
        clock.Advance(1);
        meter.Add(400);
        const std::string first = Drain(pipeFds[0]);
        EXPECT_EQ(first.size(), 80u);
        EXPECT_EQ(first.rfind("\rfile [", 0), 0u) << first;
        EXPECT_NE(first.find(" 50%"), std::string::npos) << first;
        clock.Advance(199);
        meter.Add(100);
        EXPECT_EQ(Drain(pipeFds[0]), "") << "redrawn at most five times a second";
        clock.Advance(1);
        meter.Add(100);
        EXPECT_NE(Drain(pipeFds[0]).find(" 70%"), std::string::npos);
        meter.Finish();
        EXPECT_EQ(Drain(pipeFds[0]), "\r" + std::string(79, ' ') + "\r");
    }
    EXPECT_EQ(Drain(pipeFds[0]), "") << "blanked once only";
    ::close(pipeFds[1]);
    ::close(pipeFds[0]);
}

// Readers on several threads feed one meter while its clock moves on: the
// terminal gets whole lines only, never two drawings mixed, and the bar is
// blanked at the end.
TEST(CliProgressMeter, DrawsWholeLinesFromManyThreads)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
    constexpr std::uint64_t total = 4 * 100000;
    TTestClock clock;
    {
        TProgressMeter meter(pipeFds[1], "file", total, clock.Function()); // a pipe: 80 columns
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&meter, &clock] {
                // Four seconds in all go by on the meter's clock: a few dozen
                // drawings at most, well within what the pipe holds.
                for (int i = 0; i < 100000; ++i) {
                    meter.Add(1);
                    if (i % 1000 == 0)
                        clock.Advance(10);
                }
            });
        for (auto& reader : readers)
            reader.join();
        EXPECT_EQ(meter.Total(), total);
        meter.Finish();
    }
    ::close(pipeFds[1]);
    const std::string text = Drain(pipeFds[0]);
    ::close(pipeFds[0]);
    const std::string clear = "\r" + std::string(79, ' ') + "\r";
    ASSERT_GT(text.size(), clear.size()) << "nothing drawn in four seconds";
    EXPECT_EQ(text.substr(text.size() - clear.size()), clear);
    const std::string lines = text.substr(0, text.size() - clear.size());
    EXPECT_EQ(lines.size() % 80, 0u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\r'), std::ptrdiff_t(lines.size() / 80));
    for (std::size_t at = 0; at < lines.size(); at += 80) {
        EXPECT_EQ(lines[at], '\r');
        EXPECT_EQ(lines.compare(at + 1, 6, "file ["), 0) << lines.substr(at, 80);
    }
}
