// The built tolvane-stats, run as a script would run it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <set>
#include <string_view>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "sys/Files.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/stats/StatsTestSupport.h"

using namespace cli_test;

namespace {

// A count of zero or less gives an empty string, as the loop then does not run.
std::string Repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Independent fills these members by position in its return statement, so their order here and the
// order there must change together.
struct TIndependentFigures {
    double Entropy, ChiSquare, Mean;
    int Distinct;
};

// From the raw bytes, with other formulas than the program's:
// H = log2 N - (sum c log2 c) / N, and chi-square = 256/N * sum c^2 - N in
// exact integers.
TIndependentFigures Independent(const std::string& bytes)
{
    std::uint64_t counts[256] = {};
    std::uint64_t sum = 0;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up is negative; without the cast it would index
        // before the start of counts. The sum below needs the same cast, or such bytes would lower
        // the mean.
        ++counts[static_cast<unsigned char>(c)];
        sum += static_cast<unsigned char>(c);
    }
    // n is a divisor and goes into log2, so the caller must pass at least one byte. All the
    // fixtures handed to this function do.
    const double n = static_cast<double>(bytes.size());
    double cLogC = 0;
    std::uint64_t squares = 0;
    int distinct = 0;
    for (const std::uint64_t c : counts) {
        // A value that does not occur adds nothing to the entropy. It has to be skipped, since
        // log2(0) is minus infinity and 0 times that is NaN, which would spoil the whole sum.
        if (c) {
            cLogC += static_cast<double>(c) * std::log2(static_cast<double>(c));
            ++distinct;
        }
        squares += c * c;
    }
    // For "AAB" the squares add up to 4 + 1 = 5, so the numerator is 256 * 5 - 3 * 3 = 1271 and
    // the result 1271 / 3. The unsigned subtraction cannot wrap: 256 times the sum of the squares
    // is at least the square of the sum. The product is at most 256 * N^2, which fits 64 bits for
    // inputs shorter than 2^28 bytes.
    const double chi =
        static_cast<double>(256 * squares - bytes.size() * bytes.size()) / n; // exact numerator
    // For "AAB" cLogC is 2 * log2(2) + 1 * log2(1) = 2, and the entropy log2(3) - 2/3 = 0.918296,
    // the figure the text report is expected to show.
    return {std::log2(n) - cLogC / n, chi, static_cast<double>(sum) / n, distinct};
}

// GoogleTest makes a new fixture object for each test, so every test has a Scratch of its own,
// destroyed with it.
class CliProgram : public testing::Test {
protected:
    TScratchFolder Scratch;
};

} // namespace

// Every figure asserted here can be derived from two bytes: A is 0100 0001 and comes twice, B is
// 0100 0010 and comes once.
TEST_F(CliProgram, JsonOfAabHasTheFiguresWorkedOutByHand)
{
    const std::string path = Scratch.Write("aab", "AAB");
    const TRunResult run = RunStats({"--format", "json", path});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const TJson json = ParseJson(run.Out);
    ASSERT_EQ(json.Kind(), TJson::jkObject) << "one file gives one object";
    EXPECT_EQ(json["Path"].Text(), path);
    EXPECT_FALSE(json.Has("PathHex"));
    const TByteStatistics s = StatisticsFromJson(json);
    EXPECT_EQ(s.FileSize, 3u);
    for (int v = 0; v < 256; ++v) {
        // Bars are scaled to the commonest value, which gets 64. A has that with 2 occurrences,
        // and B with 1 gets 64 * 1 / 2 = 32.
        EXPECT_EQ(s.ByteCounts[v], v == 0x41 ? 2u : v == 0x42 ? 1u : 0u) << v;
        EXPECT_EQ(s.BarLengths[v], v == 0x41 ? 64 : v == 0x42 ? 32 : 0) << v;
    }
    // The row is the high hex digit and the column the low one. 0x41 and 0x42 share row 4, which
    // takes all 3 bytes, while columns 1 and 2 take 2 and 1.
    EXPECT_EQ(s.RowSums[4], 3u);
    EXPECT_EQ(s.ColumnSums[1], 2u);
    EXPECT_EQ(s.ColumnSums[2], 1u);
    // Bit 0 is the most significant one. Bit 1 (0x40) is set in all three bytes, bit 6 (0x02) in B
    // only and bit 7 (0x01) in the two As. That makes 3 + 1 + 2 = 6 bits set, and 3 * 8 - 6 = 18
    // clear.
    EXPECT_EQ(s.BitCounts, (std::array<std::uint64_t, 8>{0, 3, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(s.BitsSet, 6u);
    EXPECT_EQ(s.BitsClear, 18u);
    // Table 0 counts below its diagonal the bytes with both bits set, and above it those with both
    // clear. Bits 7 and 1 are both set in the two As; bits 0 and 2 are clear in all three bytes.
    EXPECT_EQ(s.PairCounts[0][7][1], 2u);
    EXPECT_EQ(s.PairCounts[0][0][2], 3u);
    // Table 1 counts bytes whose row bit is clear and whose column bit is set: 6 clear with 7 set
    // is A, twice, and 7 clear with 6 set is B, once.
    EXPECT_EQ(s.PairCounts[1][6][7], 2u);
    EXPECT_EQ(s.PairCounts[1][7][6], 1u);
    // Bits 6 and 7 are 0 and 1 in A, 1 and 0 in B, so they differ in all three bytes.
    EXPECT_EQ(s.PairCounts[2][7][6], 3u);
    EXPECT_EQ(s.PairCounts[3][6][7], 3u);
    EXPECT_EQ(json["DistinctValues"].AsUnsigned(), 2u);
    EXPECT_DOUBLE_EQ(json["Mean"].AsDouble(), (2 * 65 + 66) / 3.0);
    // p = 2/3 and 1/3; E = 3/256: 254 E + (2 - E)^2 / E + (1 - E)^2 / E = 1271/3.
    EXPECT_DOUBLE_EQ(json["Entropy"].AsDouble(), std::log2(3.0) - 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(json["ChiSquare"].AsDouble(), 1271.0 / 3.0);
}

TEST_F(CliProgram, JsonOfAllByteValuesIsExactlyUniform)
{
    const std::string path = Scratch.Write("all", AllByteValues());
    const TRunResult run = RunStats({"-f", "json", path});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TJson json = ParseJson(run.Out);
    const TByteStatistics s = StatisticsFromJson(json);
    // Each value occurs once, so each is the commonest and has a full bar.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(s.BarLengths[v], 64) << v;
    // Over all 256 values each bit is set in exactly half of them.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(s.BitCounts[n], 128u);
    // Each hex digit is the high digit of 16 values and the low digit of 16 others or the same, so
    // both sums are 16.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.RowSums[i] + s.ColumnSums[i], 32u);
    // Any two bits take each of their four combinations in 64 of the 256 values. They differ in
    // two combinations, 2 * 64 = 128, and table 3 counts three of the four, 3 * 64 = 192.
    EXPECT_EQ(s.PairCounts[2][3][5], 128u);
    EXPECT_EQ(s.PairCounts[3][5][3], 192u);
    // These can be compared exactly: every share is 1/256, a power of two whose logarithm is -8,
    // and the mean is 32640 / 256, so no figure needs rounding in a double.
    EXPECT_EQ(json["Entropy"].AsDouble(), 8.0);
    EXPECT_EQ(json["ChiSquare"].AsDouble(), 0.0);
    EXPECT_EQ(json["Mean"].AsDouble(), 127.5);
    EXPECT_EQ(json["DistinctValues"].AsUnsigned(), 256u);
}

TEST_F(CliProgram, EmptyFileInEveryFormat)
{
    const std::string path = Scratch.Write("empty", "");
    const TRunResult json = RunStats({"--format=json", path});
    ASSERT_EQ(json.Status, 0) << json.Err;
    const TJson object = ParseJson(json.Out);
    // A default-constructed TByteStatistics stands for the empty file: its figures have to be
    // those the program reports for no bytes at all.
    stats_test::ExpectSameStatistics(TByteStatistics{}, StatisticsFromJson(object));
    EXPECT_EQ(object["Entropy"].AsDouble(), 0.0);
    EXPECT_EQ(object["DistinctValues"].AsUnsigned(), 0u);
    // Mean and chi-square would divide by a size of zero, so they are null, while entropy and the
    // number of distinct values are given as plain zeros.
    EXPECT_TRUE(object["Mean"].IsNull());
    EXPECT_TRUE(object["ChiSquare"].IsNull());

    const TRunResult csv = RunStats({"--format", "csv", path});
    ASSERT_EQ(csv.Status, 0);
    const auto records = ReadCsv(csv.Out);
    // One header and 256 rows. The row of value v is at 1 + v, so 65 is at index 66.
    ASSERT_EQ(records.size(), 257u);
    EXPECT_EQ(records[66], (std::vector<std::string>{path, "65", "0", "", "0", "0100 0001"}))
        << "an empty file has no fractions";

    const TRunResult text = RunStats({path});
    ASSERT_EQ(text.Status, 0);
    EXPECT_NE(text.Out.find("File size:        0 bytes\n"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("Entropy:          0.000000 bits per byte\n"), std::string::npos);
    EXPECT_NE(text.Out.find("Mean:             undefined (empty file)\n"), std::string::npos);
}

// Every figure of the window, and the extra ones computed another way, for
// files of different shapes; the last spans several reading blocks.
TEST_F(CliProgram, JsonAgreesWithTheWindowAndIndependentFigures)
{
    // Value v occurs v + 1 times, 5050 bytes in all. No two of these counts are equal, so a count
    // filed under the wrong value cannot go unnoticed.
    std::string counted;
    for (int v = 0; v < 100; ++v)
        counted += std::string(static_cast<std::size_t>(v + 1), static_cast<char>(v));
    const std::pair<const char*, std::string> fixtures[] = {
        {"aab", "AAB"},
        {"abbccc", "ABBCCC"},
        {"one-value", std::string(1000, '\x7F')},
        {"zero-to-99", counted},
        {"skewed", SkewedBytes(700 * 1024 + 13, 7)},
    };
    // The two options come first, which puts the path of fixture i at args[i + 2]. Another option
    // added here would shift every lookup below.
    std::vector<std::string> args{"--format", "json"};
    for (const auto& [name, bytes] : fixtures)
        args.push_back(Scratch.Write(name, bytes));
    const TRunResult run = RunStats(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TJson array = ParseJson(run.Out);
    ASSERT_EQ(array.Kind(), TJson::jkArray);
    ASSERT_EQ(array.Size(), std::size(fixtures));
    for (std::size_t i = 0; i < std::size(fixtures); ++i) {
        SCOPED_TRACE(fixtures[i].first);
        const TJson& object = array[i];
        EXPECT_EQ(object["Path"].Text(), args[i + 2]);
        stats_test::ExpectSameStatistics(WindowStatistics(args[i + 2]), StatisticsFromJson(object));
        const TIndependentFigures expected = Independent(fixtures[i].second);
        EXPECT_NEAR(object["Entropy"].AsDouble(), expected.Entropy, 1e-12);
        // The tolerance grows with the figure, since chi-square rises with the file size and its
        // rounding error with it. The 1.0 keeps the tolerance from shrinking towards zero for a
        // small chi-square.
        EXPECT_NEAR(object["ChiSquare"].AsDouble(), expected.ChiSquare,
                    1e-12 * std::max(1.0, expected.ChiSquare));
        EXPECT_NEAR(object["Mean"].AsDouble(), expected.Mean, 1e-12 * expected.Mean);
        EXPECT_EQ(static_cast<int>(object["DistinctValues"].AsUnsigned()), expected.Distinct);
    }
}

// Large files are read by several threads in stripes; a sparse file makes
// one cheaply, with bytes placed around the stripe boundaries.
TEST_F(CliProgram, LargeFilesAgreeWithTheWindow)
{
    // The file is created empty, then stretched by ftruncate. The part never written reads as
    // zeros.
    const std::string path = Scratch.Write("large", "");
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    constexpr off_t size = (80 << 20) + 12345;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    std::mt19937 random(9);
    // The step is 3 bytes short of 1 MiB, so the place drifts back against the MiB boundaries: by
    // 3 bytes at the first, by 240 at the 80th. A piece reaches 300 bytes either side of its
    // place, so each of these boundaries still falls inside one, at a different offset every time.
    for (off_t at = 0; at < size; at += (1 << 20) - 3) {
        const std::string piece = SkewedBytes(600, static_cast<unsigned>(random()));
        // Clamped to the file: the first piece would start at -300 and is moved to 0, and no piece
        // may run past the end, where pwrite would make the file longer than size.
        const off_t where = std::max<off_t>(0, std::min<off_t>(at - 300, size - 600));
        ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), where), 600);
    }
    ::close(fd);
    const TRunResult run = RunStats({"-f", "json", path});
    ASSERT_EQ(run.Status, 0) << run.Err;
    stats_test::ExpectSameStatistics(WindowStatistics(path),
                                     StatisticsFromJson(ParseJson(run.Out)));
}

TEST_F(CliProgram, StandardInputIsCountedAsItStreams)
{
    const std::string bytes = SkewedBytes(600 * 1024 + 5, 11);
    const std::string path = Scratch.Write("skewed", bytes);
    TRunOptions options;
    // Only the address is kept in the options, so bytes must outlive the run.
    options.Input = &bytes;
    // "-" twice: the second finds standard input at its end, an empty file.
    const TRunResult run = RunStats({"-f", "json", "-", path, "-"}, options);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TJson array = ParseJson(run.Out);
    ASSERT_EQ(array.Size(), 3u);
    EXPECT_EQ(array[0]["Path"].Text(), "-");
    const TByteStatistics fromInput = StatisticsFromJson(array[0]);
    EXPECT_EQ(fromInput.FileSize, bytes.size());
    stats_test::ExpectSameStatistics(StatisticsFromJson(array[1]), fromInput);
    // Compared as text and not as numbers: the same bytes must give the same digits, whether they
    // come through a pipe or from a file.
    EXPECT_EQ(array[0]["Entropy"].Text(), array[1]["Entropy"].Text());
    EXPECT_EQ(StatisticsFromJson(array[2]).FileSize, 0u);
}

TEST_F(CliProgram, TextIsLabelledAndAligned)
{
    const std::string path = Scratch.Write("aab", "AAB");
    const TRunResult run = RunStats({path});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    // Gives the index of the first line with this start, from which the tables are then addressed
    // by fixed distances. ADD_FAILURE records a failure without leaving, so a value still has to
    // be returned.
    const auto find = [&](const std::string& start) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0)
                return i;
        ADD_FAILURE() << "no line starting with " << start;
        return std::size_t{0};
    };
    EXPECT_EQ(lines[find("File size:")], "File size:        3 bytes");
    EXPECT_EQ(lines[find("Bits set:")], "Bits set:         6");
    EXPECT_EQ(lines[find("Bits clear:")], "Bits clear:       18");
    EXPECT_EQ(lines[find("Distinct values:")], "Distinct values:  2");
    EXPECT_EQ(lines[find("Entropy:")], "Entropy:          0.918296 bits per byte");
    EXPECT_EQ(lines[find("Mean:")], "Mean:             65.333333");

    // The byte table: a header of hex digits, rows 0 to F with their sums,
    // and a row of column sums; every line of it equally long.
    const std::size_t counts = find("Byte counts");
    EXPECT_EQ(lines[counts + 1], "       0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  Sum");
    // The column digits are at counts + 1 and row r at counts + 2 + r, so row 4 is at + 6 and the
    // column sums, after row F, at + 18.
    EXPECT_EQ(lines[counts + 6], "  4    0  2  1  0  0  0  0  0  0  0  0  0  0  0  0  0    3");
    EXPECT_EQ(lines[counts + 18], "  Sum  0  2  1  0  0  0  0  0  0  0  0  0  0  0  0  0    3");
    for (std::size_t i = counts + 1; i <= counts + 18; ++i)
        EXPECT_EQ(lines[i].size(), lines[counts + 1].size()) << lines[i];

    const std::size_t bits = find("Bit counts");
    EXPECT_EQ(lines[bits + 3], "  set     0    3    0    0    0    0    1    2");
    const std::size_t both = find("Pair table 0");
    // Row r of a pair table is at both + 2 + r. The 2 under column 1 is the two As, with bits 7
    // and 1 both set; the dash marks the diagonal, a bit paired with itself.
    EXPECT_EQ(lines[both + 9], "  7  0  2  0  0  0  0  0  -") << "row 7: both set with bit 1";
    // The index is not needed: these calls fail the test, inside find, if a heading is missing.
    find("Pair table 1");
    find("Pair table 2");
    find("Pair table 3");
    const std::size_t bars = find("Bar lengths");
    EXPECT_EQ(lines[bars + 6],
              "  4   0  64  32   0   0   0   0   0   0   0   0   0   0   0   0   0");
}

TEST_F(CliProgram, CsvIsOneTableWithAFileColumn)
{
    const std::string aab = Scratch.Write("aab", "AAB");
    const std::string all = Scratch.Write("all", AllByteValues());
    const TRunResult run = RunStats({"-fcsv", aab, all});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto records = ReadCsv(run.Out);
    // After the header each file has 256 rows in the order of the arguments, so value v of file k
    // is at 1 + 256 * k + v.
    ASSERT_EQ(records.size(), 1u + 2 * 256);
    EXPECT_EQ(records[0], (std::vector<std::string>{"file", "value", "count", "fraction",
                                                    "bar_length", "bit_pattern"}));
    EXPECT_EQ(records[1 + 0x41],
              (std::vector<std::string>{aab, "65", "2", "0.6666666666666666", "64", "0100 0001"}));
    EXPECT_EQ(records[1 + 0x42],
              (std::vector<std::string>{aab, "66", "1", "0.3333333333333333", "32", "0100 0010"}));
    // A value absent from a file that has bytes has the fraction 0. The field is left blank only
    // for an empty file, where there is no fraction to give.
    EXPECT_EQ(records[1 + 0x43][3], "0");
    // One byte in 256 is 0.00390625. Its bar is 64 as all counts in this file are equal.
    EXPECT_EQ(records[1 + 256 + 0xF0],
              (std::vector<std::string>{all, "240", "1", "0.00390625", "64", "1111 0000"}));
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i][1], std::to_string((i - 1) % 256));
}

// Paths may hold any byte: JSON stays valid and keeps the exact bytes in
// PathHex, CSV quotes, and text and error lines escape control characters.
TEST_F(CliProgram, AwkwardPathsStaySafeInEveryFormat)
{
    const std::string names[] = {
        "quote\"back\\slash",
        "line\nfeed\ttab\x01\x7f",
        "comma,\"quoted\"",
        "utf8-\xC3\xA9-\xE2\x82\xAC-\xF0\x9F\x98\x80-\xE2\x80\xA8",
        "bad-\xFF-\xC0\x80-\xED\xA0\x80-\xF4\x90\x80\x80-\xE2\x82",
    };
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back(Scratch.Write(name, "AAB"));

    std::vector<std::string> args{"-f", "json"};
    args.insert(args.end(), paths.begin(), paths.end());
    const TRunResult json = RunStats(args);
    ASSERT_EQ(json.Status, 0) << json.Err;
    const TJson array = ParseJson(json.Out);
    ASSERT_EQ(array.Size(), paths.size());
    // The first four names are valid UTF-8, however awkward, so their paths survive JSON unchanged
    // and need no PathHex. Only the last one does.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(array[i]["Path"].Text(), paths[i]);
        EXPECT_FALSE(array[i].Has("PathHex"));
    }
    // The folder with its closing slash, found by cutting the known name off the end of the path.
    const std::string folder = paths[4].substr(0, paths[4].size() - names[4].size());
    const std::string replacement = "\xEF\xBF\xBD";
    // Each bad byte gives one replacement character, not each bad sequence: the names' broken
    // groups of 1, 2, 3, 4 and 2 bytes turn into as many replacements. The good bytes between them
    // stay.
    EXPECT_EQ(array[4]["Path"].Text(), folder + "bad-" + replacement + "-" +
                                           Repeat(replacement, 2) + "-" + Repeat(replacement, 3) +
                                           "-" + Repeat(replacement, 4) + "-" +
                                           Repeat(replacement, 2));
    std::string hex;
    for (const char c : paths[4]) {
        // Room for two digits and the terminating zero. The cast below keeps a negative char from
        // being widened to eight digits.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        hex += pair;
    }
    EXPECT_EQ(array[4]["PathHex"].Text(), hex);

    // Replaces the value of -f and leaves the paths as they are, so both formats are asked about
    // the same files.
    args[1] = "csv";
    const TRunResult csv = RunStats(args);
    ASSERT_EQ(csv.Status, 0);
    const auto records = ReadCsv(csv.Out);
    ASSERT_EQ(records.size(), 1 + 256 * paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(records[1 + 256 * i + 0x41][0], paths[i]);

    // The newline and the tab have short escapes; the other control characters become \x and two
    // upper-case hex digits. Without this, a file name could break the report's lines or send
    // commands to the terminal.
    const TRunResult text = RunStats({paths[1]});
    EXPECT_NE(text.Out.find("Path:             " + folder + "line\\nfeed\\ttab\\x01\\x7F\n"),
              std::string::npos)
        << text.Out;
    const TRunResult missing = RunStats({folder + "no\nsuch\x1B[2J"});
    EXPECT_EQ(missing.Err, "tolvane-stats: " + folder +
                               "no\\nsuch\\x1B[2J: This file cannot be opened (No such file or "
                               "directory).\n");
}

// Whatever cannot be analysed is reported on standard error with its
// reason, and the files around it still are.
TEST_F(CliProgram, FilesThatCannotBeOpenedAreReportedWithTheirReasonAndSkipped)
{
    const std::string good = Scratch.Write("good", "AAB");
    const std::string folder = Scratch.Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string socketPath = Scratch.Path("socket");
    // Binding a Unix socket creates its entry in the file system. Opening that entry as a file
    // fails with ENXIO, whose text is "No such device or address".
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short array of fixed size. The length must be strictly less than it, as strcpy
    // also writes the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Each path is paired with the system's text for the error open gives. A regular file used as
    // a folder is "Not a directory", and 5000 characters exceed the longest path Linux takes,
    // 4096.
    std::vector<std::pair<std::string, std::string>> bad{
        {Scratch.Path("missing"), "No such file or directory"},
        {folder, "Is a directory"},
        {"", "No such file or directory"},
        {good + "/inside", "Not a directory"},
        {socketPath, "No such device or address"},
        {std::string(5000, 'n'), "File name too long"},
    };
    if (::geteuid() != 0) { // root reads whatever the mode says
        const std::string locked = Scratch.Write("locked", "AAB");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        bad.emplace_back(locked, "Permission denied");
    }
    for (const auto& [path, reason] : bad) {
        SCOPED_TRACE(path.substr(0, 100));
        // The bad path stands between two good ones. Two results in the array, the second with its
        // figures, show that the run went on after the failure.
        const TRunResult run = RunStats({"--format", "json", good, path, good});
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err,
                  "tolvane-stats: " + path + ": This file cannot be opened (" + reason + ").\n");
        const TJson array = ParseJson(run.Out);
        ASSERT_EQ(array.Size(), 2u);
        EXPECT_EQ(StatisticsFromJson(array[1]).ByteCounts[0x41], 2u);
    }
    ::close(listener);
    const TRunResult alone = RunStats({"-f", "json", bad[0].first});
    EXPECT_EQ(alone.Status, 1);
    EXPECT_EQ(alone.Out, "") << "no object for a single file that failed";
}

TEST_F(CliProgram, AFailedReadIsReportedWithoutFigures)
{
    TRunOptions options;
    options.StdinFile = "/"; // a folder on standard input: every read fails
    const TRunResult run = RunStats({"-", Scratch.Write("good", "AB")}, options);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "tolvane-stats: -: This file cannot be read (Is a directory).\n");
    // The failed input must have no section of its own in the report, while the file after it is
    // still reported and only the exit status tells of the failure.
    EXPECT_EQ(run.Out.find("Path:             -\n"), std::string::npos);
    EXPECT_NE(run.Out.find("File size:        2 bytes"), std::string::npos);
}

TEST_F(CliProgram, UsageErrorsExitWithTwo)
{
    const std::string file = Scratch.Write("aab", "AAB");
    // Most of these name a readable file as well. Standard output must be empty even so: a mistake
    // anywhere in the arguments, including after the file, is found before anything is reported.
    const std::vector<std::vector<std::string>> cases{
        {"--format"},           {"-x", file},
        {"--bogus", file},      {file, "--format"},
        {file, "-f"},           {"--format", "xml", file},
        {"--format=", file},    {"--threads", "0", file},
        {"--threads"},          {"--merge", "--total", file},
        {"--total=none", file}, {"-", "-f"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const TRunResult run = RunStats(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err.rfind("tolvane-stats: ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find("Usage: tolvane-stats"), std::string::npos) << run.Err;
    }
}

TEST_F(CliProgram, HelpVersionAndTheEndOfOptions)
{
    const TRunResult help = RunStats({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Err, "");
    EXPECT_EQ(help.Out.rfind("Usage: tolvane-stats", 0), 0u);
    EXPECT_NE(help.Out.find("null in JSON"), std::string::npos)
        << "--help says what an empty file gives";

    const TRunResult version = RunStats({"--version"});
    EXPECT_EQ(version.Status, 0);
    // The strings are joined by the compiler, so TOLVANE_VERSION has to be a string literal.
    EXPECT_EQ(version.Out, "tolvane-stats " TOLVANE_VERSION "\n");

    // Names that look like options, in the working folder.
    Scratch.Write("-x", "A");
    // The two files differ in content, so the count of B shows that "--version" after "--" was
    // read as a file and not obeyed as an option.
    Scratch.Write("--version", "BB");
    TRunOptions options;
    options.Folder = Scratch.Path("");
    const TRunResult ended = RunStats({"-f", "json", "--", "-x", "--version"}, options);
    ASSERT_EQ(ended.Status, 0) << ended.Err;
    const TJson array = ParseJson(ended.Out);
    ASSERT_EQ(array.Size(), 2u);
    EXPECT_EQ(array[0]["Path"].Text(), "-x");
    EXPECT_EQ(StatisticsFromJson(array[1]).ByteCounts['B'], 2u);
}

TEST_F(CliProgram, WriteErrorsEndTheRunWithOne)
{
    const std::string file = Scratch.Write("aab", "AAB");
    TRunOptions options;
    // Every write to this Linux device fails with ENOSPC.
    options.StdoutFile = "/dev/full";
    const TRunResult full = RunStats({file}, options);
    EXPECT_EQ(full.Status, 1);
    EXPECT_EQ(full.Err, "tolvane-stats: write error: No space left on device\n");

    // A reader that stops early (head): the program sees a closed pipe while
    // it still has much to write, and must end quietly instead of dying of
    // SIGPIPE or blocking.
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // An ignored signal stays ignored through execv, and RunSlowly makes this process ignore
        // SIGPIPE. The default is restored so that the program starts as it would from a shell,
        // whatever ran before.
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        // The output must be more than a pipe holds, 64 KiB by default on Linux, or the program
        // could finish before the reader goes. The byte table alone is 18 lines of 58 characters,
        // over 200,000 bytes for 200 files.
        std::vector<std::string> args(200, file);
        std::vector<char*> argv{const_cast<char*>(TOLVANE_STATS_PATH)};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    char head[100];
    // Waits for the first output, so the reading end is closed while the program is writing and
    // not before it has begun.
    ASSERT_GT(::read(out[0], head, sizeof head), 0);
    ::close(out[0]);
    int status = 0;
    // waitpid gives 0 while the program runs. Once it has ended, this call collects it and fills
    // status. The wait is at most 6000 * 10 ms, one minute.
    for (int waited = 0; waited < 6000 && ::waitpid(pid, &status, WNOHANG) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A program already collected by the loop gives -1 here, not 0, so this branch is taken only
    // if it is still running.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the program hung on a closed pipe";
    }
    char errText[256];
    // Both writing ends are closed by now, this process's copy above and the program's at its
    // exit, so read gives 0 at once if nothing was written.
    const ssize_t errBytes = ::read(err[0], errText, sizeof errText);
    ::close(err[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(errBytes, 0) << "a closed pipe is not worth a message";
}

namespace {

// Status stays -1 when the program was ended by a signal; Signal stays 0 when it exited by itself.
struct TSlowRun {
    int Status = -1;
    int Signal = 0; // the signal that ended the program, if one did
    std::string Out, Err;
};

// Feeds standard input in two parts with pauses, so that reading takes about
// a second; standard error goes to a pseudo-terminal of the given width when
// columns > 0, else to a pipe. interrupt: a signal sent after the second
// part, while the bar shows and before the input ends; interruptIgnored: the program starts
// with SIGINT ignored, as a background job of a shell does.
TSlowRun RunSlowly(const std::string& part, int columns, int interrupt = 0,
                   bool interruptIgnored = false)
{
    // If the program ends early, writing to its input must fail with an error that the checks
    // below report, not kill the test process. The setting lasts for the rest of the process.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    int errRead, errWrite;
    if (columns > 0) {
        errRead = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(errRead, 0);
        EXPECT_EQ(::grantpt(errRead), 0);
        // The terminal's other side can be opened only after grantpt and unlockpt, in this order.
        EXPECT_EQ(::unlockpt(errRead), 0);
        errWrite = ::open(::ptsname(errRead), O_RDWR | O_NOCTTY);
        EXPECT_GE(errWrite, 0);
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = 24;
        ::ioctl(errRead, TIOCSWINSZ, &size);
        struct termios mode {};
        ::tcgetattr(errWrite, &mode);
        // With output processing on, the terminal would turn each line feed into a carriage return
        // and a line feed, and the checks on carriage returns and line lengths would see bytes the
        // program never wrote.
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); // the bytes as written
        ::tcsetattr(errWrite, TCSANOW, &mode);
    } else {
        EXPECT_EQ(::pipe(err), 0);
        errRead = err[0];
        errWrite = err[1];
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        // Ignoring is inherited through execl, unlike a handler, so the program finds SIGINT
        // already ignored when it starts.
        if (interruptIgnored)
            std::signal(SIGINT, SIG_IGN);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(errWrite, 2);
        // in[1] matters most here: if the program kept a writing end of its own input, that input
        // would never end.
        for (const int fd : {in[0], in[1], out[0], out[1], errRead, errWrite})
            ::close(fd);
        ::execl(TOLVANE_STATS_PATH, TOLVANE_STATS_PATH, "-f", "json", "-", nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(errWrite);
    EXPECT_EQ(::write(in[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    // Longer than the half second in which the meter draws nothing, so the bytes of the second
    // part can bring up the bar.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(::write(in[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    TSlowRun run;
    if (interrupt) {
        // Once the bar of both parts is on the terminal, and while the input
        // is still open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Two parts of 3000 bytes are 6000 / 1024 = 5.86, shown as 5.9 KiB. Waiting for this text,
        // not for a fixed time, makes sure the signal arrives while the bar is on the terminal.
        while (run.Err.find("5.9 KiB read") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd terminal{errRead, POLLIN, 0};
            char buffer[4096];
            ssize_t got = 0;
            if (::poll(&terminal, 1, 100) > 0 && (got = ::read(errRead, buffer, sizeof buffer)) > 0)
                run.Err.append(buffer, static_cast<std::size_t>(got));
        }
        ::kill(pid, interrupt);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The program goes on from here: the end of its input, or the signal.
    ::close(in[1]);
    // Both outputs are read to their ends before waitpid: waiting first could hang, with the
    // program blocked on a full pipe. A finished descriptor is set to -1, which poll skips. A
    // minute of silence ends the loop.
    for (int open = 2; open > 0;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {errRead, POLLIN, 0}};
        if (::poll(fds, 2, 60000) <= 0)
            break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !fds[k].revents)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                (k ? run.Err : run.Out).append(buffer, static_cast<std::size_t>(got));
            } else { // end, or EIO once the terminal's last writer has gone
                ::close(fds[k].fd);
                (k ? errRead : out[0]) = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

} // namespace

TEST(CliProgress, ABarOnATerminalThatIsClearedAtTheEnd)
{
    const std::string part(3000, 'x');
    const TSlowRun run = RunSlowly(part, 60);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(StatisticsFromJson(ParseJson(run.Out)).FileSize, 2 * part.size());
    // Lines of 57 columns (clear of the last, and of two for an echoed
    // "^C"), each started by a carriage return, and the last one blanks what
    // the others wrote.
    ASSERT_GE(run.Err.size(), 2 * 58u) << "no progress shown";
    EXPECT_EQ(run.Err.find('\n'), std::string::npos);
    EXPECT_NE(run.Err.find("\r-  5.9 KiB read  "), std::string::npos) << run.Err;
    const std::string clear = "\r" + std::string(57, ' ') + "\r";
    ASSERT_GE(run.Err.size(), clear.size());
    EXPECT_EQ(run.Err.substr(run.Err.size() - clear.size()), clear);
    // Steps through the drawings before the final blanking. One line too long or too short would
    // put every later carriage return off its multiple of 58.
    for (std::size_t at = 0; at + 1 < run.Err.size() - clear.size(); at += 58)
        EXPECT_EQ(run.Err[at], '\r') << "a line that is not 57 columns long at " << at;
}

TEST(CliProgress, NothingWhenStandardErrorIsNotATerminal)
{
    // Zero columns selects the pipe, on the same timing that brings up a bar on a terminal.
    const TSlowRun run = RunSlowly(std::string(3000, 'x'), 0);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
}

// Ctrl+C while the bar shows: the bar is blanked, and the program ends by
// the signal itself, which a shell reports as status 130 (and which stops a
// loop around it).
TEST(CliProgress, AnInterruptBlanksTheBarAndEndsAsTheSignalDoes)
{
    const std::string part(3000, 'x');
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const TSlowRun run = RunSlowly(part, 60, signal);
        EXPECT_EQ(run.Signal, signal);
        // The signal comes before the end of the input, so no report may have been written.
        EXPECT_EQ(run.Out, "");
        ASSERT_NE(run.Err.find("\r-  5.9 KiB read  "), std::string::npos) << "no progress shown";
        // The bar and the two columns an echoed "^C" may take after it.
        const std::string clear = "\r" + std::string(59, ' ') + "\r";
        // The blanks cover 57 + 2 = 59 of the 60 columns and leave the last one free, so the
        // blanking itself cannot make the terminal wrap.
        ASSERT_GE(run.Err.size(), clear.size());
        EXPECT_EQ(run.Err.substr(run.Err.size() - clear.size()), clear) << "the bar left behind";
    }
}

TEST(CliProgress, AnInterruptIgnoredFromTheStartStaysIgnored)
{
    const std::string part(3000, 'x');
    const TSlowRun run = RunSlowly(part, 60, SIGINT, true);
    // The signal has no effect: the program reads on to the end of its input and reports both
    // parts.
    EXPECT_EQ(run.Signal, 0);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(StatisticsFromJson(ParseJson(run.Out)).FileSize, 2 * part.size());
}

namespace {

// What a terminal of this width shows after these bytes: printable
// characters, carriage returns and line feeds, with the wrap of a real
// terminal (a character written in the last column moves the cursor on only
// when the next one comes).
std::vector<std::string> Screen(const std::string& bytes, std::size_t columns)
{
    // Traced with 3 columns: "abcd" gives the rows "abc" and "d", but "abc\rd" gives the single
    // row "dbc", as the carriage return cancels the pending wrap.
    std::vector<std::string> rows(1, std::string(columns, ' '));
    std::size_t row = 0, column = 0;
    bool wrapPending = false;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
            wrapPending = false;
        } else if (c == '\n') {
            // A line feed moves down and keeps the column; going back to the first column takes a
            // carriage return of its own. Rows are added as the cursor reaches them.
            if (++row == rows.size())
                rows.emplace_back(columns, ' ');
            wrapPending = false;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            // The wrap is carried out only now that another character needs the room. Wrapping as
            // soon as the last column was filled would put a following carriage return one row too
            // low.
            if (wrapPending) {
                column = 0;
                if (++row == rows.size())
                    rows.emplace_back(columns, ' ');
                wrapPending = false;
            }
            rows[row][column] = c;
            if (column + 1 < columns)
                ++column;
            else
                wrapPending = true;
        }
    }
    return rows;
}

} // namespace

// Ctrl+C typed on a real terminal that echoes control characters ("^C", as
// terminals do by default): once the program has ended, no part of the bar
// is left on the screen.
TEST(CliProgress, CtrlCOnATerminalThatEchoesItLeavesNoBar)
{
    constexpr int Columns = 80;
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied, because ptsname returns a buffer that a later call may overwrite.
    const std::string slave = ::ptsname(master);
    struct winsize size {};
    size.ws_col = Columns;
    size.ws_row = 24;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A session of its own, whose controlling terminal is the pty: the
        // program is its foreground, as under a shell.
        ::setsid();
        // Opened after setsid and without O_NOCTTY, so on Linux it becomes the controlling
        // terminal of the new session. Without that, a typed Ctrl+C would send no signal to the
        // program.
        const int terminal = ::open(slave.c_str(), O_RDWR);
        struct termios mode {};
        ::tcgetattr(terminal, &mode);
        // ISIG turns the typed character into SIGINT, and ECHO with ECHOCTL shows it as "^C". Set
        // here, the test does not depend on the system's defaults.
        mode.c_lflag |= ISIG | ECHO | ECHOCTL;
        ::tcsetattr(terminal, TCSANOW, &mode);
        // The report goes elsewhere, so what the terminal receives is the bar and the echo alone.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(in[0], 0);
        ::dup2(null, 1);
        ::dup2(terminal, 2);
        for (const int fd : {in[0], in[1], terminal, null, master})
            ::close(fd);
        ::execl(TOLVANE_STATS_PATH, TOLVANE_STATS_PATH, "-", nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    std::string shown;
    // Appends one read to shown. False means either that nothing came in the given time or that
    // the terminal has ended; callers cannot tell which.
    const auto readTerminal = [&](int milliseconds) {
        pollfd terminal{master, POLLIN, 0};
        char buffer[4096];
        if (::poll(&terminal, 1, milliseconds) <= 0)
            return false;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            return false; // EIO: the program, the terminal's last user, ended
        shown.append(buffer, static_cast<std::size_t>(got));
        return true;
    };
    // Bytes keep coming until the bar shows.
    const std::string piece(100, 'x');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (shown.find(" read") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::write(in[1], piece.data(), piece.size()), ssize_t(piece.size()));
        // Also the pause between pieces: with nothing to read it waits 100 ms, so the meter's
        // clock moves on while bytes arrive.
        readTerminal(100);
    }
    ASSERT_NE(shown.find(" read"), std::string::npos) << "no bar within a minute";
    // Written on the master side, the byte counts as typed on the keyboard. The terminal itself
    // makes the signal from it, with no kill from the test.
    ASSERT_EQ(::write(master, "\x03", 1), 1); // Ctrl+C typed
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Reads what is drawn and echoed after the key, until the terminal ends or stays silent for a
    // second.
    while (std::chrono::steady_clock::now() < end && readTerminal(1000)) {
    }
    int status = 0;
    // The input pipe is still open at this point, so the program cannot have ended for want of
    // input. It is closed only afterwards.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(in[1]);
    ::close(master);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_NE(shown.find("^C"), std::string::npos) << "the terminal echoed no ^C";
    std::string screen;
    for (const std::string& row : Screen(shown, Columns))
        screen += row + "\n";
    // The echoed "^C" must be gone as well as the bar. The line feeds allowed here are those added
    // between the rows just above.
    EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
}

namespace {

// Runs the program with standard error, and standard input too where asked,
// on a pseudo-terminal of 80 columns; Err is what the terminal received.
// Standard output is collected through a pipe.
TRunResult RunOnTerminal(const std::vector<std::string>& args, bool inputFromTerminal,
                         const std::string& stdinFile = "/dev/null")
{
    TRunResult result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // EXPECT and not ASSERT, as GoogleTest's fatal checks return without a value and cannot be
    // used in a function that returns one.
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // Opened only in the child, so the program holds the last use of this side, and its end is
        // seen on the master as EIO.
        const int terminal = ::open(slave.c_str(), O_RDWR);
        const int input = inputFromTerminal ? terminal : ::open(stdinFile.c_str(), O_RDONLY);
        ::dup2(input, 0);
        ::dup2(out[1], 1);
        ::dup2(terminal, 2);
        // input and terminal may be the same descriptor, in which case the second close merely
        // fails. Numbers up to 2 are kept, being the program's standard streams by now.
        for (const int fd : {terminal, input, out[0], out[1], master})
            if (fd > 2)
                ::close(fd);
        std::vector<char*> argv{const_cast<char*>(TOLVANE_STATS_PATH)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TOLVANE_STATS_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Both until their ends: the terminal's comes as EIO once the program,
    // its last user, has gone. A minute at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int fds[2] = {out[0], master};
    while ((fds[0] >= 0 || fds[1] >= 0) && std::chrono::steady_clock::now() < deadline) {
        pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        // A second without output is no reason to stop: the loop condition checks the deadline
        // each time round.
        if (::poll(polled, 2, 1000) <= 0)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k] < 0 || !polled[k].revents)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[k], buffer, sizeof buffer);
            if (got > 0) {
                (k ? result.Err : result.Out).append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[k]);
                fds[k] = -1;
            }
        }
    }
    EXPECT_TRUE(fds[0] < 0 && fds[1] < 0) << "the program still ran after a minute";
    // A program that outlived the deadline is killed first, or the waitpid below would wait for it
    // without limit.
    if (fds[0] >= 0 || fds[1] >= 0)
        ::kill(pid, SIGKILL);
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace

// With a terminal for its bar, the program opens each file once: the bar
// takes the size the scan found at its open.
TEST_F(CliProgram, EachFileIsOpenedOnce)
{
    const std::string path = Scratch.Write("data", SkewedBytes(3 << 20, 4));
    // Non-blocking, so the reading loop below ends when no events are left and does not wait for
    // more. IN_CLOEXEC keeps the descriptor out of the program.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Added after Scratch.Write, so the opening that created the file is not counted.
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    const TRunResult run = RunOnTerminal({"-f", "json", path}, false);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(StatisticsFromJson(ParseJson(run.Out)).FileSize, 3u << 20);
    int opens = 0;
    alignas(inotify_event) char events[4096];
    // One read may deliver several events of different lengths. The next one starts after the
    // fixed part and the len bytes of name that follow it, and the buffer must be aligned for the
    // cast.
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) != 0;
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(opens, 1);
}

// With no file named, standard input is read, and named "-" in every
// format: from a pipe and from a file. On a terminal, with nothing named,
// the usage is printed at once instead of waiting for typing.
TEST_F(CliProgram, NoFileReadsStandardInputUnlessItIsATerminal)
{
    const std::string bytes = "ABBCCC";
    const std::string file = Scratch.Write("input", bytes);
    TRunOptions piped;
    piped.Input = &bytes;
    TRunOptions redirected;
    redirected.StdinFile = file;
    for (const TRunOptions* input : {&piped, &redirected}) {
        SCOPED_TRACE(input == &piped ? "a pipe" : "a file");
        const TRunResult json = RunStats({"-f", "json"}, *input);
        ASSERT_EQ(json.Status, 0) << json.Err;
        EXPECT_EQ(ParseJson(json.Out)["Path"].Text(), "-");
        EXPECT_EQ(StatisticsFromJson(ParseJson(json.Out)).FileSize, 6u);
        const TRunResult text = RunStats({}, *input);
        EXPECT_EQ(text.Out.rfind("Path:             -\n", 0), 0u) << text.Out;
        const TRunResult csv = RunStats({"-s", "-f", "csv"}, *input);
        EXPECT_EQ(Lines(csv.Out).at(1).rfind("-,6,", 0), 0u) << csv.Out;
        const TRunResult lines = RunStats({"-f", "jsonl", "--total"}, *input);
        EXPECT_EQ(ParseJson(Lines(lines.Out).at(0))["Path"].Text(), "-");
        // The first line is the record of the input, the second the total, which for one input has
        // the same size.
        EXPECT_EQ(ParseJson(Lines(lines.Out).at(1))["FileSize"].AsUnsigned(), 6u);
        const TRunResult summary = RunStats({"-s"}, *input);
        EXPECT_NE(summary.Out.find("  -\n"), std::string::npos) << summary.Out;
    }
    // Records to merge come from standard input the same way.
    const std::string records = RunStats({"-f", "jsonl", file}).Out;
    TRunOptions recordInput;
    recordInput.Input = &records;
    const TRunResult merged = RunStats({"--merge", "-f", "json"}, recordInput);
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_EQ(ParseJson(merged.Out)["FileSize"].AsUnsigned(), 6u);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-f", "json"}, {"--merge"}}) {
        // Both standard input and standard error are the terminal here, so the usage arrives in
        // Err. Had the program waited for typing, the helper's deadline would have ended it.
        const TRunResult terminal = RunOnTerminal(args, true);
        EXPECT_EQ(terminal.Status, 2);
        EXPECT_EQ(terminal.Out, "");
        EXPECT_NE(terminal.Err.find("Usage: tolvane-stats"), std::string::npos) << terminal.Err;
    }
}

namespace {

// Runs the program with descriptor closed (0 or 1) from its start; the
// other two outputs are collected through files of the scratch folder.
TRunResult RunWithClosed(const TScratchFolder& scratch, int closed,
                         const std::vector<std::string>& args)
{
    return RunStatsToFiles(scratch, args, [closed] { ::close(closed); });
}

} // namespace

// A closed standard input is "-" that cannot be read, as for cat, and no
// file opened later takes its number: every other file is read whole.
TEST_F(CliProgram, AClosedStandardInputIsNoFileToRead)
{
    const std::string aab = Scratch.Write("aab", "AAB");
    const std::string r1 = Scratch.Write("r1", SkewedBytes(100000, 8));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const TRunResult result = RunWithClosed(Scratch, 0, {"-f", "jsonl", aab, "-", r1});
        EXPECT_EQ(result.Status, 1);
        EXPECT_EQ(result.Err,
                  "tolvane-stats: -: This file cannot be read (Bad file descriptor).\n");
        const std::vector<std::string> lines = Lines(result.Out);
        ASSERT_EQ(lines.size(), 2u) << result.Out.substr(0, 200);
        EXPECT_EQ(ParseJson(lines[0])["FileSize"].AsUnsigned(), 3u);
        EXPECT_EQ(ParseJson(lines[1])["Path"].Text(), r1);
        EXPECT_EQ(ParseJson(lines[1])["FileSize"].AsUnsigned(), 100000u);
        if (HasFailure())
            break;
    }
    // Named as /dev/stdin it is no file either, as for cat, while the null
    // device named as such is still an empty file.
    const TRunResult named =
        RunWithClosed(Scratch, 0, {"-f", "jsonl", "/dev/stdin", "/dev/null", aab});
    EXPECT_EQ(named.Status, 1);
    EXPECT_EQ(named.Err, "tolvane-stats: /dev/stdin: This file cannot be opened (No such file or "
                         "directory).\n");
    const std::vector<std::string> lines = Lines(named.Out);
    ASSERT_EQ(lines.size(), 2u) << named.Out.substr(0, 200);
    EXPECT_EQ(ParseJson(lines[0])["Path"].Text(), "/dev/null");
    EXPECT_EQ(ParseJson(lines[0])["FileSize"].AsUnsigned(), 0u);
    EXPECT_EQ(ParseJson(lines[1])["FileSize"].AsUnsigned(), 3u);
    const TRunResult merge = RunWithClosed(Scratch, 0, {"--merge", "-"});
    EXPECT_EQ(merge.Status, 1);
    EXPECT_EQ(merge.Err, "tolvane-stats: -: This file cannot be read (Bad file descriptor).\n");
    // A closed standard output is a write error, not output into a file.
    const TRunResult output = RunWithClosed(Scratch, 1, {"-f", "jsonl", aab});
    EXPECT_EQ(output.Status, 1);
    EXPECT_EQ(output.Err, "tolvane-stats: write error: Bad file descriptor\n");
}

TEST_F(CliProgram, StandardInputFromAFileHasTheSizeLeft)
{
    const std::string path = Scratch.Write("sized", "0123456789");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char two[2];
    ASSERT_EQ(::read(fd, two, 2), 2);
    EXPECT_EQ(FileBytesLeft(fd), std::optional<std::uint64_t>(8));
    ::close(fd);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_EQ(FileBytesLeft(pipe[0]), std::nullopt);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// Every format, byte for byte as tests/cli/golden holds it, but for the
// name of the run, which differs from run to run: each record of a run with
// a total names the same one. With --ent the same records carry ent's
// figures too, and only then.
TEST_F(CliProgram, ReportsAreByteForByteAsWritten)
{
    Scratch.Write("aab", "AAB");
    std::string mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += static_cast<char>((i * i * 7 + i / 13) % 251);
    Scratch.Write("mixed", mixed);
    Scratch.Write("empty", "");
    struct TCase {
        std::vector<std::string> Args;
        const char* Golden;
    };
    const TCase cases[] = {
        {{"--total", "aab", "mixed", "empty"}, "text-total.txt"},
        {{"-f", "csv", "aab", "mixed"}, "csv.txt"},
        {{"-f", "json", "aab", "mixed", "empty"}, "json.txt"},
        {{"-f", "jsonl", "--total", "aab", "mixed", "empty"}, "jsonl-total.txt"},
        {{"-s", "aab", "mixed", "empty"}, "summary.txt"},
        {{"-s", "-f", "csv", "--total", "aab", "mixed", "empty"}, "summary-csv-total.txt"},
        {{"-s", "-f", "json", "--total=only", "aab", "mixed", "empty"}, "summary-json-only.txt"},
        {{"--ent", "--total", "aab", "mixed", "empty"}, "text-total-ent.txt"},
        {{"-f", "jsonl", "--ent", "--total", "aab", "mixed", "empty"}, "jsonl-total-ent.txt"},
        {{"-s", "-f", "csv", "--total", "--ent", "aab", "mixed", "empty"},
         "summary-csv-total-ent.txt"},
        {{"-s", "-f", "json", "--ent", "--total=only", "aab", "mixed", "empty"},
         "summary-json-only-ent.txt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Golden);
        TRunOptions options;
        options.Folder = Scratch.Path("");
        const TRunResult run = RunStats(c.Args, options);
        ASSERT_EQ(run.Status, 0) << run.Err;
        std::ifstream in(std::string(TOLVANE_GOLDEN_DIR) + "/" + c.Golden, std::ios::binary);
        ASSERT_TRUE(in) << "no golden file";
        const std::string golden(std::istreambuf_iterator<char>(in), {});
        std::string out = run.Out;
        std::set<std::string> runs;
        const std::string field = ",\"Run\":\"";
        for (std::size_t at; (at = out.find(field)) != std::string::npos;) {
            runs.insert(out.substr(at + field.size(), 32));
            out.erase(at, field.size() + 33);
        }
        EXPECT_EQ(out, golden);
        const bool named = std::string_view(c.Golden).starts_with("jsonl-total");
        EXPECT_EQ(runs.size(), named ? 1u : 0u);
    }
}
