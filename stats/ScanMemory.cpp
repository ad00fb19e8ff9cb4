#include "stats/ScanMemory.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>

#include "sys/Memory.h"

namespace {

// Every block mapped, each in use or in the stock, in a fixed table made in
// place, so that taking and giving back never allocate. More than this at
// once is more than the pool's readers and the threads that read
// themselves ever use. Never unmapped: a reader left behind in a read that
// hangs may still use its block while the process ends.
constexpr std::size_t MaxBlocks = 2 * TReaderMemory::MostReaders;
struct TBlock {
    alignas(TPageBuffer) unsigned char Storage[sizeof(TPageBuffer)];
    bool InUse = false;
    TPageBuffer& Memory() { return *std::launder(reinterpret_cast<TPageBuffer*>(Storage)); }
};
std::mutex BlocksMutex;
TBlock Blocks[MaxBlocks];
std::size_t Mapped = 0;

// A fresh block, unless the limits on the address space leave too little
// for it (left: what they leave, asked once for all the blocks of one
// taking): the one place that decides what they allow.
TBlock* MapBlock(std::optional<std::uint64_t>& left)
{
    if (!left)
        left = AddressSpaceLeft();
    if (Mapped == MaxBlocks || *left < TReaderMemory::Bytes + TReaderMemory::KeepFree)
        return nullptr;
    *left -= TReaderMemory::Bytes;
    try {
        new (Blocks[Mapped].Storage) TPageBuffer(TReaderMemory::Bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &Blocks[Mapped++];
}

} // namespace

TReaderMemory::TReaderMemory(unsigned readers)
{
    readers = std::min(readers, MostReaders);
    const std::lock_guard lock(BlocksMutex);
    for (std::size_t k = 0; k < Mapped && Readers_ < readers; ++k) {
        if (!Blocks[k].InUse) {
            Blocks[k].InUse = true;
            Data_[Readers_++] = Blocks[k].Memory().Data();
        }
    }
    std::optional<std::uint64_t> left;
    while (Readers_ < readers) {
        TBlock* const block = MapBlock(left);
        if (!block)
            break;
        block->InUse = true;
        Zeroed_ |= std::uint64_t{1} << Readers_;
        Data_[Readers_++] = block->Memory().Data();
    }
}

TReaderMemory::~TReaderMemory()
{
    if (Readers_ == 0)
        return;
    const std::lock_guard lock(BlocksMutex);
    for (std::size_t k = 0; k < Mapped; ++k)
        if (std::find(Data_, Data_ + Readers_, Blocks[k].Memory().Data()) != Data_ + Readers_)
            Blocks[k].InUse = false;
}
