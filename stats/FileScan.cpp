#include "stats/FileScan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "stats/ByteCounter.h"
#include "stats/ProgressClock.h"
#include "sys/Memory.h"
#include "sys/OpenFile.h"
#include "sys/Pool.h"
#include "sys/Processors.h"

std::int64_t TFilePositionalSource::ReadAt(void* buffer, std::size_t count, std::uint64_t offset)
{
    return FileReadAt(Handle_, buffer, count, offset);
}

namespace {

// Below SmallFileLimit one reader counts about as fast as several that have
// to be woken first; above it at least MinReaders, and one reader per
// BytesPerReader up to MidReaders. Large files take one reader per
// BytesPerLargeReader up to MaxReaders: where the page cache gives bytes
// faster than one core counts them, more readers keep up with it.
constexpr std::uint64_t SmallFileLimit = 512ull << 10;
constexpr unsigned MinReaders = 4;
constexpr std::uint64_t BytesPerReader = 512ull << 10;
constexpr unsigned MidReaders = 8;
constexpr std::uint64_t BytesPerLargeReader = 4ull << 20;
// Stripes: long enough that handing one out costs nothing, short enough that
// every reader gets several, so that they finish close together.
constexpr std::uint64_t MaxStripeLength = 4ull << 20;
constexpr std::uint64_t StripesPerReader = 8;

// What a reader works in: its buffer and pair table, in a span of address
// space of its own that one page of the page table maps (first touches of
// pages under one such page wait for each other). Where the address space
// is short, just the bytes used.
constexpr std::size_t ReaderBytes = ReadBufferSize + TByteCounter::TableBytes;
constexpr std::size_t ReaderSpan = 2 << 20;

struct TReaderMemory {
    std::unique_ptr<TPageBuffer> Block;
    std::uint8_t* Buffer = nullptr;
    bool TableDirty = false;
    TReaderMemory* Next = nullptr; // in the list of spare ones
};

// Reader memory is lent to one reader at a time and kept for the next, so
// that a scan maps and frees nothing once the readers have theirs: there are
// never more than readers at work at once. Giving it back allocates nothing,
// and nothing is ever freed: a reader left in a read on a dead mount still
// holds its buffer as the process ends.
struct TSpareMemory {
    std::mutex Mutex;
    TReaderMemory* First = nullptr;
    unsigned Count = 0;
};
TSpareMemory* const Spare = new TSpareMemory;

// New reader memory. Throws std::bad_alloc, also where it would leave less
// than keepFree of address space.
TReaderMemory* NewReaderMemory(std::size_t keepFree)
{
    auto memory = std::make_unique<TReaderMemory>();
    try {
        memory->Block = std::make_unique<TPageBuffer>(2 * ReaderSpan);
        const auto start = reinterpret_cast<std::uintptr_t>(memory->Block->Data());
        memory->Buffer = memory->Block->Data() + (ReaderSpan - start % ReaderSpan) % ReaderSpan;
    } catch (const std::bad_alloc&) {
        memory->Block = std::make_unique<TPageBuffer>(ReaderBytes);
        memory->Buffer = memory->Block->Data();
    }
    if (keepFree > 0 && !AddressSpaceLeft(keepFree))
        throw std::bad_alloc();
    return memory.release();
}

// Makes the memory for a scan's readers on the calling thread, before they
// start: a reader thread that maps its own waits for the others' first page
// faults, and one that allocates gets a heap of its own, each of which costs
// more than a mid-sized file's reading. Where memory runs out the readers
// go without, or try again themselves.
void StockReaderMemory(unsigned readers, std::size_t keepFree)
{
    for (;;) {
        {
            const std::lock_guard lock(Spare->Mutex);
            if (Spare->Count >= readers)
                return;
        }
        TReaderMemory* memory = nullptr;
        try {
            memory = NewReaderMemory(keepFree);
        } catch (const std::bad_alloc&) {
            return;
        }
        const std::lock_guard lock(Spare->Mutex);
        memory->Next = std::exchange(Spare->First, memory);
        ++Spare->Count;
    }
}

class TLentMemory {
public:
    // Throws std::bad_alloc, also where new memory would leave less than
    // keepFree of address space.
    explicit TLentMemory(std::size_t keepFree)
    {
        {
            const std::lock_guard lock(Spare->Mutex);
            if ((Memory_ = Spare->First) != nullptr) {
                Spare->First = Memory_->Next;
                --Spare->Count;
            }
        }
        if (Memory_ == nullptr)
            Memory_ = NewReaderMemory(keepFree);
    }
    ~TLentMemory()
    {
        const std::lock_guard lock(Spare->Mutex);
        Memory_->Next = std::exchange(Spare->First, Memory_);
        ++Spare->Count;
    }
    TLentMemory(const TLentMemory&) = delete;
    TLentMemory& operator=(const TLentMemory&) = delete;
    TReaderMemory& operator*() const { return *Memory_; }

private:
    TReaderMemory* Memory_ = nullptr;
};

// One scan, shared by the caller and the readers on the pool: it lives as
// long as the last of them, and so does the source it owns (Owned).
struct TScan {
    std::shared_ptr<TPositionalSource> Owned;
    TPositionalSource* Source = nullptr;
    std::uint64_t Size = 0; // UnknownFileSize: read to the end
    std::uint64_t StripeLength = 1;
    std::uint64_t Stripes = 0;
    std::size_t ReadSize = ReadBufferSize;
    bool PairTable = false;
    std::size_t KeepFree = 0;
    // One reader from the start, for whom a short read is the end.
    bool Sequential = false;
    std::atomic<std::uint64_t> NextStripe{0}, Done{0};
    // Set by a failed or short read, or by a cancel: every reader stops
    // after its current block.
    std::atomic<bool> Stop{false}, Shrunk{false}, OutOfMemory{false};
    std::atomic<int> Error{0};
    std::mutex Mutex;
    std::array<std::uint64_t, 256> Counts{};
    // While the observer's own thread reads (the pool had no thread for
    // it), it is told between blocks.
    TProgressClock* CallerClock = nullptr;
    bool Cancelled = false;
    std::uint64_t Total() const { return Size == UnknownFileSize ? 0 : Size; }
};

thread_local TScan* ObservingHere = nullptr;

bool StopNow(TScan& s)
{
    if (ObservingHere == &s && s.CallerClock->Due() &&
        !s.CallerClock->Tell(s.Done.load(std::memory_order_relaxed), s.Total())) {
        s.Cancelled = true;
        s.Stop.store(true);
    }
    return s.Stop.load(std::memory_order_relaxed);
}

// Takes stripes in file order until there are none left or the scan stops.
void ReadStripes(TScan& s)
{
    // A file that fits is read into a buffer on the stack, and never
    // reaches the pair table.
    alignas(SmallBufferAlignment) std::uint8_t smallBuffer[SmallBufferSize];
    std::uint8_t* buffer = smallBuffer;
    TByteCounter counter;
    if (s.Size <= SmallBufferSize || !s.PairTable)
        counter.CountWithoutPairTable();
    std::optional<TLentMemory> lent;
    if (s.Size > SmallBufferSize) {
        try {
            TReaderMemory& memory = *lent.emplace(s.KeepFree);
            buffer = memory.Buffer;
            counter.UseTable(reinterpret_cast<std::uint32_t*>(buffer + ReadBufferSize),
                             !memory.TableDirty);
            memory.TableDirty = memory.TableDirty || s.PairTable;
        } catch (const std::bad_alloc&) {
            // Another reader may have memory: only when none had is the scan
            // out of memory.
            s.OutOfMemory.store(true);
            return;
        }
    }
    for (std::uint64_t index; !StopNow(s) && (index = s.NextStripe++) < s.Stripes;) {
        const std::uint64_t start = index * s.StripeLength;
        const std::uint64_t end = std::min(s.Size, start + s.StripeLength);
        for (std::uint64_t at = start; at < end && !StopNow(s);) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - at, s.ReadSize));
            std::size_t filled = 0;
            while (filled < wanted) {
                errno = 0;
                const std::int64_t got =
                    s.Source->ReadAt(buffer + filled, wanted - filled, at + filled);
                if (got <= 0) {
                    int none = 0;
                    if (got < 0)
                        s.Error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
                    else if (!s.Sequential)
                        s.Shrunk.store(true);
                    s.Stop.store(true);
                    break;
                }
                filled += std::min(static_cast<std::size_t>(got), wanted - filled);
            }
            counter.Add(buffer, filled);
            s.Done.fetch_add(filled, std::memory_order_relaxed);
            at += filled;
            if (filled < wanted)
                break;
        }
    }
    std::array<std::uint64_t, 256> counts{};
    counter.AddTo(counts);
    const std::lock_guard lock(s.Mutex);
    for (int v = 0; v < 256; ++v)
        s.Counts[v] += counts[v];
}

// Runs the scan's readers on the pool, and on the calling thread too when
// that is one of the pool's or no thread can be had. With an observer, tells
// it; when it asks to stop, returns at once if the scan owns its source,
// else once no reader reads any more. False when cancelled.
bool RunReaders(const std::shared_ptr<TScan>& s, unsigned readers, TScanObserver* observer,
                TReaderPool& pool)
{
    TProgressClock clock(observer);
    if (clock.Due() && !clock.Tell(0, s->Total()))
        return false;
    if (readers <= 1 && !observer) {
        ReadStripes(*s); // one reader, and nobody to tell: this thread is enough
        return true;
    }
    // A corpus worker, itself on the pool, leaves its readers to make their
    // own: stocked by every worker, the memory would outnumber the readers.
    if (s->Size > SmallBufferSize && !TReaderPool::OnPoolThread())
        StockReaderMemory(readers, s->KeepFree);
    const TReaderPool::TBatchRef batch = pool.Post([s] { ReadStripes(*s); }, readers);
    const auto cancel = [&] {
        s->Stop.store(true);
        pool.Withdraw(batch);
        if (s->Owned)
            pool.Abandon(batch);
        else
            pool.Wait(batch, std::chrono::milliseconds(-1));
        return false;
    };
    if (TReaderPool::OnPoolThread() || pool.Threads() == 0) {
        s->CallerClock = &clock;
        ObservingHere = observer ? s.get() : nullptr;
        while (!s->Stop.load() && pool.Help(batch)) {
        }
        ObservingHere = nullptr;
        // What is left would find nothing to read, or no thread to run it.
        pool.Withdraw(batch);
        if (s->Cancelled)
            return cancel();
    }
    while (!pool.Wait(batch, observer ? ProgressInterval : std::chrono::milliseconds(-1)))
        if (clock.Due() && !clock.Tell(s->Done.load(), s->Total()))
            return cancel();
    return true;
}

// Counts s->Size bytes (or to the end) with readers readers, into stats.
TScanResult Count(std::shared_ptr<TScan> s, TByteStatistics& stats, unsigned readers,
                  std::uint64_t stripeLength, TScanObserver* observer, TReaderPool& pool)
{
    const std::uint64_t size = s->Size;
    s->StripeLength = s->Sequential ? size : std::max<std::uint64_t>(stripeLength, 1);
    s->Stripes = size == 0 ? 0 : s->Sequential ? 1 : (size + s->StripeLength - 1) / s->StripeLength;
    readers = std::min<unsigned>(pool.Limit(), static_cast<unsigned>(std::clamp<std::uint64_t>(
                                                   s->Stripes, 1, std::max(readers, 1u))));
    s->ReadSize = ReadSizeFor(size / readers);
    s->PairTable = PairTablePays(size / readers);
    TScanResult result{ssAnalysed, 0};
    if (!RunReaders(s, readers, observer, pool))
        result = {ssCancelled, 0};
    else if (s->Error.load() != 0)
        result = {ssCannotRead, s->Error.load()};
    else if (s->OutOfMemory.load() && !s->Shrunk.load() && (s->Sequential || s->Done.load() < size))
        result = {ssOutOfMemory, ENOMEM}; // no reader had memory for the rest
    if (result.Status != ssAnalysed) {
        stats.FileSize = 0;
        return result;
    }
    if (s->Shrunk.load()) {
        // The stripes read so far may lie beyond the new end: one reader from
        // the start gives what a sequential reading gives.
        auto again = std::make_shared<TScan>();
        again->Owned = s->Owned;
        again->Source = s->Source;
        again->Size = size;
        again->KeepFree = s->KeepFree;
        again->Sequential = true;
        return Count(again, stats, 1, size, observer, pool);
    }
    for (int v = 0; v < 256; ++v)
        stats.ByteCounts[v] += s->Counts[v];
    stats.FileSize = s->Sequential ? s->Done.load() : size;
    return result;
}

// A file the scan owns: closed when the last reader lets go of it.
class TOwnedFile : public TFilePositionalSource {
public:
    explicit TOwnedFile(THandle handle) : TFilePositionalSource(handle), Handle_(handle) {}
    ~TOwnedFile() override { FileClose(Handle_); }

private:
    THandle Handle_;
};

} // namespace

TScanResult CountStripes(TPositionalSource& source, TByteStatistics& stats, unsigned readers,
                         std::uint64_t stripeLength, TScanObserver* observer, TReaderPool* pool)
{
    auto s = std::make_shared<TScan>();
    s->Source = &source;
    s->Size = stats.FileSize;
    return Count(s, stats, readers, stripeLength, observer, pool ? *pool : TReaderPool::Shared());
}

unsigned ReadersFor(std::uint64_t size)
{
    if (size < SmallFileLimit)
        return 1;
    const std::uint64_t mid = std::min<std::uint64_t>(
        MidReaders, std::max<std::uint64_t>(MinReaders, size / BytesPerReader));
    const std::uint64_t large = std::min<std::uint64_t>(MaxReaders, size / BytesPerLargeReader);
    return static_cast<unsigned>(std::min<std::uint64_t>(std::max(mid, large), UsableProcessors()));
}

std::uint64_t StripeLengthFor(std::uint64_t size, unsigned readers)
{
    readers = std::max(readers, 1u);
    // Whole reads: a reader of a small share reads less at a time, and its
    // stripes are shorter too, so that the readers finish close together.
    const std::uint64_t read = ReadSizeFor(size / readers);
    const std::uint64_t share = size / (readers * StripesPerReader);
    const std::uint64_t blocks = std::max<std::uint64_t>(1, share / read);
    return std::min(MaxStripeLength, blocks * read);
}

TScanResult ScanFile(const std::string& path, TByteStatistics& stats,
                     const std::array<std::uint8_t, 8>& bitMasks, std::int16_t barMaxLength,
                     const TScanOptions& options)
{
    const std::uint64_t previousSize = stats.FileSize;
    stats.ClearTables();
    // Read at offsets: no rewind.
    TOpenFile file(path, false);
    if (!file.Valid())
        return {ssCannotOpen, file.Error()}; // 0: not a regular file
    const std::uint64_t size = file.Size();
    // One pass from start to end: let the kernel read ahead generously. A
    // file that one read takes whole needs no advice.
    if (size > ReadBufferSize)
        FileAdviseSequential(file.Handle());
    TScanResult result;
    try {
        auto s = std::make_shared<TScan>();
        s->Owned = std::make_shared<TOwnedFile>(file.Handle());
        file.Release();
        s->Source = s->Owned.get();
        s->KeepFree = options.KeepFree;
        // A size of 0, or none (a seek to the end failed), is what
        // pseudo-files give: one reader to the end.
        s->Sequential = !file.SizeKnown() || size == 0;
        s->Size = s->Sequential ? UnknownFileSize : size;
        stats.FileSize = s->Size;
        const unsigned readers = options.Threads > 0 ? options.Threads : ReadersFor(size);
        result = Count(s, stats, s->Sequential ? 1 : readers, StripeLengthFor(size, readers),
                       options.Observer, options.Pool ? *options.Pool : TReaderPool::Shared());
    } catch (const std::bad_alloc&) {
        result = {ssOutOfMemory, ENOMEM};
    }
    if (result.Status != ssAnalysed) {
        stats.ClearTables();
        stats.FileSize = previousSize;
        return result;
    }
    DeriveStatistics(stats, bitMasks, barMaxLength);
    return result;
}
