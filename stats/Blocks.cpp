/*
 * Cuts a stream of bytes into blocks of a fixed size and keeps figures for each.
 * TRegionByteSource::Read skips to its region and passes what it then reads to TBlockCounter::Add,
 * which closes a block at each boundary; closing adds the counts to the total and records the
 * block in TBlocks. Finish must follow the last read, since a partly filled last block is recorded
 * only there. A block over the limit does not stop the reading but makes Finish return false.
 */
#include "stats/Blocks.h"

#include <algorithm>

#include "stats/BlockCounter.h"

bool TBlocks::Reset(std::uint64_t length)
{
    const std::uint64_t blocks = BlocksOf(length);
    // Checked before the vectors are sized, so a refused length leaves the earlier figures as they
    // were.
    if (blocks > Limit()) {
        TooMany_ = true;
        return false;
    }
    Figures_.assign(static_cast<std::size_t>(blocks), TBlockFigures{});
    Counts_.assign(KeepCounts_ ? static_cast<std::size_t>(blocks) : 0, {});
    return true;
}

bool TBlocks::Record(std::uint64_t offset, std::uint64_t length,
                     const std::array<std::uint64_t, 256>& counts, const TSerialSums* serial)
{
    const std::uint64_t index = offset / Size_;
    if (index >= Limit()) {
        TooMany_ = true;
        return false;
    }
    // With blocks of 100 bytes, offset 250 is index 2; the list grows to three entries, and any
    // not yet recorded hold default figures.
    if (index >= Figures_.size()) {
        Figures_.resize(static_cast<std::size_t>(index + 1));
        if (KeepCounts_)
            Counts_.resize(static_cast<std::size_t>(index + 1));
    }
    TBlockFigures& block = Figures_[static_cast<std::size_t>(index)];
    block.Offset = offset;
    block.Length = length;
    block.Figures = ComputeCountFigures(counts);
    block.SerialCorrelation =
        serial ? ComputeSerialCorrelation(counts, *serial) : std::optional<double>();
    if (KeepCounts_)
        Counts_[static_cast<std::size_t>(index)] = counts;
    return true;
}

void TBlocks::Cut(std::uint64_t length)
{
    const auto blocks = static_cast<std::size_t>(BlocksOf(length));
    if (Figures_.size() > blocks)
        Figures_.resize(blocks);
    if (Counts_.size() > blocks)
        Counts_.resize(blocks);
}

void TBlockCounter::Add(const std::uint8_t* data, std::size_t length, std::uint64_t offset)
{
    // After a gap the serial counter restarts too, so bytes that are not neighbours are never
    // paired.
    if (offset != End_ || End_ == Start_) {
        Finish();
        Start_ = End_ = offset;
        if (Serial_)
            Serial_.emplace(Start_);
    }
    while (length > 0) {
        // With blocks of 100 bytes, 120 bytes at 250 make a piece of 50 that closes at 300, then
        // 70 in a new open block.
        const std::uint64_t blockEnd = (Start_ / Blocks_.Size() + 1) * Blocks_.Size();
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, blockEnd - End_));
        Counter_.Add(data, piece);
        if (Serial_)
            Serial_->Add(data, piece);
        data += piece;
        length -= piece;
        End_ += piece;
        if (End_ == blockEnd) {
            Close();
            Start_ = End_;
            if (Serial_)
                Serial_.emplace(Start_);
        }
    }
}

// Call this after Finish and before the stripe's first Add; a block still open would be joined
// into the new stripe's sums.
void TBlockCounter::StartStripe(std::uint64_t offset)
{
    StripeSerial_ = TSerialSums{};
    StripeSerial_.Counted = true;
    StripeSerial_.Start = offset;
}

void TBlockCounter::Finish()
{
    if (End_ > Start_)
        Close();
    // Leaves no block open, so a second Finish records nothing.
    Start_ = End_;
}

void TBlockCounter::Close()
{
    std::array<std::uint64_t, 256> counts{};
    Counter_.AddTo(counts);
    for (int v = 0; v < 256; ++v)
        Total_[v] += counts[v];
    const TSerialSums* serial = Serial_ ? &Serial_->Sums() : nullptr;
    if (serial)
        JoinSerialSums(StripeSerial_, *serial);
    if (!Blocks_.Record(Start_, End_ - Start_, counts, serial))
        Failed_ = true;
}

TRegionByteSource::TRegionByteSource(TByteSource& inner, std::uint64_t offset, TBlocks* blocks,
                                     bool serial)
    : Inner_(inner), Skip_(offset)
{
    if (blocks) {
        Counter_ = std::make_unique<TByteCounter>();
        BlockCounter_ = std::make_unique<TBlockCounter>(*Counter_, *blocks, Total_, serial);
    }
}

// Defined here, where TBlockCounter is complete, as unique_ptr needs to delete it.
TRegionByteSource::~TRegionByteSource() = default;

std::int64_t TRegionByteSource::Read(void* buffer, std::size_t count)
{
    // The bytes before the region go through the caller's buffer, which is
    // what it has for reading anyway.
    while (Skip_ > 0) {
        const std::int64_t got =
            Inner_.Read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(count, Skip_)));
        if (got <= 0) {
            // A source that ends before the region starts is told apart from a failed read.
            PastTheEnd_ = got == 0;
            return got;
        }
        Skip_ -= static_cast<std::uint64_t>(got);
    }
    const std::int64_t got = Inner_.Read(buffer, count);
    if (got > 0 && BlockCounter_) {
        // Skipped bytes are not counted, so block offsets start at 0 with the region's first byte.
        BlockCounter_->Add(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(got),
                           Passed_);
        Passed_ += static_cast<std::uint64_t>(got);
    }
    return got;
}

bool TRegionByteSource::Finish()
{
    if (!BlockCounter_)
        return true;
    BlockCounter_->Finish();
    return !BlockCounter_->Failed();
}
