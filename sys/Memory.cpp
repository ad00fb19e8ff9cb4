// Page-aligned memory on the table of system calls.
#include "sys/Memory.h"

#include <new>

#include "sys/SysCalls.h"

TPageBuffer::TPageBuffer(std::size_t size) : Size_(size)
{
    const std::size_t page = PageSize();
    // Rounds up to whole pages: 5000 bytes with 4096-byte pages gives 8192.
    Mapped_ = (size + page - 1) / page * page;
    // A mapping of zero bytes fails, so an empty buffer still takes one page.
    if (Mapped_ == 0)
        Mapped_ = page;
    Data_ = static_cast<std::uint8_t*>(SysCalls.MapPages(Mapped_));
    if (!Data_)
        throw std::bad_alloc();
}

TPageBuffer::~TPageBuffer()
{
    SysCalls.UnmapPages(Data_, Mapped_);
}
