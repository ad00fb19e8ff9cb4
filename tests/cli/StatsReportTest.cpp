// The pieces of tolvane-stats called directly: escaping, the extra figures,
// the progress bar and meter, and the sources that count and share a file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

#include "cli/FileAnalysis.h"
#include "cli/ProgressBar.h"
#include "cli/ProgressSource.h"
#include "cli/StatsReport.h"
#include "tests/cli/CliTestSupport.h"

using namespace cli_test;

TEST(CliJsonString, EscapesWhatJsonForbidsAndReplacesInvalidUtf8)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain/path.bin", "\"plain/path.bin\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
        {std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001F\\u007F\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
        {"\xFF", "\"" + fffd + "\""},
        {"\xC0\x80", "\"" + fffd + fffd + "\""},                       // overlong NUL
        {"\xE0\x9F\xBF", "\"" + fffd + fffd + fffd + "\""},            // overlong
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},            // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""}, // above U+10FFFF
        {"\xE2\x82", "\"" + fffd + fffd + "\""},                       // cut short at the end
        {"\xE2\x82"
         "A",
         "\"" + fffd + fffd + "A\""},
        {"\x80"
         "A",
         "\"" + fffd + "A\""}, // a lone continuation byte
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(JsonString(input), expected);
}

// Every string of up to two bytes and many random ones: the literal is valid
// JSON (the strict reader checks UTF-8 on its own), and it reads back as the
// input exactly when the input was valid UTF-8.
TEST(CliJsonString, IsValidJsonForAnyBytes)
{
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    std::mt19937 random(3);
    for (int i = 0; i < 20000; ++i) {
        std::string s(random() % 8, '\0');
        for (auto& c : s) // lean towards the bytes that make up multi-byte sequences
            c = static_cast<char>(random() % 3 ? 0x80 + random() % 0x80 : random() % 0x100);
        inputs.push_back(s);
    }
    for (const std::string& input : inputs) {
        const std::string literal = JsonString(input);
        TJson value;
        ASSERT_NO_THROW(value = ParseJson(literal)) << literal;
        ASSERT_EQ(value.Kind, TJson::jkString);
        EXPECT_EQ(value.Text == input, IsValidUtf8(input)) << literal;
    }
}

TEST(CliTextEscapes, CsvFieldsAndPrintablePaths)
{
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(CsvField("cr\r"), "\"cr\r\"");

    EXPECT_EQ(PrintablePath("/tmp/a b"), "/tmp/a b");
    EXPECT_EQ(PrintablePath("a\\b"), "a\\\\b");
    EXPECT_EQ(PrintablePath("\n\t\r\x1B\x7F"), "\\n\\t\\r\\x1B\\x7F");
    EXPECT_EQ(PrintablePath("\xC2\x9B"
                            "2J"),
              "\\xC2\\x9B2J");
    EXPECT_EQ(PrintablePath("\xC2\xA0\xC3\xA9\xFF\xC2"), "\xC2\xA0\xC3\xA9\xFF\xC2");
}

TEST(CliExtraFigures, CasesWorkedOutByHand)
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

TEST(CliShortestDouble, ReadsBackExactly)
{
    EXPECT_EQ(ShortestDouble(8.0), "8");
    EXPECT_EQ(ShortestDouble(127.5), "127.5");
    EXPECT_EQ(ShortestDouble(0.1), "0.1");
    const double third = 1.0 / 3;
    EXPECT_EQ(std::stod(ShortestDouble(third)), third);
}

namespace {

using TClock = TProgressBar::TClock;

TClock::time_point At(int milliseconds)
{
    return TClock::time_point{} + std::chrono::milliseconds(milliseconds);
}

} // namespace

TEST(CliProgressBar, ShowsLateRedrawsSparinglyAndClears)
{
    TProgressBar bar("data.bin", 1000, 60, At(0));
    EXPECT_EQ(bar.Update(100, At(100)), "");
    EXPECT_EQ(bar.Update(400, At(499)), "") << "nothing within the first half second";
    EXPECT_EQ(bar.Finish(), "") << "nothing to clear";

    const std::string first = bar.Update(500, At(600));
    ASSERT_EQ(first.size(), 60u); // carriage return and 59 columns
    EXPECT_EQ(first[0], '\r');
    EXPECT_EQ(first.rfind("\rdata.bin [", 0), 0u) << first;
    EXPECT_NE(first.find(" 50%  500 B of 1000 B"), std::string::npos) << first;
    const std::size_t open = first.find('['), close = first.find(']');
    const std::string cells = first.substr(open + 1, close - open - 1);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), '#'), std::ptrdiff_t(cells.size() / 2));
    EXPECT_EQ(cells.find_first_not_of('#'), cells.size() / 2) << "filled cells first";

    EXPECT_EQ(bar.Update(600, At(700)), "") << "redrawn at most five times a second";
    EXPECT_NE(bar.Update(1000, At(850)).find("100%"), std::string::npos);
    EXPECT_EQ(bar.Finish(), "\r" + std::string(59, ' ') + "\r");
    EXPECT_EQ(bar.Finish(), "");
}

TEST(CliProgressBar, UnknownTotalsLongNamesAndNarrowTerminals)
{
    TProgressBar input("-", std::nullopt, 80, At(0));
    const std::string read = input.Update(3 * 1024 * 1024 / 2, At(600));
    EXPECT_EQ(read.rfind("\r-  1.5 MiB read ", 0), 0u) << read;
    EXPECT_EQ(read.size(), 80u);

    // The tail of the name stays, cut at a character boundary; control bytes
    // and invalid UTF-8 never reach the terminal.
    const std::string name =
        "/very/long/folder/" + std::string(100, 'f') + "/\xC3\xA9t\xC3\xA9\x1B.bin";
    TProgressBar longName(name, 10, 60, At(0));
    const std::string line = longName.Update(5, At(600));
    EXPECT_EQ(line.rfind("\r...", 0), 0u) << line;
    EXPECT_NE(line.find("\xC3\xA9t\xC3\xA9?.bin ["), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1B'), std::string::npos);
    EXPECT_LE(line.size(), 60u + 2) << "two bytes for each accented letter at most";

    TProgressBar bad("\xFF\x80name", 10, 60, At(0));
    EXPECT_EQ(bad.Update(1, At(600)).rfind("\r??name [", 0), 0u);
}

// On a narrow terminal the name gives way first, then the sizes, then the
// bar shrinks; where not even that fits, nothing is drawn. No line is ever
// wider than the terminal less its last column.
TEST(CliProgressBar, NarrowTerminalsShrinkTheBarOrShowNothing)
{
    struct TCase {
        int Columns;
        std::optional<std::uint64_t> Total;
        const char* Start; // what the line starts with; null: nothing drawn
    };
    const TCase cases[] = {
        {60, 1000, "\rdata.bin ["},
        {40, 1000, "\r...n ["}, // the name cut short to its end, the sizes kept
        {30, 1000, "\r ["},     // no room for the name
        {20, 1000, "\r ["},     // the sizes gone: bar and percentage
        {14, 1000, "\r [#"},
        {13, 1000, nullptr}, // not even five cells and the percentage
        {1, 1000, nullptr},
        {20, std::nullopt, "\r....bin  500 B read"}, // a stream: the name and the bytes read
        {15, std::nullopt, "\r..  500 B read"},
        {12, std::nullopt, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Columns);
        TProgressBar bar("data.bin", c.Total, c.Columns, At(0));
        const std::string line = bar.Update(500, At(600));
        if (!c.Start) {
            EXPECT_EQ(line, "");
            EXPECT_EQ(bar.Finish(), "") << "nothing shown, nothing to blank";
            continue;
        }
        EXPECT_EQ(line.rfind(c.Start, 0), 0u) << line;
        EXPECT_EQ(line.size(), static_cast<std::size_t>(c.Columns)) << line;
        if (c.Total) {
            EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
        }
        EXPECT_EQ(bar.Finish(), "\r" + std::string(c.Columns - 1, ' ') + "\r");
    }
}

// A terminal narrowed while the bar shows: the next drawing fits the new
// width, and one too narrow for any bar takes the old line back.
TEST(CliProgressBar, FollowsATerminalThatIsNarrowed)
{
    TProgressBar bar("data.bin", 1000, 60, At(0));
    ASSERT_EQ(bar.Update(100, At(600)).size(), 60u);
    bar.SetColumns(30);
    EXPECT_EQ(bar.Update(200, At(900)).size(), 30u);
    EXPECT_EQ(bar.ShownWidth(), 29u);
    bar.SetColumns(10);
    EXPECT_EQ(bar.Update(300, At(1200)), "\r" + std::string(9, ' ') + "\r");
    EXPECT_EQ(bar.ShownWidth(), 0u);
    EXPECT_EQ(bar.Finish(), "");
}

namespace {

// Delivers a script of reads: a number of bytes, or -1 with an errno.
class TScriptedSource : public TByteSource {
public:
    TScriptedSource(std::string bytes, std::vector<std::int64_t> steps, int error = 0)
        : Bytes_(std::move(bytes)), Steps_(std::move(steps)), Error_(error)
    {
    }
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        if (Next_ >= Steps_.size())
            return 0;
        const std::int64_t step = Steps_[Next_++];
        if (step < 0) {
            errno = Error_;
            return -1;
        }
        const std::size_t n =
            std::min<std::size_t>({static_cast<std::size_t>(step), count, Bytes_.size() - Offset_});
        std::copy_n(Bytes_.data() + Offset_, n, static_cast<char*>(buffer));
        Offset_ += n;
        return static_cast<std::int64_t>(n);
    }

private:
    std::string Bytes_;
    std::vector<std::int64_t> Steps_;
    int Error_;
    std::size_t Offset_ = 0;
    std::size_t Next_ = 0;
};

} // namespace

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

TEST(CliAnalyseSource, SizeIsWhatWasCountedAndFailuresGiveNoFigures)
{
    TProgressMeter meter(-1, "-", std::nullopt);
    // Unknown size (standard input): read to the end in uneven pieces.
    const std::string bytes = "ABBCCC";
    TScriptedSource stream(bytes, {1, 2, 3});
    TByteStatistics stats;
    ASSERT_EQ(AnalyseSource(stream, std::nullopt, meter, stats).Result, arAnalysed);
    EXPECT_EQ(stats.FileSize, 6u);
    EXPECT_EQ(stats.BitsClear, 6 * 8 - stats.BitsSet);
    EXPECT_EQ(stats.BarLengths['A'], 22);
    EXPECT_EQ(stats.BarLengths['B'], 43);
    EXPECT_EQ(stats.BarLengths['C'], 64);

    // A known size stops the reading there; a file that turns out shorter
    // is described as it was read.
    TScriptedSource longer("AAAAAAAA", {8});
    ASSERT_EQ(AnalyseSource(longer, 3, meter, stats).Result, arAnalysed);
    EXPECT_EQ(stats.FileSize, 3u);
    EXPECT_EQ(stats.ByteCounts['A'], 3u) << "the previous analysis was cleared";
    TScriptedSource shorter("AB", {2});
    ASSERT_EQ(AnalyseSource(shorter, 10, meter, stats).Result, arAnalysed);
    EXPECT_EQ(stats.FileSize, 2u);
    EXPECT_EQ(stats.BitsClear, 16 - stats.BitsSet);

    TScriptedSource failing("AB", {1, -1}, EACCES);
    const TAnalysis failed = AnalyseSource(failing, std::nullopt, meter, stats);
    EXPECT_EQ(failed.Result, arReadFailed);
    EXPECT_EQ(failed.Error, EACCES);
}
