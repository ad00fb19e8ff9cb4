// The progress meter, fed by the sources that read a file, from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "cli/ProgressMeter.h"
#include "cli/ProgressSource.h"
#include "stats/ByteStatistics.h"
#include "tests/cli/ScriptedSource.h"

using namespace cli_test;

#ifndef O_BINARY
#define O_BINARY 0 // no text mode to leave out on POSIX systems
#endif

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

// A file the meter writes to as to a terminal that is not one (80 columns);
// Drain reads what was written since it last read.
class TCapturedOutput {
public:
    explicit TCapturedOutput(const std::string& name)
        : Path_((std::filesystem::temp_directory_path() /
                 ("tolvane-meter-" + std::to_string(::getpid()) + "-" + name))
                    .string())
    {
        WriteFd = ::open(Path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
    }
    ~TCapturedOutput()
    {
        CloseWriting();
        std::filesystem::remove(Path_);
    }
    TCapturedOutput(const TCapturedOutput&) = delete;
    TCapturedOutput& operator=(const TCapturedOutput&) = delete;

    std::string Drain()
    {
        std::ifstream file(Path_, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(Read_));
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        Read_ += text.size();
        return text;
    }
    void CloseWriting()
    {
        if (WriteFd >= 0)
            ::close(WriteFd);
        WriteFd = -1;
    }

    int WriteFd = -1;

private:
    std::string Path_;
    std::size_t Read_ = 0;
};

} // namespace

// The meter goes by its clock: nothing within the first half second, then
// at most five drawings a second, and the line blanked at the end.
TEST(CliProgressMeter, DrawsWhenItsClockSays)
{
    TCapturedOutput output("clock");
    ASSERT_GE(output.WriteFd, 0);
    TTestClock clock;
    {
        TProgressMeter meter(output.WriteFd, "file", 1000, clock.Function()); // 80 columns
        clock.Advance(499);
        meter.Add(100);
        EXPECT_EQ(output.Drain(), "") << "nothing within the first half second";
        clock.Advance(1);
        meter.Add(400);
        const std::string first = output.Drain();
        EXPECT_EQ(first.size(), 78u); // a carriage return and 77 columns
        EXPECT_EQ(first.rfind("\rfile [", 0), 0u) << first;
        EXPECT_NE(first.find(" 50%"), std::string::npos) << first;
        clock.Advance(199);
        meter.Add(100);
        EXPECT_EQ(output.Drain(), "") << "redrawn at most five times a second";
        clock.Advance(1);
        meter.Add(100);
        EXPECT_NE(output.Drain().find(" 70%"), std::string::npos);
        meter.Finish();
        EXPECT_EQ(output.Drain(), "\r" + std::string(77, ' ') + "\r");
    }
    EXPECT_EQ(output.Drain(), "") << "blanked once only";
}

// Readers on several threads feed one meter while its clock moves on: the
// terminal gets whole lines only, never two drawings mixed, and the bar is
// blanked at the end.
TEST(CliProgressMeter, DrawsWholeLinesFromManyThreads)
{
    TCapturedOutput output("threads");
    ASSERT_GE(output.WriteFd, 0);
    constexpr std::uint64_t total = 4 * 100000;
    TTestClock clock;
    {
        TProgressMeter meter(output.WriteFd, "file", total, clock.Function()); // 80 columns
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&meter, &clock] {
                // Four seconds in all go by on the meter's clock: a few dozen
                // drawings at most.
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
    output.CloseWriting();
    const std::string text = output.Drain();
    const std::string clear = "\r" + std::string(77, ' ') + "\r";
    ASSERT_GT(text.size(), clear.size()) << "nothing drawn in four seconds";
    EXPECT_EQ(text.substr(text.size() - clear.size()), clear);
    const std::string lines = text.substr(0, text.size() - clear.size());
    EXPECT_EQ(lines.size() % 78, 0u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\r'), std::ptrdiff_t(lines.size() / 78));
    for (std::size_t at = 0; at < lines.size(); at += 78) {
        EXPECT_EQ(lines[at], '\r');
        EXPECT_EQ(lines.compare(at + 1, 6, "file ["), 0) << lines.substr(at, 78);
    }
}
