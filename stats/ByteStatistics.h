#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "stats/ByteSource.h"
#include "stats/ScanResult.h"
#include "stats/SerialSums.h"

// The figures of one file. Counts, sums and totals are 64-bit, so files of any
// size are counted exactly. Bit number n of a byte is the bit with mask
// 128 >> n: bit 0 is the most significant.
struct TByteStatistics {
    // Length of the file in bytes: the bytes counted, never more than its
    // size when it was opened.
    std::uint64_t FileSize = 0;
    // Set bits in the file: the sum of the eight BitCounts.
    std::uint64_t BitsSet = 0;
    // Clear bits in the file: 8 * FileSize - BitsSet.
    std::uint64_t BitsClear = 0;
    // ByteCounts[v]: bytes of value v.
    std::array<std::uint64_t, 256> ByteCounts{};
    // RowSums[h]: bytes whose high nibble is h; ColumnSums[l]: low nibble l.
    std::array<std::uint64_t, 16> RowSums{};
    std::array<std::uint64_t, 16> ColumnSums{};
    // BitCounts[n]: bytes in which bit n is set.
    std::array<std::uint64_t, 8> BitCounts{};
    // PairCounts[t][r][c], r and c bit numbers, diagonal always 0:
    //   t 0: lower triangle (r > c) both set, upper (r < c) neither set;
    //   t 1: bit r clear and bit c set, in both triangles;
    //   t 2: lower different values, upper the same value;
    //   t 3: lower at least one set, upper at least one clear.
    std::uint64_t PairCounts[4][8][8]{};
    // BarLengths[v]: histogram bar of v in pixels, 0 for a value that does
    // not occur, 1 to the maximum length for one that does.
    std::array<std::int16_t, 256> BarLengths{};
    // The sums of the bytes in their order, for the figures of ExtraFigures
    // that depend on it; counted only when the scan is asked to.
    TSerialSums Serial;

    // Empties every count, sum, table and bar, and the serial sums; FileSize,
    // BitsSet and BitsClear keep their values.
    void ClearTables();
};

// CountBytes with this as FileSize reads the source to its end, however long.
constexpr std::uint64_t UnknownFileSize = UINT64_MAX;

// Reads the source to its end, but never more than stats.FileSize bytes, and
// adds every byte to stats.ByteCounts, which should be 0 on entry; then sets
// FileSize to the number of bytes counted, so that a source that ends early
// is described as what it delivered. A failed read is a failure
// (ssCannotRead with its errno), never a shorter file; the counts then
// describe only part of the source and must not be shown. Reads in large
// blocks into one page-aligned buffer; the result is that of counting one
// byte at a time. With an observer, tells it the progress and stops
// (ssCancelled) when it asks; ssOutOfMemory when the buffer cannot be had.
// With serialSums, also sets stats.Serial, the sums of the bytes in their
// order.
TScanResult CountBytes(TByteSource& source, TByteStatistics& stats,
                       TScanObserver* observer = nullptr, bool serialSums = false);

// Derives every other figure from the 256 counts and FileSize. Expects the
// sums, tables and bars to be 0 on entry (it adds into them); BitsSet and
// BitsClear are assigned.
void DeriveStatistics(TByteStatistics& stats, const std::array<std::uint8_t, 8>& bitMasks,
                      std::int16_t barMaxLength);

// The window's bit masks: 128, 64, ..., 1.
constexpr std::array<std::uint8_t, 8> StandardBitMasks{128, 64, 32, 16, 8, 4, 2, 1};

// The bit pattern of a byte: nine characters, bits 0 to 3, a space, bits 4
// to 7, each "1" or "0" (bit 0 the most significant): 65 gives "0100 0001".
std::string FormatBitPattern(std::uint8_t value);
