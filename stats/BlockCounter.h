#pragma once
// Internal to stats (and its tests): the counting of blocks in a scan.
#include <array>
#include <cstdint>
#include <optional>

#include "stats/Blocks.h"
#include "stats/ByteCounter.h"
#include "stats/SerialSums.h"

// Counts consecutive bytes with counter, closing a block at every multiple
// of the block size (and at Finish), and adds each block's counts into
// total. Offsets count from the first byte scanned.
class TBlockCounter {
public:
    // serial: each block's serial sums too, joined into the stripe's.
    TBlockCounter(TByteCounter& counter, TBlocks& blocks, std::array<std::uint64_t, 256>& total,
                  bool serial)
        : Counter_(counter), Blocks_(blocks), Total_(total)
    {
        if (serial)
            Serial_.emplace(0);
    }
    // A stripe starts at offset: the serial sums of its blocks, joined, are
    // StripeSerial once it is finished.
    void StartStripe(std::uint64_t offset);
    const TSerialSums& StripeSerial() const { return StripeSerial_; }
    // Counts length bytes that lie at offset; a call that does not continue
    // the last one first closes the block in progress.
    void Add(const std::uint8_t* data, std::size_t length, std::uint64_t offset);
    // Closes the block in progress (a stripe's or the scan's end).
    void Finish();
    // A block could not be recorded (TBlocks::Limit).
    bool Failed() const { return Failed_; }

private:
    void Close();
    TByteCounter& Counter_;
    TBlocks& Blocks_;
    std::array<std::uint64_t, 256>& Total_;
    std::uint64_t Start_ = 0, End_ = 0; // of the bytes counted in the open block
    bool Failed_ = false;
    std::optional<TSerialCounter> Serial_; // of the open block
    TSerialSums StripeSerial_;
};
