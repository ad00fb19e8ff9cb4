// The sums behind the serial correlation and the Monte Carlo pi, against a
// plain reference that walks the bytes once: cut into runs at any position
// and joined, counted by a parallel scan of short stripes, counted from a
// stream; and the two figures from them, by hand and against the plain
// formula.
#include <cmath>
#include <cstring>

#include "stats/ByteCounter.h"
#include "stats/ExtraFigures.h"
#include "stats/FileScan.h"
#include "stats/SerialSums.h"
#include "tests/stats/StatsTestSupport.h"

using namespace stats_test;

namespace {

// The sums as the figures define them, one byte at a time.
struct TReference {
    // Each byte times the next, inside the run: PairsHigh * 2^64 + PairsLow.
    std::uint64_t PairsLow = 0, PairsHigh = 0;
    std::uint64_t Groups = 0, Hits = 0;
    std::uint8_t First = 0, Last = 0;
};

TReference Reference(const TBytes& bytes)
{
    TReference r;
    if (bytes.empty())
        return r;
    r.First = bytes.front();
    r.Last = bytes.back();
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const std::uint64_t product = static_cast<unsigned>(bytes[i]) * bytes[i + 1];
        r.PairsLow += product;
        r.PairsHigh += r.PairsLow < product ? 1 : 0;
    }
    for (std::size_t i = 0; i + 6 <= bytes.size(); i += 6) {
        std::uint64_t x = 0, y = 0;
        for (int k = 0; k < 3; ++k) {
            x = x * 256 + bytes[i + k];
            y = y * 256 + bytes[i + 3 + k];
        }
        ++r.Groups;
        const std::uint64_t radius = (1u << 24) - 1;
        r.Hits += x * x + y * y <= radius * radius ? 1 : 0;
    }
    return r;
}

void ExpectSums(const TSerialSums& sums, const TBytes& bytes)
{
    const TReference r = Reference(bytes);
    EXPECT_TRUE(sums.Counted);
    EXPECT_EQ(sums.Length, bytes.size());
    EXPECT_EQ(sums.First, r.First);
    EXPECT_EQ(sums.Last, r.Last);
    EXPECT_EQ(sums.PairsLow, r.PairsLow);
    EXPECT_EQ(sums.PairsHigh, r.PairsHigh);
    EXPECT_EQ(sums.Groups, r.Groups);
    EXPECT_EQ(sums.Hits, r.Hits);
}

// Random bytes with points on and around the circle's edge: (2^24 - 1, 0)
// and (3k, 4k) with 5k = 2^24 - 1 lie on it exactly, (2^24 - 1, 1) and
// (3k, 4k + 1) just outside.
TBytes Edgy(std::size_t length, std::uint64_t seed)
{
    TBytes bytes = RandomBytes(length, seed);
    const std::uint8_t points[][6] = {
        {0xFF, 0xFF, 0xFF, 0, 0, 0},          {0xFF, 0xFF, 0xFF, 0, 0, 1},
        {0x99, 0x99, 0x99, 0xCC, 0xCC, 0xCC}, {0x99, 0x99, 0x99, 0xCC, 0xCC, 0xCD},
        {0, 0, 0, 0xFF, 0xFF, 0xFF},          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (std::size_t at = 0, k = 0; at + 6 <= length; at += 6 * (1 + seed % 5), ++k)
        std::memcpy(bytes.data() + at, points[k % 6], 6);
    return bytes;
}

// Bytes from memory at any offset, from several threads.
class TMemoryFile : public TPositionalSource {
public:
    explicit TMemoryFile(const TBytes& data) : Data_(data) {}
    std::int64_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override
    {
        if (offset >= Data_.size())
            return 0;
        // Uneven reads, so that pieces of a stripe meet inside a group.
        const std::size_t n = std::min<std::size_t>(
            {count, static_cast<std::size_t>(Data_.size() - offset), std::size_t{4099}});
        std::memcpy(buffer, Data_.data() + offset, n);
        return static_cast<std::int64_t>(n);
    }

private:
    const TBytes& Data_;
};

} // namespace

// Every way of cutting a run into two or three pieces, at every position of
// the six-byte groups, joins into the sums of the whole.
TEST(SerialSums, RunsCutAnywhereJoinIntoTheWhole)
{
    for (std::size_t length = 0; length <= 25; ++length) {
        const TBytes bytes = Edgy(length, length);
        ExpectSums(SumSerial(bytes.data(), bytes.size(), 0), bytes);
        for (std::size_t a = 0; a <= length; ++a) {
            for (std::size_t b = a; b <= length; ++b) {
                SCOPED_TRACE(testing::Message() << length << ": " << a << ", " << b);
                TSerialCounter counter(0);
                counter.Add(bytes.data(), a);
                counter.Add(bytes.data() + a, b - a);
                counter.Add(bytes.data() + b, length - b);
                ExpectSums(counter.Sums(), bytes);
                // Joined in another grouping: (first piece) + (second + third).
                TSerialSums head = SumSerial(bytes.data(), a, 0);
                TSerialSums rest = SumSerial(bytes.data() + a, b - a, a);
                JoinSerialSums(rest, SumSerial(bytes.data() + b, length - b, b));
                JoinSerialSums(head, rest);
                ExpectSums(head, bytes);
            }
        }
    }
    // Long runs, cut into pieces of every length modulo 6, through the wide
    // loops and their ends.
    const TBytes bytes = Edgy(300007, 3);
    TSerialCounter counter(0);
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 7 % 997)
        counter.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    ExpectSums(counter.Sums(), bytes);
    // Both loops, wide where the processor has AVX2, and plain, at every
    // start and length around their steps.
    for (const bool wide : {false, ProcessorHasWideVectors()}) {
        SCOPED_TRACE(wide ? "wide" : "plain");
        ExpectSums(SumSerial(bytes.data(), bytes.size(), 0, wide), bytes);
        for (std::size_t start = 0; start < 7; ++start) {
            for (std::size_t length = 0; length < 80; ++length) {
                const TBytes piece(bytes.begin() + start, bytes.begin() + start + length);
                ExpectSums(SumSerial(piece.data(), length, 0, wide), piece);
            }
        }
    }
}

// The parallel scan with many short stripes and reads that end inside a
// group, and the stream's CountBytes, give the reference's sums.
TEST(SerialSums, ScansGiveTheSumsOfOneReader)
{
    for (const std::size_t size : {std::size_t{5}, std::size_t{4096 * 3 + 1}, std::size_t{1000003},
                                   std::size_t{3 * 262144 + 5}}) {
        for (const TBytes& bytes : {Edgy(size, size), TBytes(size, 0x80)}) {
            SCOPED_TRACE(size);
            for (const unsigned readers : {1u, 3u, 8u}) {
                TMemoryFile file(bytes);
                TByteStatistics s;
                s.FileSize = size;
                ASSERT_EQ(CountStripes(file, s, readers, 4096, nullptr, nullptr, true).Status,
                          ssAnalysed);
                ExpectSums(s.Serial, bytes);
            }
            TMemorySource source(bytes, {1, 4097, 65535});
            TByteStatistics s;
            s.FileSize = UnknownFileSize;
            ASSERT_EQ(CountBytes(source, s, nullptr, true).Status, ssAnalysed);
            ExpectSums(s.Serial, bytes);
        }
    }
    // Not asked for: none.
    const TBytes bytes = RandomBytes(10000, 1);
    TMemoryFile file(bytes);
    TByteStatistics s;
    s.FileSize = bytes.size();
    ASSERT_EQ(CountStripes(file, s, 2, 4096).Status, ssAnalysed);
    EXPECT_FALSE(s.Serial.Counted);
    EXPECT_FALSE(ComputeExtraFigures(s).SerialCorrelation.has_value());
}

namespace {

TExtraFigures FiguresOf(const TBytes& bytes)
{
    TByteStatistics s;
    s.FileSize = bytes.size();
    for (const std::uint8_t b : bytes)
        ++s.ByteCounts[b];
    s.Serial = SumSerial(bytes.data(), bytes.size(), 0);
    return ComputeExtraFigures(s);
}

// Knuth's formula straight from the bytes, in long double.
double ReferenceCorrelation(const TBytes& bytes)
{
    long double sum = 0, squares = 0, products = 0;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        sum += bytes[i];
        squares += static_cast<long double>(bytes[i]) * bytes[i];
        products += static_cast<long double>(bytes[i]) * bytes[(i + 1) % n];
    }
    return static_cast<double>((n * products - sum * sum) / (n * squares - sum * sum));
}

} // namespace

TEST(SerialSums, FiguresByHandAndByTheFormula)
{
    constexpr double Pi = 3.14159265358979323846;
    // AAB: (3 * 12805 - 196^2) / (3 * 12806 - 196^2) = -1 / 2.
    EXPECT_EQ(*FiguresOf({0x41, 0x41, 0x42}).SerialCorrelation, -0.5);
    EXPECT_EQ(*FiguresOf({0, 255}).SerialCorrelation, -1.0);
    EXPECT_FALSE(FiguresOf(TBytes(1000, 7)).SerialCorrelation.has_value()) << "all bytes equal";
    EXPECT_FALSE(FiguresOf({}).SerialCorrelation.has_value());
    EXPECT_FALSE(FiguresOf({9}).SerialCorrelation.has_value());
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        TBytes bytes = RandomBytes(100000 + seed, seed);
        for (std::size_t i = 1; i < bytes.size(); i += seed + 1)
            bytes[i] = static_cast<std::uint8_t>(bytes[i - 1] / 2 + bytes[i] / 3);
        EXPECT_NEAR(*FiguresOf(bytes).SerialCorrelation, ReferenceCorrelation(bytes), 1e-12);
    }

    // Pi: 4 on the circle's edge, 0 just outside it; undefined below 6 bytes.
    const TExtraFigures on = FiguresOf({0xFF, 0xFF, 0xFF, 0, 0, 0});
    EXPECT_EQ(*on.MonteCarloPi, 4.0);
    EXPECT_NEAR(*on.MonteCarloPiError, 100 * (4 - Pi) / Pi, 1e-12);
    EXPECT_EQ(*FiguresOf({0xFF, 0xFF, 0xFF, 0, 0, 1, 7}).MonteCarloPi, 0.0);
    EXPECT_EQ(*FiguresOf({0x99, 0x99, 0x99, 0xCC, 0xCC, 0xCC}).MonteCarloPi, 4.0);
    EXPECT_EQ(*FiguresOf({0x99, 0x99, 0x99, 0xCC, 0xCC, 0xCD}).MonteCarloPi, 0.0);
    EXPECT_EQ(*FiguresOf(TBytes(12, 0)).MonteCarloPiError, 100 * (4 - Pi) / Pi);
    EXPECT_FALSE(FiguresOf(TBytes(5, 0)).MonteCarloPi.has_value());
    EXPECT_FALSE(FiguresOf(TBytes(5, 0)).MonteCarloPiError.has_value());

    // Beyond 128 bits: 0, 255, 0, 255, ... 2^63 bytes. Every product is 0,
    // the last (255) times the first (0) too, so the coefficient is exactly
    // -65025 * 2^124 / (65025 * 2^124) = -1.
    TByteStatistics huge;
    huge.FileSize = std::uint64_t{1} << 63;
    huge.ByteCounts[0] = huge.ByteCounts[255] = std::uint64_t{1} << 62;
    huge.Serial.Counted = true;
    huge.Serial.Length = huge.FileSize;
    huge.Serial.First = 0;
    huge.Serial.Last = 255;
    EXPECT_EQ(*ComputeExtraFigures(huge).SerialCorrelation, -1.0);
    // Sums that do not cover the counted bytes give nothing.
    huge.Serial.Length = 12;
    EXPECT_FALSE(ComputeExtraFigures(huge).SerialCorrelation.has_value());
}
