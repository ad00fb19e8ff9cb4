// A region of a file (--offset, --length) and the course of a file block by
// block (--blocks) in the built tolvane-stats: a region's figures equal those
// of the same bytes cut out with dd or sliced here, on files large enough for
// several readers and on a pipe; each block's figures equal those of the
// block counted alone, here and by tolvane-stats on the cut block; a region
// past the end; bad sizes; and how --merge treats regions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "cli/StatsOptions.h"
#include "tests/cli/CliTestSupport.h"

using namespace cli_test;

namespace {

// 24 MiB and an odd tail: skewed bytes, random bytes and zeros in turn, so
// that blocks differ from each other and several readers share the file.
std::string MixedBytes()
{
    std::string data = SkewedBytes(9 << 20, 7);
    std::mt19937 random(11);
    std::string noise(8 << 20, '\0');
    for (auto& b : noise)
        b = static_cast<char>(random() & 0xFF);
    data += noise;
    data += std::string((7 << 20) + 12345, '\0');
    data += SkewedBytes(4093, 3);
    return data;
}

const std::string& Data()
{
    static const std::string data = MixedBytes();
    return data;
}

// The one JSON record of a run (the last line of JSON lines).
TJson LastRecord(const std::string& out)
{
    const std::vector<std::string> lines = Lines(out);
    return ParseJson(lines.back());
}

// Every figure of a record, compared field by field with another's; the
// region's own fields (Path, Offset, Length) left out.
void ExpectSameFigures(const TJson& got, const TJson& want, const std::string& what)
{
    for (const char* field :
         {"FileSize", "BitsSet", "BitsClear", "DistinctValues", "Entropy", "ChiSquare",
          "ChiSquarePValue", "Mean", "SerialCorrelation", "MonteCarloPi", "MonteCarloPiError"}) {
        EXPECT_EQ(got[field].IsNull(), want[field].IsNull()) << what << ": " << field;
        if (!want[field].IsNull()) {
            EXPECT_EQ(got[field].Text(), want[field].Text()) << what << ": " << field;
        }
    }
    for (const char* array : {"ByteCounts", "RowSums", "ColumnSums", "BitCounts", "BarLengths"})
        for (std::size_t i = 0; i < want[array].Size(); ++i)
            ASSERT_EQ(got[array][i].Text(), want[array][i].Text()) << what << ": " << array << i;
}

// The figures of some bytes, counted here: entropy, chi-square, mean, and
// the serial correlation as ent defines it (each byte against the next, the
// last against the first), from exact integer sums.
struct TReference {
    std::array<std::uint64_t, 256> Counts{};
    double Entropy = 0, ChiSquare = 0, Mean = 0;
    std::optional<double> Correlation;
    int Distinct = 0;
};

TReference Reference(std::string_view bytes)
{
    TReference r;
    for (const char c : bytes)
        ++r.Counts[static_cast<unsigned char>(c)];
    const double n = static_cast<double>(bytes.size());
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        const double count = static_cast<double>(r.Counts[v]);
        if (count > 0) {
            ++r.Distinct;
            r.Entropy -= count / n * std::log2(count / n);
        }
        r.ChiSquare += (count - n / 256) * (count - n / 256) / (n / 256);
        sum += count * v;
    }
    r.Mean = sum / n;
    unsigned __int128 s1 = 0, s2 = 0, products = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        const unsigned next = static_cast<unsigned char>(bytes[(i + 1) % bytes.size()]);
        s1 += b;
        s2 += b * b;
        products += b * next;
    }
    const unsigned __int128 count = bytes.size();
    if (count * s2 != s1 * s1) {
        const double scaled = static_cast<double>(count * products) - static_cast<double>(s1 * s1);
        r.Correlation = scaled / static_cast<double>(count * s2 - s1 * s1);
    }
    return r;
}

void ExpectNear(double got, double want, const std::string& what)
{
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

class CliRegions : public ::testing::Test {
protected:
    void SetUp() override { Big = Folder.Write("big.bin", Data()); }
    TScratchFolder Folder;
    std::string Big;
};

TEST(CliSizes, DecimalWithBinarySuffixes)
{
    const struct {
        const char* Text;
        std::optional<std::uint64_t> Value;
    } cases[] = {
        {"0", 0},
        {"4096", 4096},
        {"4K", 4096},
        {"4k", 4096},
        {"3M", 3ull << 20},
        {"2G", 2ull << 30},
        {"1T", 1ull << 40},
        {"18446744073709551615", UINT64_MAX},
        {"16777215T", 16777215ull << 40},
        {"16777216T", std::nullopt}, // 2^64
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5K", std::nullopt},
        {"1KB", std::nullopt},
        {"1KiB", std::nullopt},
        {"1P", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSize(c.Text), c.Value) << "'" << c.Text << "'";
}

TEST_F(CliRegions, BadSizesAreUsageErrors)
{
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"--offset", "-1"}, "invalid size '-1' for --offset"},
        {{"--length", "abc"}, "invalid size 'abc' for --length"},
        {{"--length=12X"}, "invalid size '12X' for --length"},
        {{"--blocks", "1.5M"}, "invalid size '1.5M' for --blocks"},
        {{"--blocks", "0"}, "--blocks needs a block size of at least 1 byte"},
        {{"--offset", "99999999999999999999"}, "invalid size"},
        {{"--block-counts"}, "--block-counts goes with --blocks SIZE"},
        {{"--blocks", "1K", "--block-counts"}, "--block-counts writes the counts in JSON"},
        {{"--blocks", "1K", "-f", "csv", "--total"}, "no row for a total"},
        {{"--merge", "--offset", "1"}, "--merge reads records"},
        {{"--blocks", "1M", "--plot", "x.svg", "--plot-log"}, "--plot-log is for the histogram"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back(Big);
        const TRunResult run = RunStats(args);
        EXPECT_EQ(run.Status, 2) << c.Args[0];
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    // The option's last word needs its value.
    const TRunResult run = RunStats({Big, "--offset"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("option '--offset' needs a size"), std::string::npos) << run.Err;
}

// The Bar: the region's figures are those of the region cut out with dd,
// on a file that several readers share, at offsets of any alignment.
TEST_F(CliRegions, RegionEqualsTheBytesCutOutWithDd)
{
    const std::uint64_t size = Data().size();
    const struct {
        std::uint64_t Offset;
        std::optional<std::uint64_t> Length;
    } cases[] = {
        {0, 4096},
        {4097, (10 << 20) + 3},
        {(9 << 20) - 5, (8 << 20) + 10}, // across the edges of the parts
        {1 << 20, std::nullopt},         // to the end
        {size - 7, 7},                   // the last bytes: fewer than 8
        {12345, 1},
    };
    for (const auto& c : cases) {
        const std::string what = "offset " + std::to_string(c.Offset);
        const std::string cut = Folder.Path("cut.bin");
        std::string dd = "dd if='" + Big + "' of='" + cut +
                         "' iflag=skip_bytes,count_bytes bs=1M skip=" + std::to_string(c.Offset) +
                         " status=none";
        if (c.Length)
            dd += " count=" + std::to_string(*c.Length);
        ASSERT_EQ(std::system(dd.c_str()), 0) << dd;
        std::vector<std::string> args = {"--ent", "-f", "jsonl", "--offset",
                                         std::to_string(c.Offset)};
        if (c.Length) {
            args.push_back("--length");
            args.push_back(std::to_string(*c.Length));
        }
        args.push_back(Big);
        const TRunResult region = RunStats(args);
        ASSERT_EQ(region.Status, 0) << what << region.Err;
        EXPECT_EQ(region.Err, "") << what;
        const TRunResult whole = RunStats({"--ent", "-f", "jsonl", cut});
        ASSERT_EQ(whole.Status, 0) << whole.Err;
        const TJson got = LastRecord(region.Out), want = LastRecord(whole.Out);
        ExpectSameFigures(got, want, what);
        EXPECT_EQ(got["Offset"].AsUnsigned(), c.Offset) << what;
        EXPECT_EQ(got["Length"].AsUnsigned(), c.Length.value_or(size - c.Offset)) << what;
        EXPECT_FALSE(want.Has("Offset")); // a whole file's record, as before
    }
}

// On a pipe the bytes before the offset are read and dropped.
TEST_F(CliRegions, RegionOfAStreamEqualsTheSlice)
{
    const std::uint64_t offset = (3 << 20) + 17, length = (12 << 20) + 5;
    TRunOptions piped;
    piped.Input = &Data();
    const TRunResult stream = RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(offset),
                                        "--length", std::to_string(length), "-"},
                                       piped);
    ASSERT_EQ(stream.Status, 0) << stream.Err;
    const std::string cut = Folder.Write("slice.bin", Data().substr(offset, length));
    const TRunResult whole = RunStats({"--ent", "-f", "jsonl", cut});
    const TJson got = LastRecord(stream.Out);
    ExpectSameFigures(got, LastRecord(whole.Out), "stream");
    EXPECT_EQ(got["Offset"].AsUnsigned(), offset);
    EXPECT_EQ(got["Length"].AsUnsigned(), length);

    // Standard input redirected from the file seeks to the region instead.
    TRunOptions redirected;
    redirected.StdinFile = Big;
    const TRunResult sought = RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(offset),
                                        "--length", std::to_string(length), "-"},
                                       redirected);
    ASSERT_EQ(sought.Status, 0) << sought.Err;
    ExpectSameFigures(LastRecord(sought.Out), LastRecord(whole.Out), "redirected");

    // With K and M: 1M from 4K.
    const TRunResult suffixed =
        RunStats({"--ent", "-f", "jsonl", "--offset", "4K", "--length", "1M", "-"}, piped);
    const std::string kilo = Folder.Write("kilo.bin", Data().substr(4096, 1 << 20));
    ExpectSameFigures(LastRecord(suffixed.Out),
                      LastRecord(RunStats({"--ent", "-f", "jsonl", kilo}).Out), "suffixes");
}

// A region past the end gives what is there and says so, with status 0; an
// offset past a stream's end is an error.
TEST_F(CliRegions, RegionPastTheEnd)
{
    const std::uint64_t size = Data().size();
    const std::string tail = Folder.Write("tail.bin", Data().substr(size - 100));
    const TJson want = LastRecord(RunStats({"--ent", "-f", "jsonl", tail}).Out);
    TRunOptions piped;
    piped.Input = &Data();
    for (const bool stream : {false, true}) {
        const std::string what = stream ? "stream" : "file";
        const TRunResult run =
            RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(size - 100), "--length",
                      "1M", stream ? "-" : Big},
                     stream ? piped : TRunOptions{});
        EXPECT_EQ(run.Status, 0) << what;
        EXPECT_EQ(run.Err, std::string("tolvane-stats: ") + (stream ? "-" : Big) +
                               ": the region asks for bytes past the end; 100 bytes were there.\n")
            << what;
        const TJson got = LastRecord(run.Out);
        ExpectSameFigures(got, want, what);
        EXPECT_EQ(got["Length"].AsUnsigned(), 100u) << what;
    }
    // A file: nothing is there, and that is what the figures describe.
    TRunResult run = RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(size + 1), Big});
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Err.find("past the end; 0 bytes were there."), std::string::npos) << run.Err;
    EXPECT_EQ(LastRecord(run.Out)["FileSize"].AsUnsigned(), 0u);
    // Exactly at the end with no length: an empty region, nothing said.
    run = RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(size), Big});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    // Standard input redirected from the file is read as a device is: what
    // is there, and a note.
    TRunOptions redirected;
    redirected.StdinFile = Big;
    run = RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(size + 1), "-"}, redirected);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "tolvane-stats: -: the region asks for bytes past the end; 0 bytes were "
                       "there.\n");
    // A stream: an error, and no record.
    run = RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(size + 1), "-"}, piped);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "tolvane-stats: -: the offset " + std::to_string(size + 1) +
                           " lies past the end of this stream.\n");
    EXPECT_EQ(run.Out, "");
}

// The Bar: each block's figures are those of the block counted alone, here
// and by tolvane-stats on the block cut out; the last block is shorter; the
// blocks of a region start at its offset; a pipe gives the same blocks.
TEST_F(CliRegions, BlocksEqualEachBlockCountedAlone)
{
    const struct {
        std::uint64_t Offset;
        std::uint64_t Length;
        std::uint64_t Block;
        bool Stream;
    } cases[] = {
        {0, Data().size(), 1 << 20, false},       // 25 blocks, the last 12345 + 4093 bytes
        {4097, 5000000, 1000000, false},          // a region, blocks that divide nothing
        {0, Data().size(), (3 << 20) + 1, false}, // blocks longer than a stripe
        {(9 << 20) - 100, 3 << 20, 65536, true},  // a pipe
        {0, 3000, 7, false},                      // tiny blocks on a small region
    };
    for (const auto& c : cases) {
        const std::string what = "block " + std::to_string(c.Block) + (c.Stream ? " (pipe)" : "");
        TRunOptions piped;
        piped.Input = &Data();
        const TRunResult run =
            RunStats({"--ent", "-f", "jsonl", "--blocks", std::to_string(c.Block), "--block-counts",
                      "--offset", std::to_string(c.Offset), "--length", std::to_string(c.Length),
                      c.Stream ? "-" : Big},
                     c.Stream ? piped : TRunOptions{});
        ASSERT_EQ(run.Status, 0) << what << run.Err;
        const std::vector<std::string> lines = Lines(run.Out);
        const std::uint64_t blocks = (c.Length + c.Block - 1) / c.Block;
        ASSERT_EQ(lines.size(), blocks + 1) << what;
        for (std::uint64_t i = 0; i < blocks; ++i) {
            const TJson block = ParseJson(lines[i]);
            const std::uint64_t start = c.Offset + i * c.Block;
            const std::uint64_t length = std::min(c.Block, c.Offset + c.Length - start);
            const std::string where = what + ", block " + std::to_string(i);
            EXPECT_EQ(block["Block"].AsUnsigned(), i) << where;
            EXPECT_EQ(block["Offset"].AsUnsigned(), start) << where;
            ASSERT_EQ(block["Length"].AsUnsigned(), length) << where;
            const TReference ref = Reference(std::string_view(Data()).substr(start, length));
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(block["ByteCounts"][static_cast<std::size_t>(v)].AsUnsigned(),
                          ref.Counts[v])
                    << where << " value " << v;
            ExpectNear(block["Entropy"].AsDouble(), ref.Entropy, where + " entropy");
            ExpectNear(block["ChiSquare"].AsDouble(), ref.ChiSquare, where + " chi-square");
            ExpectNear(block["Mean"].AsDouble(), ref.Mean, where + " mean");
            EXPECT_EQ(block["DistinctValues"].AsUnsigned(), static_cast<unsigned>(ref.Distinct))
                << where;
            ASSERT_EQ(block["SerialCorrelation"].IsNull(), !ref.Correlation) << where;
            if (ref.Correlation) {
                EXPECT_NEAR(block["SerialCorrelation"].AsDouble(), *ref.Correlation, 1e-9) << where;
            }
        }
        // The record after the blocks is the region's, as without blocks.
        const TRunResult plain =
            RunStats({"--ent", "-f", "jsonl", "--offset", std::to_string(c.Offset), "--length",
                      std::to_string(c.Length), Big});
        ExpectSameFigures(ParseJson(lines.back()), LastRecord(plain.Out), what + ": record");
    }

    // The first, a middle and the last block, cut out and given to
    // tolvane-stats: the same figures to the last digit.
    const std::uint64_t block = 1 << 20, size = Data().size();
    const TRunResult run = RunStats({"--ent", "-f", "jsonl", "--blocks", "1M", Big});
    const std::vector<std::string> lines = Lines(run.Out);
    for (const std::uint64_t i : {std::uint64_t{0}, std::uint64_t{12}, (size - 1) / block}) {
        const std::string cut =
            Folder.Write("block.bin", Data().substr(i * block, std::min(block, size - i * block)));
        const TJson want = LastRecord(RunStats({"--ent", "-f", "jsonl", cut}).Out);
        const TJson got = ParseJson(lines[i]);
        for (const char* field :
             {"Entropy", "ChiSquare", "Mean", "DistinctValues", "SerialCorrelation"})
            EXPECT_EQ(got[field].Text(), want[field].Text()) << "block " << i << " " << field;
    }
}

// CSV is one row per block, text a table after the report.
TEST_F(CliRegions, BlocksInCsvAndText)
{
    const std::string small = Folder.Write("small.bin", Data().substr((9 << 20) - 1000, 2500));
    TRunResult run = RunStats({"--ent", "-f", "csv", "--blocks", "1K", "--offset", "100", small});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto rows = ReadCsv(run.Out);
    ASSERT_EQ(rows.size(), 4u); // the header and blocks of 1024, 1024 and 352 bytes
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"file", "offset", "length", "entropy", "chi_square", "mean",
                                        "distinct_values", "serial_correlation"}));
    const std::uint64_t offsets[] = {100, 1124, 2148}, lengths[] = {1024, 1024, 352};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i + 1][0], small);
        EXPECT_EQ(rows[i + 1][1], std::to_string(offsets[i]));
        EXPECT_EQ(rows[i + 1][2], std::to_string(lengths[i]));
        const TReference ref =
            Reference(std::string_view(Data()).substr((9 << 20) - 1000 + offsets[i], lengths[i]));
        ExpectNear(std::stod(rows[i + 1][3]), ref.Entropy, "csv entropy");
        EXPECT_EQ(rows[i + 1][6], std::to_string(ref.Distinct));
    }

    // Without --ent the blocks have no serial correlation either.
    run = RunStats({"-f", "csv", "--blocks", "1K", small});
    EXPECT_EQ(Lines(run.Out)[0], "file,offset,length,entropy,chi_square,mean,distinct_values");
    run = RunStats({"-f", "jsonl", "--blocks", "1K", small});
    EXPECT_FALSE(ParseJson(Lines(run.Out)[0]).Has("SerialCorrelation"));

    run = RunStats({"-s", "--blocks", "1K", "--offset", "100", small});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 8u) << run.Out;
    EXPECT_NE(lines[0].find("Offset"), std::string::npos);
    EXPECT_NE(lines[1].find(" 100 "), std::string::npos); // the region's offset column
    EXPECT_EQ(lines[3], "Blocks of 1024 bytes (offsets in the file):");
    std::istringstream last(lines[7]);
    std::string offset, length;
    last >> offset >> length;
    EXPECT_EQ(offset, "2148");
    EXPECT_EQ(length, "352");
}

// Regions merge where they are apart; a region and its whole file, or two
// regions that overlap, are refused; block objects are passed over.
TEST_F(CliRegions, MergeKeepsRegionsApart)
{
    const auto records = [this](const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), {"--ent", "-f", "jsonl"});
        args.push_back(Big);
        const TRunResult run = RunStats(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        return Folder.Write(name, run.Out);
    };
    const std::string head = records("head.jsonl", {"--length", "5M"});
    const std::string rest = records("rest.jsonl", {"--offset", "5M"});
    const std::string whole = records("whole.jsonl", {});
    const std::string middle = records("middle.jsonl", {"--offset", "4M", "--length", "2M"});
    const std::string blocks = records("blocks.jsonl", {"--blocks", "3M", "--block-counts"});
    const std::string empty = records("empty.jsonl", {"--offset", "5M", "--length", "0"});

    const TJson want = LastRecord(RunStats({"--ent", "-f", "jsonl", Big}).Out);
    TRunResult run = RunStats({"--ent", "-f", "jsonl", "--merge", head, rest, empty});
    ASSERT_EQ(run.Status, 0) << run.Err;
    for (const char* field : {"FileSize", "Entropy", "ChiSquare", "Mean"})
        EXPECT_EQ(LastRecord(run.Out)[field].Text(), want[field].Text()) << field;

    run = RunStats({"--ent", "-f", "jsonl", "--merge", blocks});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(LastRecord(run.Out)["ByteCounts"][0].Text(), want["ByteCounts"][0].Text());

    const struct {
        std::vector<std::string> Parts;
        const char* Message;
    } refused[] = {
        {{head, whole}, "a record of the whole of"},
        {{whole, rest}, "after the record of the whole file"},
        {{head, middle}, "this record of bytes 4194304 to 6291455 of"},
        {{rest, middle}, "overlaps the record of bytes 5242880 to"},
        {{head, head}, "was given before"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"--merge"};
        args.insert(args.end(), c.Parts.begin(), c.Parts.end());
        run = RunStats(args);
        EXPECT_EQ(run.Status, 1) << c.Message;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

// More blocks than are kept: refused with a message, for a file (known
// before reading) and for a pipe (found while reading); the other files go
// on.
TEST_F(CliRegions, TooManyBlocksAreRefused)
{
    const std::string other = Folder.Write("other.bin", "abc");
    TRunResult run = RunStats({"-s", "--blocks", "4", Big, other});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "tolvane-stats: " + Big +
                           ": blocks of 4 bytes are more than the 4194304 kept; choose larger "
                           "blocks.\n");
    EXPECT_NE(run.Out.find(other), std::string::npos);
    const std::string input = Data().substr(0, 300000);
    TRunOptions piped;
    piped.Input = &input;
    run = RunStats({"--ent", "-f", "jsonl", "--blocks", "1", "--block-counts", "-"}, piped);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "tolvane-stats: -: blocks of 1 byte are more than the 262144 kept; choose "
                       "larger blocks.\n");
    EXPECT_EQ(run.Out, "");
}

// With --plot, --blocks draws the entropy along the file: a picture is
// written (the plot's own tests read its pixels).
TEST_F(CliRegions, BlocksPlotIsWritten)
{
    const std::string svg = Folder.Path("course.svg");
    const TRunResult run = RunStats({"-s", "--blocks", "1M", "--offset", "2M", "--plot", svg, Big});
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<svg"), std::string::npos);
}

} // namespace
