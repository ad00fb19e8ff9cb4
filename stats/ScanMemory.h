#pragma once
// Internal to stats: the memory of a scan's buffers and pair tables, kept
// for the next scan once one is done.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sys/Memory.h"

// At least the bytes asked for, page-aligned, taken from what an earlier
// scan gave back when that is large enough, else mapped afresh. Fresh
// pages cost their first touch (a fault each, as long as reading several
// KiB from the page cache), and unmapping them flushes every core the
// readers ran on. Kept memory is at most the largest block ever given back,
// and it stays until the process ends.
class TScanMemory {
public:
    // Throws std::bad_alloc when the memory cannot be had (a smaller block
    // that was kept is let go first, so that the address space it held can
    // be used).
    explicit TScanMemory(std::size_t bytes);
    // Gives the memory back to be kept, or unmaps it when a larger block is
    // kept already.
    ~TScanMemory();
    TScanMemory(const TScanMemory&) = delete;
    TScanMemory& operator=(const TScanMemory&) = delete;

    std::uint8_t* Data() const { return Block_->Data(); }
    // True when the memory was just mapped, so that it is all zero; kept
    // memory holds what the last scan left in it.
    bool Zeroed() const { return Zeroed_; }

private:
    std::unique_ptr<TPageBuffer> Block_;
    bool Zeroed_ = false;
};
