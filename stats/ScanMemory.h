#pragma once
// Internal to stats: the memory readers count in, the one way any reader (a
// scan's, on the pool or on the calling thread, and CountBytes) has it.
#include <cstddef>
#include <cstdint>

#include "stats/ByteCounter.h"

// The memory of up to MostReaders readers, each a read buffer of
// ReadBufferSize bytes and, after it, a pair table of
// TByteCounter::TableBytes, in one page-aligned mapping. Had on the calling
// thread before any reader starts, so that no reader maps while others
// fault their pages in, and given back when the readers are done.
//
// Taken from the process's stock of such memory, which the readers' memory
// goes back to, or mapped afresh when the stock has none and the process's
// limits allow it: fresh pages cost a fault at their first touch (a corpus
// of small files would pay that for every file), and unmapping flushes
// every core the readers ran on. The stock holds at most what was in use at
// once and stays until the process ends. Neither taking nor giving back
// allocates on the heap.
class TReaderMemory {
public:
    static constexpr unsigned MostReaders = 64;
    // Bytes of one reader's memory.
    static constexpr std::size_t Bytes = ReadBufferSize + TByteCounter::TableBytes;
    // Address space that fresh reader memory leaves untaken under a limit:
    // enough for the rest of the program (the window's toolkit) to carry on
    // and to say that a scan ran out of memory.
    static constexpr std::uint64_t KeepFree = std::uint64_t{32} << 20;

    // The memory of as many of readers (at most MostReaders) as can be had:
    // Readers() tells how many, 0 when none.
    explicit TReaderMemory(unsigned readers);
    // Gives the memory back to the stock.
    ~TReaderMemory();
    TReaderMemory(const TReaderMemory&) = delete;
    TReaderMemory& operator=(const TReaderMemory&) = delete;

    unsigned Readers() const { return Readers_; }
    // Reader k's buffer and pair table (k < Readers()).
    std::uint8_t* Buffer(unsigned k) const { return Data_[k]; }
    std::uint32_t* PairTable(unsigned k) const
    {
        return reinterpret_cast<std::uint32_t*>(Data_[k] + ReadBufferSize);
    }
    // Whether reader k's memory was just mapped, so that its pair table is
    // all zero; memory from the stock holds what the last reader left in it.
    bool Zeroed(unsigned k) const { return (Zeroed_ >> k) & 1u; }

private:
    std::uint8_t* Data_[MostReaders] = {};
    unsigned Readers_ = 0;
    std::uint64_t Zeroed_ = 0;
};
