#pragma once
#include <cstddef>
#include <cstdint>

// The system's page size, in bytes.
std::size_t PageSize();

// Where the process's address space is limited, every thread allocates from
// one shared heap: the C library otherwise reserves a heap of tens of MiB
// of address space for each thread that allocates, and a handful of threads
// then take all of a limit that the program itself would fit in many times
// over. Called first thing, before any thread starts; nothing where the
// address space is not limited or the C library keeps no such heaps.
void ShareHeapsUnderAnAddressSpaceLimit();

// The address space (or data) this process may still map under its limits:
// what they allow less what it holds now; UINT64_MAX where nothing limits
// it. Read from the system, nothing mapped, so that asking takes nothing
// from another thread that allocates meanwhile.
std::uint64_t AddressSpaceLeft();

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
    explicit TPageBuffer(std::size_t size);
    ~TPageBuffer();
    TPageBuffer(const TPageBuffer&) = delete;
    TPageBuffer& operator=(const TPageBuffer&) = delete;

    std::uint8_t* Data() const { return Data_; }
    std::size_t Size() const { return Size_; }

private:
    std::uint8_t* Data_ = nullptr;
    std::size_t Size_;
    std::size_t Mapped_ = 0;
};
