#pragma once
// Shared by the statistics tests: a per-byte reference, byte sources with
// scripted behaviour, and data makers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stats/ByteStatistics.h"

namespace stats_test {

using TBytes = std::vector<std::uint8_t>;

// The figures computed the plainest way, straight from the bytes, one byte
// at a time and one relation per triangle, independently of the weighting
// by counts that DeriveStatistics does. fileSize may differ from
// bytes.size() (a read that ended early).
inline TByteStatistics ReferenceStatistics(const TBytes& bytes, std::uint64_t fileSize)
{
    TByteStatistics s;
    s.FileSize = fileSize;
    for (const std::uint8_t b : bytes) {
        ++s.ByteCounts[b];
        ++s.RowSums[b >> 4];
        ++s.ColumnSums[b & 15];
        bool bit[8];
        for (int n = 0; n < 8; ++n) {
            bit[n] = (b >> (7 - n)) & 1;
            s.BitCounts[n] += bit[n];
            s.BitsSet += bit[n];
        }
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                if (r == c)
                    continue;
                const bool R = bit[r], C = bit[c];
                if (!R && C)
                    ++s.PairCounts[1][r][c];
                if (r > c) { // lower triangle
                    s.PairCounts[0][r][c] += R && C;
                    s.PairCounts[2][r][c] += R != C;
                    s.PairCounts[3][r][c] += R || C;
                } else { // upper triangle
                    s.PairCounts[0][r][c] += !R && !C;
                    s.PairCounts[2][r][c] += R == C;
                    s.PairCounts[3][r][c] += !R || !C;
                }
            }
        }
    }
    std::uint64_t lo = UINT64_MAX, hi = 0;
    for (const std::uint64_t w : s.ByteCounts)
        if (w > 0) {
            lo = std::min(lo, w);
            hi = std::max(hi, w);
        }
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t w = s.ByteCounts[v];
        if (w > 0) {
            const std::uint64_t n = (w - lo + 1) * 64, d = hi - lo + 1;
            s.BarLengths[v] = static_cast<std::int16_t>((n + d - 1) / d);
        }
    }
    s.BitsClear = 8 * fileSize - s.BitsSet;
    return s;
}

inline void ExpectSameStatistics(const TByteStatistics& actual, const TByteStatistics& expected)
{
    EXPECT_EQ(actual.FileSize, expected.FileSize);
    EXPECT_EQ(actual.BitsSet, expected.BitsSet);
    EXPECT_EQ(actual.BitsClear, expected.BitsClear);
    EXPECT_EQ(actual.ByteCounts, expected.ByteCounts);
    EXPECT_EQ(actual.RowSums, expected.RowSums);
    EXPECT_EQ(actual.ColumnSums, expected.ColumnSums);
    EXPECT_EQ(actual.BitCounts, expected.BitCounts);
    for (int t = 0; t < 4; ++t)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(actual.PairCounts[t][r][c], expected.PairCounts[t][r][c])
                    << "PairCounts[" << t << "][" << r << "][" << c << "]";
    EXPECT_EQ(actual.BarLengths, expected.BarLengths);
}

// Bytes from memory. Each read delivers at most the next entry of pieces
// (cycling; empty: everything asked), and the read numbered failAt (from 0)
// and every later one fails with -1 and errno Error. It records how it was
// asked, and where it was asked to write.
class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(TBytes data, std::vector<std::size_t> pieces = {},
                           std::size_t failAt = SIZE_MAX)
        : Data(std::move(data)), Pieces(std::move(pieces)), FailAt(failAt)
    {
    }

    std::int64_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t call = Reads++;
        Buffers.push_back(buffer);
        if (count == 0)
            ++ZeroRequests;
        if (Delivered + count > Limit)
            ++RequestsPastLimit;
        if (call >= FailAt) {
            if (call > FailAt)
                ++ReadsAfterFailure;
            errno = Error;
            return -1;
        }
        std::size_t n = std::min(count, Data.size() - Delivered);
        if (!Pieces.empty())
            n = std::min(n, Pieces[call % Pieces.size()]);
        if (n > 0)
            std::memcpy(buffer, Data.data() + Delivered, n);
        Delivered += n;
        return static_cast<std::int64_t>(n);
    }

    TBytes Data;
    std::vector<std::size_t> Pieces;
    std::size_t FailAt;
    int Error = EIO;
    std::size_t Reads = 0;
    std::vector<void*> Buffers;
    std::size_t Delivered = 0;
    std::size_t ReadsAfterFailure = 0;
    std::size_t ZeroRequests = 0;
    // Requests reaching past Limit bytes from the start are counted.
    std::size_t Limit = SIZE_MAX;
    std::size_t RequestsPastLimit = 0;
};

inline TBytes RandomBytes(std::size_t length, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    TBytes bytes(length);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// CountBytes from memory (FileSize = the data's length) and DeriveStatistics.
inline TByteStatistics Analyse(const TBytes& bytes, std::vector<std::size_t> pieces = {})
{
    TByteStatistics s;
    s.FileSize = bytes.size();
    TMemorySource source(bytes, std::move(pieces));
    EXPECT_EQ(CountBytes(source, s).Status, ssAnalysed);
    DeriveStatistics(s, StandardBitMasks, 64);
    return s;
}

} // namespace stats_test
