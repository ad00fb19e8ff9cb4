#pragma once
// The course of a file: the figures of each block of a fixed size, counted
// beside the whole file's in the same scan.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "stats/ByteSource.h"
#include "stats/ExtraFigures.h"

// One block: Length bytes from Offset, counted from the first byte of what
// was scanned (the region, or the file).
struct TBlockFigures {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
    TCountFigures Figures;
    // Of the block alone, each byte against the next and its last against
    // its first; none where its bytes are all equal, or where the order of
    // the bytes was not counted.
    std::optional<double> SerialCorrelation;
};

// The blocks of one scan, in file order. Each block is filled by the one
// reader that counts it, so readers need no lock; only a scan of one reader
// (a stream, a file of unknown size) adds blocks as it goes.
class TBlocks {
public:
    // Blocks kept at most: beyond, the scan is refused (TooMany), not cut.
    static constexpr std::uint64_t MaxBlocks = 1ull << 22;
    static constexpr std::uint64_t MaxBlocksWithCounts = 1ull << 18;

    // size: bytes per block (at least 1); keepCounts: also each block's 256
    // counts.
    TBlocks(std::uint64_t size, bool keepCounts) : Size_(size), KeepCounts_(keepCounts) {}

    std::uint64_t Size() const { return Size_; }
    bool KeepCounts() const { return KeepCounts_; }
    std::uint64_t Limit() const { return KeepCounts_ ? MaxBlocksWithCounts : MaxBlocks; }
    // The number of blocks of length bytes.
    std::uint64_t BlocksOf(std::uint64_t length) const { return (length + Size_ - 1) / Size_; }
    // Makes room for the blocks of length bytes, all empty; false (and
    // TooMany) when they are more than Limit.
    bool Reset(std::uint64_t length);
    // Records the block that starts at offset (a multiple of Size), of
    // length bytes with these counts; grows the list when it is not there
    // yet (one reader only). False when it would pass Limit.
    // serial: the block's serial sums, or null.
    bool Record(std::uint64_t offset, std::uint64_t length,
                const std::array<std::uint64_t, 256>& counts, const TSerialSums* serial);
    // Keeps the blocks of the first length bytes only (a file that shrank).
    void Cut(std::uint64_t length);
    bool TooMany() const { return TooMany_; }

    const std::vector<TBlockFigures>& Figures() const { return Figures_; }
    // Each block's counts, with keepCounts; else empty.
    const std::vector<std::array<std::uint64_t, 256>>& Counts() const { return Counts_; }

private:
    std::uint64_t Size_;
    bool KeepCounts_;
    bool TooMany_ = false;
    std::vector<TBlockFigures> Figures_;
    std::vector<std::array<std::uint64_t, 256>> Counts_;
};

class TBlockCounter;
class TByteCounter;

// A stream read from offset: the first offset bytes are read and dropped,
// and with blocks, the bytes that pass are also counted block by block (a
// second count beside the one of whoever reads them: a stream has one
// reader, which its own speed bounds). Reaching the stream's end before
// offset is PastTheEnd (and the end).
class TRegionByteSource : public TByteSource {
public:
    // serial: each block's serial correlation too.
    TRegionByteSource(TByteSource& inner, std::uint64_t offset, TBlocks* blocks, bool serial);
    ~TRegionByteSource() override;
    std::int64_t Read(void* buffer, std::size_t count) override;
    bool PastTheEnd() const { return PastTheEnd_; }
    // Closes the last block; false when there were too many blocks.
    bool Finish();

private:
    TByteSource& Inner_;
    std::uint64_t Skip_;
    std::uint64_t Passed_ = 0;
    bool PastTheEnd_ = false;
    std::unique_ptr<TByteCounter> Counter_;
    std::array<std::uint64_t, 256> Total_{};
    std::unique_ptr<TBlockCounter> BlockCounter_;
};
