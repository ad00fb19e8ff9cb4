#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include <unistd.h>

// A read buffer that starts on a page boundary. read() from the page cache
// into a buffer a few bytes past a boundary runs several times slower than
// into an aligned one, so every buffer the scan reads into is one of these.
class TPageBuffer {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit TPageBuffer(std::size_t size) : Size_(size)
    {
        const std::size_t page = PageSize();
        const std::size_t rounded = (size + page - 1) / page * page;
        Data_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(page, rounded ? rounded : page)));
        if (!Data_)
            throw std::bad_alloc();
    }

    std::uint8_t* Data() const { return Data_.get(); }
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
    struct TFree {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], TFree> Data_;
    std::size_t Size_;
};
