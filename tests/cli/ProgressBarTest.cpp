// The progress bar's lines, drawn at given moments.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/ProgressBar.h"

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
    ASSERT_EQ(first.size(), 58u); // carriage return and 57 columns, clear of the last three
    EXPECT_EQ(first[0], '\r');
    EXPECT_EQ(first.rfind("\rdata.bin [", 0), 0u) << first;
    EXPECT_NE(first.find(" 50%  500 B of 1000 B"), std::string::npos) << first;
    const std::size_t open = first.find('['), close = first.find(']');
    const std::string cells = first.substr(open + 1, close - open - 1);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), '#'), std::ptrdiff_t(cells.size() / 2));
    EXPECT_EQ(cells.find_first_not_of('#'), cells.size() / 2) << "filled cells first";

    EXPECT_EQ(bar.Update(600, At(700)), "") << "redrawn at most five times a second";
    EXPECT_NE(bar.Update(1000, At(850)).find("100%"), std::string::npos);
    EXPECT_EQ(bar.Finish(), "\r" + std::string(57, ' ') + "\r");
    EXPECT_EQ(bar.Finish(), "");
}

TEST(CliProgressBar, UnknownTotalsLongNamesAndNarrowTerminals)
{
    TProgressBar input("-", std::nullopt, 80, At(0));
    const std::string read = input.Update(3 * 1024 * 1024 / 2, At(600));
    EXPECT_EQ(read.rfind("\r-  1.5 MiB read ", 0), 0u) << read;
    EXPECT_EQ(read.size(), 78u);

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
// wider than the terminal less its last column and the room for an echoed
// "^C".
TEST(CliProgressBar, NarrowTerminalsShrinkTheBarOrShowNothing)
{
    struct TCase {
        int Columns;
        std::optional<std::uint64_t> Total;
        const char* Start; // what the line starts with; null: nothing drawn
    };
    const TCase cases[] = {
        {62, 1000, "\rdata.bin ["},
        {42, 1000, "\r...n ["}, // the name cut short to its end, the sizes kept
        {32, 1000, "\r ["},     // no room for the name
        {22, 1000, "\r ["},     // the sizes gone: bar and percentage
        {16, 1000, "\r [#"},
        {15, 1000, nullptr}, // not even five cells and the percentage
        {3, 1000, nullptr},
        {1, 1000, nullptr},
        {22, std::nullopt, "\r....bin  500 B read"}, // a stream: the name and the bytes read
        {17, std::nullopt, "\r..  500 B read"},
        {14, std::nullopt, nullptr},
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
        EXPECT_EQ(line.size(), static_cast<std::size_t>(c.Columns - 2)) << line;
        if (c.Total) {
            EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
        }
        EXPECT_EQ(bar.Finish(), std::string("\r").append(c.Columns - 3, ' ').append("\r"));
    }
}

// A terminal narrowed while the bar shows: the next drawing fits the new
// width, and one too narrow for any bar takes the old line back.
TEST(CliProgressBar, FollowsATerminalThatIsNarrowed)
{
    TProgressBar bar("data.bin", 1000, 60, At(0));
    ASSERT_EQ(bar.Update(100, At(600)).size(), 58u);
    bar.SetColumns(30);
    EXPECT_EQ(bar.Update(200, At(900)).size(), 28u);
    EXPECT_EQ(bar.ShownWidth(), 27u);
    bar.SetColumns(10);
    EXPECT_EQ(bar.Update(300, At(1200)), std::string("\r").append(7, ' ').append("\r"));
    EXPECT_EQ(bar.ShownWidth(), 0u);
    EXPECT_EQ(bar.Finish(), "");
}

// Once a file has been read for a second, the line gives the rate and, with
// a total, the time left; of several files named, it counts those done. The
// rate and time give way first on a narrow terminal.
TEST(CliProgressBar, RateTimeLeftAndFilesDone)
{
    constexpr std::uint64_t MiB = 1 << 20;
    struct TCase {
        std::optional<std::uint64_t> Total;
        int Columns;
        std::size_t FilesDone, FilesNamed;
        int AtMilliseconds;
        const char* Start;
        const char* Tail; // what the line ends with before its padding
    };
    const TCase cases[] = {
        {10 * MiB, 100, 0, 1, 999, "\rdata.bin [", " 50%  5.0 MiB of 10.0 MiB"},
        {10 * MiB, 100, 0, 1, 2000, "\rdata.bin [",
         " 50%  5.0 MiB of 10.0 MiB  2.5 MiB/s  0:02 left"},
        {10 * MiB, 100, 0, 1, 2500, "\rdata.bin [", "  2.0 MiB/s  0:03 left"}, // rounded up
        {10 * MiB, 77, 0, 1, 2000, "\rdata.bin [", "  2.5 MiB/s  0:02 left"},
        {10 * MiB, 76, 0, 1, 2000, "\rdata.bin [", " 50%  5.0 MiB of 10.0 MiB"},
        {10 * MiB, 100, 3, 10, 2000, "\r3/10 done  data.bin [", "  0:02 left"},
        {10 * MiB, 100, 0, 2, 500, "\r0/2 done  data.bin [", "5.0 MiB of 10.0 MiB"},
        {10 * MiB, 50, 3, 10, 2000, "\rdata.bin [", " 50%  5.0 MiB of 10.0 MiB"},
        {5 * MiB, 100, 0, 1, 2000, "\rdata.bin [", "  2.5 MiB/s  0:00 left"}, // all read
        {std::nullopt, 100, 0, 1, 2000, "\rdata.bin  5.0 MiB read", "  5.0 MiB read  2.5 MiB/s"},
        {std::nullopt, 100, 1, 3, 999, "\r1/3 done  data.bin  5.0 MiB read", "  5.0 MiB read"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Columns) + " columns at " + std::to_string(c.AtMilliseconds) +
                     " ms");
        TProgressBar bar("data.bin", c.Total, c.Columns, At(0));
        bar.SetFiles(c.FilesDone, c.FilesNamed);
        std::string line = bar.Update(5 * MiB, At(c.AtMilliseconds));
        EXPECT_EQ(line.size(), static_cast<std::size_t>(c.Columns - 2)) << line;
        EXPECT_EQ(line.rfind(c.Start, 0), 0u) << line;
        line.erase(line.find_last_not_of(' ') + 1);
        const std::string tail = c.Tail;
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail) << line;
    }
}

TEST(CliProgressBar, DurationsReadAsOnAClock)
{
    EXPECT_EQ(DurationText(0), "0:00");
    EXPECT_EQ(DurationText(59), "0:59");
    EXPECT_EQ(DurationText(754), "12:34");
    EXPECT_EQ(DurationText(7509), "2:05:09");
}
