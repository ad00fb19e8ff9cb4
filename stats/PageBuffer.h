#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

// Memory that starts on a page boundary and comes zeroed, straight from the
// system. read() from the page cache into a buffer a few bytes past a
// boundary runs several times slower than into an aligned one, so every
// buffer the scan reads into is one of these. Being mapped on its own, it
// costs no memset to clear and never passes through the allocator, so a
// reader thread that uses one allocates nothing.
class TPageBuffer {
public:
    // Throws std::bad_alloc when the memory cannot be had. Small pages
    // only: the kernel hands a huge page over at once when it has one free,
    // but when memory is fragmented it compacts first, which took
    // milliseconds here, longer than a mid-sized file's whole scan.
    explicit TPageBuffer(std::size_t size) : Size_(size)
    {
        const std::size_t page = PageSize();
        Mapped_ = (size + page - 1) / page * page;
        if (Mapped_ == 0)
            Mapped_ = page;
        void* data =
            ::mmap(nullptr, Mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            throw std::bad_alloc();
        Data_ = static_cast<std::uint8_t*>(data);
    }
    ~TPageBuffer() { ::munmap(Data_, Mapped_); }
    TPageBuffer(const TPageBuffer&) = delete;
    TPageBuffer& operator=(const TPageBuffer&) = delete;

    std::uint8_t* Data() const { return Data_; }
    std::size_t Size() const { return Size_; }

    static std::size_t PageSize()
    {
        static const std::size_t page = [] {
            const long size = ::sysconf(_SC_PAGESIZE);
            return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
        }();
        return page;
    }

private:
    std::uint8_t* Data_ = nullptr;
    std::size_t Size_;
    std::size_t Mapped_ = 0;
};
