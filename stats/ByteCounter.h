#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sys/Memory.h"

// Internal to stats (and its tests and benchmark): the counting kernel behind
// CountBytes.

// Bytes CountBytes reads into its one buffer per block: large enough that a
// read request costs little per byte, small enough that the buffer and the
// pair table stay in the core's second-level cache together.
constexpr std::size_t ReadBufferSize = 256 * 1024;
// What one read asks for when a reader's share of the file is at most
// SmallShare: reads fault in the pages of the buffer they reach, and for a
// share of a few mebibytes the first touch of a whole buffer costs more
// than eight times as many reads.
constexpr std::size_t SmallReadSize = 32 * 1024;
constexpr std::uint64_t SmallShare = 4ull << 20;
inline std::size_t ReadSizeFor(std::uint64_t share)
{
    return share <= SmallShare ? SmallReadSize : ReadBufferSize;
}
// Whether a reader with this share of the file counts with the pair table
// (see TByteCounter::CountWithoutPairTable).
constexpr std::uint64_t PairTableMinShare = 2ull << 20;
inline bool PairTablePays(std::uint64_t share)
{
    return share > PairTableMinShare;
}
// A file shorter than this is read into a buffer of this size on the reading
// thread's stack, aligned to a page of 4 KiB; it never reaches the pair table.
constexpr std::size_t SmallBufferSize = 16 * 1024;
constexpr std::size_t SmallBufferAlignment = 4096;

// Whether the processor has AVX2, asked once; false where it is not an x86.
bool ProcessorHasWideVectors();

// Counts bytes into 256 totals; the result is exactly that of counting one
// byte at a time, for any lengths and any alignment of the data.
//
// A plain loop of counts[byte]++ waits on itself whenever neighbouring bytes
// are equal. Here each 8-byte word is split into four 16-bit pairs of bytes,
// each counted in a table of 65,536 uint32 entries; the table is folded into
// the 256 totals at the end, and before any entry could overflow. Stretches
// made of one repeated value (runs of zeros, padding) skip the table and add
// their length to that value's total.
class TByteCounter {
public:
    // Pairs that fit between two folds: no entry can pass a uint32.
    static constexpr std::uint64_t MaxPairsBetweenFolds = UINT32_MAX;
    // Data passed in shorter pieces than this while the table holds nothing
    // is counted byte by byte: folding 65,536 entries costs more than that.
    static constexpr std::size_t DefaultTableMinLength = 16 * 1024;
    // The repeated-value test looks at stretches of this many bytes.
    static constexpr std::size_t ChunkLength = 8 * 1024;

    // tableMinLength and foldLimit (at least 4, at most MaxPairsBetweenFolds)
    // exist for tests, which lower them to reach every path with small data.
    explicit TByteCounter(std::size_t tableMinLength = DefaultTableMinLength,
                          std::uint64_t foldLimit = MaxPairsBetweenFolds);

    // Bytes of the pair table.
    static constexpr std::size_t TableBytes = 65536 * sizeof(std::uint32_t);
    // Makes the pair table now (it is otherwise made at first use), so that
    // running out of memory shows here. Throws std::bad_alloc.
    void Reserve();
    // Counts in table (TableBytes of memory the caller keeps for the
    // counter's life) instead of a table of its own; unless zeroed, it is
    // cleared before its first use.
    void UseTable(std::uint32_t* table, bool zeroed)
    {
        Pairs_ = table;
        PairsDirty_ = !zeroed;
    }
    // Counts without the pair table from now on, in four tables of 256
    // entries that are part of the counter: at about two thirds of the pair
    // table's speed, but without touching its 64 pages first (a fault
    // each). For shares of a file too small for
    // the pair table to pay. Before the first Add.
    void CountWithoutPairTable() { ByteTablesOnly_ = true; }
    // Counts length bytes from data (any alignment; null only with length 0).
    void Add(const std::uint8_t* data, std::size_t length);
    // Adds everything counted so far into counts and starts again from 0.
    void AddTo(std::array<std::uint64_t, 256>& counts);
    // Pairs in the table not yet folded; never above the fold limit. (The
    // byte tables are folded on the same count: each word adds at most two
    // to any of their entries, less than the four pairs it counts as.)
    std::uint64_t PairsSinceFold() const { return PairsInTable_; }

private:
    void CountSingles(const std::uint8_t* data, std::size_t length);
    void CountWords(const std::uint8_t* data, std::size_t words);
    template <bool PairTable> void CountWordsInto(const std::uint8_t* data, std::size_t words);
    // Adds the table into Counts_; clearTable false leaves it dirty (last
    // use). The byte tables are always cleared.
    void Fold(bool clearTable);

    std::array<std::uint64_t, 256> Counts_{};
    // 65,536 entries, entry (b1 << 8) | b0 for the byte pair b0, b1;
    // mapped zeroed at first use, kept until the counter goes (so that a
    // reader thread never frees), and cleared again before reuse when dirty.
    std::unique_ptr<TPageBuffer> PairMemory_;
    std::uint32_t* Pairs_ = nullptr;
    bool PairsDirty_ = false;
    bool ByteTablesOnly_ = false;
    // ByteTables_[k][v]: bytes of value v at positions 4n + k of a word,
    // when counting without the pair table.
    std::uint32_t ByteTables_[4][256]{};
    // Pairs added to the table since it was last folded.
    std::uint64_t PairsInTable_ = 0;
    std::size_t TableMinLength_;
    std::uint64_t FoldLimit_;
};
