#pragma once
#include <cstdint>

#include "stats/ByteSource.h"

// One of several readers that share a file: it delivers the stripes
// Index, Index + Readers, Index + 2 * Readers, ... of StripeLength bytes
// each, in that order, up to the file's size. It reads with pread, so
// readers on other threads can use the same handle at the same time, and
// together they read the file once, front to back, near one another.
class TStripeSource : public TByteSource {
public:
    TStripeSource(THandle handle, std::uint64_t fileSize, std::uint64_t stripeLength,
                  unsigned index, unsigned readers);

    std::int64_t Read(void* buffer, std::size_t count) override;
    // The bytes this reader delivers when the file keeps its size.
    std::uint64_t Share() const;

private:
    THandle Handle_;
    std::uint64_t FileSize_;
    std::uint64_t StripeLength_;
    std::uint64_t Step_; // from the start of one of our stripes to the next
    std::uint64_t First_;
    std::uint64_t Position_;
};
