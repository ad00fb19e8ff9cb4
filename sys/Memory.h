#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

#include "sys/SysCalls.h"

// The system's page size, in bytes.
std::size_t PageSize();

// Where the process's address space is limited, every thread allocates from
// one shared heap: the C library otherwise reserves a heap of tens of MiB
// of address space for each thread that allocates, and a handful of threads
// then take all of a limit that the program itself would fit in many times
// over. Called first thing, before any thread starts; nothing where the
// address space is not limited or the C library keeps no such heaps.
void ShareHeapsUnderAnAddressSpaceLimit();

// Whether Bytes of address space could still be had (mapped and given back
// at once, untouched, so that no memory is used).
bool AddressSpaceLeft(std::size_t bytes);

// Memory that starts on a page boundary and comes zeroed, straight from the
// system. read() from the page cache into a buffer a few bytes past a
// boundary runs several times slower than into an aligned one, so every
// buffer the scan reads into is one of these. Being mapped on its own, it
// costs no memset to clear and never passes through the allocator, so a
// reader thread that uses one allocates nothing. Small pages only: the
// kernel hands a huge page over at once when it has one free, but when
// memory is fragmented it compacts first, which costs more than a
// mid-sized file's whole scan.
class TPageBuffer {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit TPageBuffer(std::size_t size) : Size_(size)
    {
        const std::size_t page = PageSize();
        Mapped_ = (size + page - 1) / page * page;
        if (Mapped_ == 0)
            Mapped_ = page;
        Data_ = static_cast<std::uint8_t*>(SysCalls.MapPages(Mapped_));
        if (!Data_)
            throw std::bad_alloc();
    }
    ~TPageBuffer() { SysCalls.UnmapPages(Data_, Mapped_); }
    TPageBuffer(const TPageBuffer&) = delete;
    TPageBuffer& operator=(const TPageBuffer&) = delete;

    std::uint8_t* Data() const { return Data_; }
    std::size_t Size() const { return Size_; }

private:
    std::uint8_t* Data_ = nullptr;
    std::size_t Size_;
    std::size_t Mapped_ = 0;
};

// Unless memory holds pages already, maps bytes into it; true when it then
// holds some. New pages that would leave less than keepFree of address space
// are given back.
bool MapPageBuffer(std::optional<TPageBuffer>& memory, std::size_t bytes, std::size_t keepFree = 0);
