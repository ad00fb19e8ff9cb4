// DeriveStatistics (mostly through CountBytes from memory) on the figures
// known by hand, on random data against the per-byte reference, and on
// counts far beyond 32 bits.
#include <map>

#include "tests/stats/StatsTestSupport.h"

using namespace stats_test;

namespace {

TBytes Repeat(std::uint8_t value, std::size_t times)
{
    return TBytes(times, value);
}

TBytes operator+(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(DeriveStatistics, TextAABGivesEveryFigure)
{
    const TByteStatistics s = Analyse({0x41, 0x41, 0x42});

    EXPECT_EQ(s.FileSize, 3u);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(s.ByteCounts[v], v == 0x41 ? 2u : v == 0x42 ? 1u : 0u) << v;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s.RowSums[i], i == 4 ? 3u : 0u) << i;
        EXPECT_EQ(s.ColumnSums[i], i == 1 ? 2u : i == 2 ? 1u : 0u) << i;
    }
    EXPECT_EQ(s.BitCounts, (std::array<std::uint64_t, 8>{0, 3, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(s.BitsSet, 6u);
    EXPECT_EQ(s.BitsClear, 18u);

    EXPECT_EQ(s.PairCounts[0][7][1], 2u); // both set
    EXPECT_EQ(s.PairCounts[0][6][1], 1u);
    EXPECT_EQ(s.PairCounts[0][0][2], 3u); // neither set
    EXPECT_EQ(s.PairCounts[0][6][7], 0u);
    EXPECT_EQ(s.PairCounts[1][0][1], 3u); // clear then set
    EXPECT_EQ(s.PairCounts[1][6][7], 2u);
    EXPECT_EQ(s.PairCounts[1][7][6], 1u);
    EXPECT_EQ(s.PairCounts[2][7][6], 3u); // different
    EXPECT_EQ(s.PairCounts[2][6][7], 0u); // same
    EXPECT_EQ(s.PairCounts[3][7][6], 3u); // at least one set
    EXPECT_EQ(s.PairCounts[3][6][7], 3u); // at least one clear
    for (int t = 0; t < 4; ++t)
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(s.PairCounts[t][n][n], 0u);

    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(s.BarLengths[v], v == 0x41 ? 64 : v == 0x42 ? 32 : 0) << v;

    ExpectSameStatistics(s, ReferenceStatistics({0x41, 0x41, 0x42}, 3));
}

TEST(DeriveStatistics, AllValuesOnceGiveEveryFigure)
{
    TBytes bytes(256);
    for (int v = 0; v < 256; ++v)
        bytes[v] = static_cast<std::uint8_t>(v);
    const TByteStatistics s = Analyse(bytes);

    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(s.ByteCounts[v], 1u);
        EXPECT_EQ(s.BarLengths[v], 64);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s.RowSums[i], 16u);
        EXPECT_EQ(s.ColumnSums[i], 16u);
    }
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(s.BitCounts[n], 128u);
    EXPECT_EQ(s.BitsSet, 1024u);
    EXPECT_EQ(s.BitsClear, 1024u);
    const std::uint64_t offDiagonal[4] = {64, 64, 128, 192};
    for (int t = 0; t < 4; ++t)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(s.PairCounts[t][r][c], r == c ? 0u : offDiagonal[t])
                    << t << " " << r << " " << c;
}

TEST(DeriveStatistics, EmptyFileLeavesEverythingZero)
{
    TByteStatistics s;
    TMemorySource source({});
    CountBytes(source, s);
    DeriveStatistics(s, StandardBitMasks, 64);
    EXPECT_EQ(source.Reads, 0u); // nothing to read for a length of 0
    ExpectSameStatistics(s, TByteStatistics{});
}

// Bars of chosen shapes: every bar named, all others 0.
TEST(DeriveStatistics, BarLengths)
{
    TBytes hundredValues;
    for (int v = 0; v < 100; ++v)
        hundredValues = hundredValues + Repeat(static_cast<std::uint8_t>(v), v + 1);

    struct TCase {
        const char* name;
        TBytes bytes;
        std::map<int, int> bars; // value -> length
    };
    const TCase cases[] = {
        {"ABBCCC", {0x41, 0x42, 0x42, 0x43, 0x43, 0x43}, {{0x41, 22}, {0x42, 43}, {0x43, 64}}},
        {"one byte", {0x00}, {{0x00, 64}}},
        {"one value, long", Repeat(0x7A, 3 * 8192 + 5), {{0x7A, 64}}},
        {"two values, same count", Repeat(1, 10) + Repeat(2, 10), {{1, 64}, {2, 64}}},
        // Counts 1, 2, 51, 99, 100 of the values 0, 1, 50, 98, 99.
        {"v occurs v+1 times", hundredValues, {{0, 1}, {1, 2}, {50, 33}, {98, 64}, {99, 64}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TByteStatistics s = Analyse(c.bytes);
        const TByteStatistics reference = ReferenceStatistics(c.bytes, c.bytes.size());
        EXPECT_EQ(s.BarLengths, reference.BarLengths);
        for (int v = 0; v < 256; ++v) {
            const auto it = c.bars.find(v);
            if (it != c.bars.end()) {
                EXPECT_EQ(s.BarLengths[v], it->second) << v;
            }
            // Every value present shows, none absent does.
            if (s.ByteCounts[v] == 0) {
                EXPECT_EQ(s.BarLengths[v], 0) << v;
            } else {
                EXPECT_GE(s.BarLengths[v], 1) << v;
            }
        }
    }
}

// Every figure, against the reference, on random data of several shapes,
// and the identities that tie the pair tables together.
TEST(DeriveStatistics, RandomDataMatchesReferenceAndIdentities)
{
    std::mt19937_64 random(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Few distinct values in some rounds, so that counts differ widely.
        const int spread = round % 4 == 0 ? 3 : round % 4 == 1 ? 17 : 256;
        TBytes bytes(random() % 5000);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random() % spread * (256 / spread + 1));
        const TByteStatistics s = Analyse(bytes);
        ExpectSameStatistics(s, ReferenceStatistics(bytes, bytes.size()));

        const std::uint64_t total = bytes.size();
        std::uint64_t counts = 0, rows = 0, columns = 0;
        for (int i = 0; i < 256; ++i)
            counts += s.ByteCounts[i];
        for (int i = 0; i < 16; ++i) {
            rows += s.RowSums[i];
            columns += s.ColumnSums[i];
        }
        EXPECT_EQ(counts, total);
        EXPECT_EQ(rows, total);
        EXPECT_EQ(columns, total);
        for (int a = 0; a < 8; ++a) {
            for (int b = a + 1; b < 8; ++b) {
                const auto& p = s.PairCounts;
                EXPECT_EQ(p[0][b][a] + p[0][a][b] + p[2][b][a], total);
                EXPECT_EQ(p[2][a][b], p[0][b][a] + p[0][a][b]);
                EXPECT_EQ(p[3][b][a], total - p[0][a][b]);
                EXPECT_EQ(p[3][a][b], total - p[0][b][a]);
                EXPECT_EQ(p[1][a][b] + p[1][b][a], p[2][b][a]);
            }
        }
    }
}

// Counts near 2^59: (w - min + 1) * 64 passes 64 bits, the sums pass 32.
TEST(DeriveStatistics, HugeCountsAreExact)
{
    const std::uint64_t e57 = std::uint64_t{1} << 57;
    TByteStatistics s;
    s.ByteCounts[0x00] = 4 * e57;     // max
    s.ByteCounts[0x0F] = 5;           // min
    s.ByteCounts[0xFF] = 3 * e57 + 1; // w - min + 1 = 3 (2^57 - 1), D = 4 (2^57 - 1)
    s.ByteCounts[0xF0] = 3 * e57 + 2; // one more than 48/64 of the way
    s.FileSize = 10 * e57 + 8;
    DeriveStatistics(s, StandardBitMasks, 64);

    for (int v = 0; v < 256; ++v) {
        const int expected = v == 0x00 ? 64 : v == 0x0F ? 1 : v == 0xFF ? 48 : v == 0xF0 ? 49 : 0;
        EXPECT_EQ(s.BarLengths[v], expected) << v;
    }
    EXPECT_EQ(s.RowSums[0], 4 * e57 + 5);
    EXPECT_EQ(s.RowSums[15], 6 * e57 + 3);
    EXPECT_EQ(s.ColumnSums[0], 7 * e57 + 2);
    EXPECT_EQ(s.ColumnSums[15], 3 * e57 + 6);
    EXPECT_EQ(s.BitCounts[0], 6 * e57 + 3);
    EXPECT_EQ(s.BitCounts[7], 3 * e57 + 6);
    EXPECT_EQ(s.BitsSet, 36 * e57 + 36);
    EXPECT_EQ(s.BitsClear, 44 * e57 + 28);         // 8 * FileSize - BitsSet
    EXPECT_EQ(s.PairCounts[0][1][0], 6 * e57 + 3); // both set: 0xFF and 0xF0
    EXPECT_EQ(s.PairCounts[0][0][1], 4 * e57 + 5); // neither: 0x00 and 0x0F
}

// Counts near 2^40, the size of files this program meets at the extreme.
TEST(DeriveStatistics, CountsBeyond32BitsAreExact)
{
    const std::uint64_t e40 = std::uint64_t{1} << 40;
    TByteStatistics s;
    s.ByteCounts[0x80] = e40;
    s.ByteCounts[0x01] = e40 / 2 + 1;
    s.FileSize = e40 + e40 / 2 + 1;
    DeriveStatistics(s, StandardBitMasks, 64);
    EXPECT_EQ(s.BarLengths[0x80], 64);
    EXPECT_EQ(s.BarLengths[0x01], 1);
    EXPECT_EQ(s.BitsSet, s.FileSize);
    EXPECT_EQ(s.BitsClear, 7 * s.FileSize);
    EXPECT_EQ(s.PairCounts[2][7][0], s.FileSize); // bits 0 and 7 always differ
}

TEST(DeriveStatistics, ReadThatEndedEarlyCountsUnreadBitsAsClear)
{
    TByteStatistics s;
    s.FileSize = 10;
    s.ByteCounts[0xFF] = 2; // only two bytes were read
    DeriveStatistics(s, StandardBitMasks, 64);
    EXPECT_EQ(s.BitsSet, 16u);
    EXPECT_EQ(s.BitsClear, 64u);
    EXPECT_EQ(s.BarLengths[0xFF], 64);
}

TEST(ByteStatistics, ClearTablesKeepsTheTotals)
{
    TByteStatistics s = Analyse(RandomBytes(1000, 3));
    const TByteStatistics before = s;
    s.ClearTables();

    TByteStatistics expected;
    expected.FileSize = before.FileSize;
    expected.BitsSet = before.BitsSet;
    expected.BitsClear = before.BitsClear;
    ExpectSameStatistics(s, expected);
    ASSERT_NE(before.BitsSet, 0u);

    // Cleared tables take the next analysis as fresh ones do.
    s.FileSize = 3;
    TMemorySource source({0x41, 0x41, 0x42});
    CountBytes(source, s);
    DeriveStatistics(s, StandardBitMasks, 64);
    ExpectSameStatistics(s, ReferenceStatistics({0x41, 0x41, 0x42}, 3));
}

// The one bit-pattern formatter the window and tolvane-stats share.
TEST(FormatBitPattern, BitZeroIsTheMostSignificantAndASpaceFollowsBitThree)
{
    const std::pair<int, const char*> cases[] = {
        {0x41, "0100 0001"}, {0x80, "1000 0000"}, {0x01, "0000 0001"},
        {0x00, "0000 0000"}, {0xFF, "1111 1111"}, {0xA5, "1010 0101"},
    };
    for (const auto& [value, pattern] : cases)
        EXPECT_EQ(FormatBitPattern(static_cast<std::uint8_t>(value)), pattern) << value;
    // Every value: the digits read back as the value in binary.
    for (int v = 0; v < 256; ++v) {
        const std::string pattern = FormatBitPattern(static_cast<std::uint8_t>(v));
        ASSERT_EQ(pattern.size(), 9u);
        EXPECT_EQ(pattern[4], ' ');
        EXPECT_EQ(std::stoi(pattern.substr(0, 4) + pattern.substr(5), nullptr, 2), v);
    }
}

// Masks other than the window's: the pair tables follow the masks as the
// rules say, whether each mask is a bit of its own (in any order) or not.
TEST(DeriveStatistics, AnyMasksFollowTheRules)
{
    const std::array<std::uint8_t, 8> reversed{1, 2, 4, 8, 16, 32, 64, 128};
    const std::array<std::uint8_t, 8> shared{128, 128, 3, 0, 255, 1, 2, 96};
    for (const auto& masks : {StandardBitMasks, reversed, shared}) {
        TByteStatistics s;
        std::uint64_t total = 0;
        for (int v = 0; v < 256; ++v) {
            s.ByteCounts[v] = static_cast<std::uint64_t>((v * 37) % 11);
            total += s.ByteCounts[v];
        }
        s.FileSize = total;
        DeriveStatistics(s, masks, 64);
        std::uint64_t bits[8]{}, pairs[4][8][8]{};
        for (int v = 0; v < 256; ++v) {
            const std::uint64_t w = s.ByteCounts[v];
            for (int r = 0; r < 8; ++r) {
                const bool a = (v & masks[r]) != 0;
                bits[r] += a ? w : 0;
                for (int c = 0; c < 8; ++c) {
                    const bool b = (v & masks[c]) != 0;
                    if (r == c)
                        continue;
                    pairs[1][r][c] += !a && b ? w : 0;
                    if (r > c) { // r is the later bit: the lower triangle
                        pairs[0][r][c] += a && b ? w : 0;
                        pairs[2][r][c] += a != b ? w : 0;
                        pairs[3][r][c] += a || b ? w : 0;
                    } else {
                        pairs[0][r][c] += !a && !b ? w : 0;
                        pairs[2][r][c] += a == b ? w : 0;
                        pairs[3][r][c] += !a || !b ? w : 0;
                    }
                }
            }
        }
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(s.BitCounts[r], bits[r]) << r;
            for (int t = 0; t < 4; ++t)
                for (int c = 0; c < 8; ++c)
                    EXPECT_EQ(s.PairCounts[t][r][c], pairs[t][r][c]) << t << r << c;
        }
    }
}
