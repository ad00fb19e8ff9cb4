// The counting kernel against counting one byte at a time: every length and
// alignment of the word loop and its tail, the repeated-value skip at and
// around its edges, and folding the pair table (or the byte tables that
// stand in for it) before it could overflow.
#include "stats/ByteCounter.h"
#include "tests/stats/StatsTestSupport.h"

using namespace stats_test;

namespace {

using TCounts = std::array<std::uint64_t, 256>;

TCounts ReferenceCounts(const std::uint8_t* data, std::size_t length)
{
    TCounts counts{};
    for (std::size_t i = 0; i < length; ++i)
        ++counts[data[i]];
    return counts;
}

TCounts Count(TByteCounter& counter, const std::uint8_t* data, std::size_t length)
{
    counter.Add(data, length);
    TCounts counts{};
    counter.AddTo(counts);
    return counts;
}

// The pair table from the first byte, as it is for any large block.
constexpr std::size_t TableAlways = 0;

// Both ways of counting words: in the pair table, and in the byte tables.
constexpr bool PairTableOrNot[] = {true, false};

TByteCounter MakeCounter(bool pairTable, std::size_t tableMinLength = TableAlways,
                         std::uint64_t foldLimit = TByteCounter::MaxPairsBetweenFolds)
{
    TByteCounter counter(tableMinLength, foldLimit);
    if (!pairTable)
        counter.CountWithoutPairTable();
    return counter;
}

} // namespace

TEST(ByteCounter, EveryShortLengthAndAlignment)
{
    const TBytes bytes = RandomBytes(128, 1);
    for (const bool pairTable : PairTableOrNot) {
        for (const std::size_t tableMinLength :
             {TableAlways, TByteCounter::DefaultTableMinLength}) {
            for (std::size_t offset = 0; offset < 8; ++offset) {
                for (std::size_t length = 0; length <= 100; ++length) {
                    SCOPED_TRACE(testing::Message() << pairTable << " " << tableMinLength << " "
                                                    << offset << " " << length);
                    TByteCounter counter = MakeCounter(pairTable, tableMinLength);
                    EXPECT_EQ(Count(counter, bytes.data() + offset, length),
                              ReferenceCounts(bytes.data() + offset, length));
                }
            }
        }
    }
}

TEST(ByteCounter, LengthsAroundChunkAndTableEdges)
{
    const std::size_t chunk = TByteCounter::ChunkLength;
    const std::size_t table = TByteCounter::DefaultTableMinLength;
    const TBytes bytes = RandomBytes(4 * table + 64, 2);
    for (const std::size_t length : {chunk - 9, chunk - 1, chunk, chunk + 1, chunk + 7, chunk + 8,
                                     3 * chunk + 5, table - 1, table, table + 1, 4 * table + 63}) {
        SCOPED_TRACE(length);
        TByteCounter counter;
        EXPECT_EQ(Count(counter, bytes.data() + 1, length),
                  ReferenceCounts(bytes.data() + 1, length));
    }
}

// A stretch that is one value except for a single byte somewhere must not be
// taken for a run: the differing byte at each edge of a 64-byte step, of a
// word, of the tail, in every vector of a 256-byte step, and at the chunk's
// first and last byte.
TEST(ByteCounter, NearRunsAreNotSkipped)
{
    const std::size_t chunk = TByteCounter::ChunkLength;
    for (const std::size_t length :
         {chunk, chunk - 1, chunk + 3, std::size_t{100}, std::size_t{67}}) {
        std::vector<std::size_t> spots = {0,  1,  7,          8,          63,
                                          64, 65, length - 8, length - 2, length - 1};
        for (std::size_t spot = 16 + 31; spot < 256 && spot < length; spot += 32)
            spots.push_back(spot);
        for (const std::size_t spot : spots) {
            for (const std::uint8_t value :
                 {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
                SCOPED_TRACE(testing::Message() << length << " " << spot << " " << int(value));
                TBytes bytes(length + 8, value);
                bytes[3 + spot] = static_cast<std::uint8_t>(value ^ 0x01);
                TByteCounter counter(TableAlways);
                EXPECT_EQ(Count(counter, bytes.data() + 3, length),
                          ReferenceCounts(bytes.data() + 3, length));
            }
        }
    }
}

// Runs of one value of many lengths, at and off chunk boundaries, mixed with
// random stretches, added in pieces of varied lengths.
TEST(ByteCounter, RunsMixedWithRandomData)
{
    const std::size_t chunk = TByteCounter::ChunkLength;
    std::mt19937_64 random(3);
    const std::size_t runLengths[] = {1, 7, 8, 63, 64, 65, chunk - 1, chunk, chunk + 1, 3 * chunk};
    TBytes bytes;
    for (int round = 0; round < 60; ++round) {
        const std::size_t run = runLengths[random() % std::size(runLengths)];
        bytes.insert(bytes.end(), run, static_cast<std::uint8_t>(random()));
        // Sometimes random bytes up to the next chunk edge, so runs also start on one.
        const std::size_t toEdge = chunk - bytes.size() % chunk;
        const std::size_t randomLength = round % 3 == 0 ? toEdge : random() % (2 * chunk);
        const TBytes noise = RandomBytes(randomLength, round);
        bytes.insert(bytes.end(), noise.begin(), noise.end());
    }
    const TCounts expected = ReferenceCounts(bytes.data(), bytes.size());

    for (const std::size_t pieceLimit : {std::size_t{1000}, 3 * chunk + 1, bytes.size()}) {
        SCOPED_TRACE(pieceLimit);
        TByteCounter counter;
        std::mt19937_64 pieceRandom(pieceLimit);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece =
                std::min<std::size_t>(1 + pieceRandom() % pieceLimit, bytes.size() - at);
            counter.Add(bytes.data() + at, piece);
            at += piece;
        }
        TCounts counts{};
        counter.AddTo(counts);
        EXPECT_EQ(counts, expected);
    }
}

// The table is folded whenever the next word would pass the limit; with
// small limits that happens inside a block, between blocks and at a word's
// edge.
TEST(ByteCounter, FoldsBeforeTheTableCouldOverflow)
{
    const TBytes bytes = RandomBytes(100'000, 4);
    for (const auto& [pairTable, foldLimit] : {std::pair{true, 4},
                                               {true, 5},
                                               {true, 7},
                                               {true, 1000},
                                               {true, 65536 * 4 + 3},
                                               {false, 4},
                                               {false, 7},
                                               {false, 1000}}) {
        SCOPED_TRACE(testing::Message() << pairTable << " " << foldLimit);
        TByteCounter counter = MakeCounter(pairTable, TableAlways, foldLimit);
        counter.Add(bytes.data(), 50'001);
        EXPECT_LE(counter.PairsSinceFold(), foldLimit);
        counter.Add(bytes.data() + 50'001, bytes.size() - 50'001);
        EXPECT_LE(counter.PairsSinceFold(), foldLimit);
        EXPECT_GT(counter.PairsSinceFold(), 0u);
        TCounts counts{};
        counter.AddTo(counts);
        EXPECT_EQ(counts, ReferenceCounts(bytes.data(), bytes.size()));
    }
}

TEST(ByteCounter, AddToAddsAndStartsAgain)
{
    const TBytes bytes = RandomBytes(70'000, 5);
    TCounts expected = ReferenceCounts(bytes.data(), bytes.size());
    for (int v = 0; v < 256; ++v)
        expected[v] *= 2;
    const TCounts head = ReferenceCounts(bytes.data(), 10);
    for (int v = 0; v < 256; ++v)
        expected[v] += head[v];
    for (const bool pairTable : PairTableOrNot) {
        SCOPED_TRACE(pairTable);
        TByteCounter counter = MakeCounter(pairTable, TByteCounter::DefaultTableMinLength);
        TCounts counts{};
        counter.Add(bytes.data(), bytes.size());
        counter.AddTo(counts);
        counter.Add(bytes.data(), 10);
        counter.AddTo(counts);
        // The tables start again from nothing after AddTo.
        counter.Add(bytes.data(), bytes.size());
        counter.AddTo(counts);
        EXPECT_EQ(counts, expected);
    }
}

// Runs of a few values, of every length from a byte to many chunks, at every
// alignment and with folds in the middle of a run: the words of one value
// inside them are counted apart from the pair table, and must add up the same.
TEST(ByteCounter, RunsOfAFewValuesAtEveryAlignmentAndFold)
{
    std::mt19937_64 random(77);
    TBytes bytes;
    for (const std::size_t run :
         {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 8191, 8192, 8193, 20000, 3, 40000, 5}) {
        const auto value = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random() % 4 + 1);
        bytes.insert(bytes.end(), run, value);
    }
    for (const bool pairTable : PairTableOrNot) {
        for (const std::uint64_t foldLimit :
             {std::uint64_t{4}, std::uint64_t{1000}, TByteCounter::MaxPairsBetweenFolds}) {
            for (std::size_t offset = 0; offset < 8; ++offset) {
                SCOPED_TRACE(testing::Message() << pairTable << " " << foldLimit << " " << offset);
                TByteCounter counter = MakeCounter(pairTable, TableAlways, foldLimit);
                EXPECT_EQ(Count(counter, bytes.data() + offset, bytes.size() - offset),
                          ReferenceCounts(bytes.data() + offset, bytes.size() - offset));
            }
        }
    }
}
