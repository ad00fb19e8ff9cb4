#include "stats/FileScan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "stats/ByteCounter.h"
#include "stats/ProgressClock.h"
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

// What each reading thread keeps for all its scans: its buffer and pair
// table, in a span of address space of its own that one page of the page
// table maps (first touches of pages under one such page wait for each
// other, so readers that shared one would slow each other down).
constexpr std::size_t ReaderBytes = ReadBufferSize + TByteCounter::TableBytes;
constexpr std::size_t ReaderSpan = 2 << 20;
static_assert(ReaderBytes <= ReaderSpan);

struct TReaderMemory {
    TReaderMemory() : Block(Map())
    {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(Block->Data());
        Buffer = Block->Size() < 2 * ReaderSpan
                     ? Block->Data()
                     : Block->Data() + (ReaderSpan - start % ReaderSpan) % ReaderSpan;
    }
    // Twice the span, to start one on a multiple of its length; where the
    // address space is short, the bytes used alone.
    static std::unique_ptr<TPageBuffer> Map()
    {
        try {
            return std::make_unique<TPageBuffer>(2 * ReaderSpan);
        } catch (const std::bad_alloc&) {
            return std::make_unique<TPageBuffer>(ReaderBytes);
        }
    }
    std::unique_ptr<TPageBuffer> Block;
    std::uint8_t* Buffer;
    std::uint32_t* Table() const
    {
        return reinterpret_cast<std::uint32_t*>(Buffer + ReadBufferSize);
    }
    bool TableDirty = false;
};

// The calling thread's memory, made at its first scan and kept (a reader
// thread then never maps or frees anything). Throws std::bad_alloc.
TReaderMemory& ThreadMemory()
{
    thread_local std::unique_ptr<TReaderMemory> memory;
    if (!memory)
        memory = std::make_unique<TReaderMemory>();
    return *memory;
}

// One scan, shared by the caller and the copies of its batch on the pool;
// it lives as long as the last of them, and so does the source it owns.
struct TScan {
    std::shared_ptr<void> Owned; // the source, when the scan owns it
    TPositionalSource* Source = nullptr;
    std::uint64_t Size = 0;
    std::uint64_t StripeLength = 1;
    std::uint64_t Stripes = 0;
    std::size_t ReadSize = ReadBufferSize;
    bool PairTable = false;
    // For a file of unknown size: one reader from the start to the end.
    TByteSource* Sequential = nullptr;

    std::atomic<std::uint64_t> NextStripe{0};
    std::atomic<std::uint64_t> Done{0};
    // Set by a failed or short read, or by a cancel: every reader stops
    // after its current block.
    std::atomic<bool> Stop{false};
    std::atomic<bool> Shrunk{false};
    std::atomic<bool> OutOfMemory{false};
    std::atomic<int> Error{0};
    std::mutex Mutex;
    std::array<std::uint64_t, 256> Counts{};
    TScanResult SequentialResult;
    std::uint64_t SequentialCounted = 0;
    // Set while the observer's own thread runs a copy (the pool had no
    // thread): it tells the observer between blocks.
    TProgressClock* CallerClock = nullptr;
    bool Cancelled = false;
};

thread_local TScan* ObservingHere = nullptr;

// Whether the reading should stop, telling the observer first when its own
// thread reads.
bool StopNow(TScan& s)
{
    if (ObservingHere == &s && s.CallerClock->Due() &&
        !s.CallerClock->Tell(s.Done.load(std::memory_order_relaxed),
                             s.Size == UnknownFileSize ? 0 : s.Size)) {
        s.Cancelled = true;
        s.Stop.store(true);
    }
    return s.Stop.load(std::memory_order_relaxed);
}

void ReadStripes(TScan& s)
{
    // A file that fits is read into a buffer on the stack, and never
    // reaches the pair table.
    alignas(SmallBufferAlignment) std::uint8_t smallBuffer[SmallBufferSize];
    std::uint8_t* buffer = smallBuffer;
    TByteCounter counter;
    if (s.Size <= SmallBufferSize) {
        counter.CountWithoutPairTable();
    } else {
        TReaderMemory* memory;
        try {
            memory = &ThreadMemory();
        } catch (const std::bad_alloc&) {
            // Another reader may have memory: only when none had any is the
            // scan out of memory.
            s.OutOfMemory.store(true);
            return;
        }
        buffer = memory->Buffer;
        counter.UseTable(memory->Table(), !memory->TableDirty);
        if (!s.PairTable)
            counter.CountWithoutPairTable();
        else
            memory->TableDirty = true;
    }
    bool counted = false;
    while (!StopNow(s)) {
        const std::uint64_t index = s.NextStripe.fetch_add(1, std::memory_order_relaxed);
        if (index >= s.Stripes)
            break;
        counted = true;
        const std::uint64_t start = index * s.StripeLength;
        const std::uint64_t end = std::min(s.Size, start + s.StripeLength);
        for (std::uint64_t at = start; at < end && !StopNow(s);) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - at, s.ReadSize));
            std::size_t filled = 0;
            while (filled < wanted) {
                errno = 0;
                const std::int64_t got =
                    s.Source->ReadAt(buffer + filled, wanted - filled, at + filled);
                if (got < 0) {
                    int expected = 0;
                    s.Error.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
                    s.Stop.store(true);
                    break;
                }
                if (got == 0) {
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
    if (!counted)
        return;
    std::array<std::uint64_t, 256> counts{};
    counter.AddTo(counts);
    const std::lock_guard lock(s.Mutex);
    for (int v = 0; v < 256; ++v)
        s.Counts[v] += counts[v];
}

// Tells CountBytes' progress to the scan and stops it on a cancel.
class TSequentialObserver : public TScanObserver {
public:
    explicit TSequentialObserver(TScan& s) : S_(s) {}
    bool Progress(std::uint64_t done, std::uint64_t) override
    {
        S_.Done.store(done, std::memory_order_relaxed);
        return !StopNow(S_);
    }

private:
    TScan& S_;
};

void ReadSequentially(TScan& s)
{
    TByteStatistics stats;
    stats.FileSize = s.Size;
    TSequentialObserver observer(s);
    s.SequentialResult = CountBytes(*s.Sequential, stats, &observer);
    s.SequentialCounted = stats.FileSize;
    s.Counts = stats.ByteCounts;
}

void Read(TScan& s)
{
    if (s.Sequential)
        ReadSequentially(s);
    else
        ReadStripes(s);
}

// Runs the scan's readers: on the pool, and on the calling thread too when
// that is one of the pool's threads or no thread can be had. With an
// observer, tells it and, when it asks to stop, returns at once if mayLeave
// (the scan owns its source), else once no reader reads any more. False
// when cancelled.
bool RunReaders(const std::shared_ptr<TScan>& s, unsigned readers, TScanObserver* observer,
                bool mayLeave, TReaderPool& pool)
{
    TProgressClock clock(observer);
    const std::uint64_t total = s->Size == UnknownFileSize ? 0 : s->Size;
    if (clock.Due() && !clock.Tell(0, total))
        return false;
    if (readers <= 1 && !observer) {
        Read(*s); // one reader, and nobody to tell: this thread is enough
        return true;
    }
    const TReaderPool::TBatchRef batch = pool.Post([s] { Read(*s); }, readers);
    if (TReaderPool::OnPoolThread() || pool.Threads() == 0) {
        s->CallerClock = &clock;
        ObservingHere = observer ? s.get() : nullptr;
        while (!s->Stop.load() && pool.Help(batch)) {
        }
        ObservingHere = nullptr;
        // What is left would find nothing to read, or no thread to run it.
        pool.Withdraw(batch);
        if (s->Cancelled) {
            pool.Withdraw(batch);
            if (mayLeave) {
                pool.Abandon(batch);
                return false;
            }
            pool.Wait(batch, std::chrono::milliseconds(-1));
            return false;
        }
    }
    if (!observer) {
        pool.Wait(batch, std::chrono::milliseconds(-1));
        return true;
    }
    while (!pool.Wait(batch, ProgressInterval)) {
        if (clock.Due() && !clock.Tell(s->Done.load(), total)) {
            s->Stop.store(true);
            pool.Withdraw(batch);
            if (mayLeave) {
                pool.Abandon(batch);
                return false;
            }
            pool.Wait(batch, std::chrono::milliseconds(-1));
            return false;
        }
    }
    return true;
}

TScanResult Stripes(const std::shared_ptr<TScan>& s, TByteStatistics& stats, unsigned readers,
                    std::uint64_t stripeLength, TScanObserver* observer, bool mayLeave,
                    TReaderPool& pool)
{
    const std::uint64_t size = stats.FileSize;
    s->Size = size;
    s->StripeLength = std::max<std::uint64_t>(stripeLength, 1);
    s->Stripes = (size + s->StripeLength - 1) / s->StripeLength;
    readers =
        static_cast<unsigned>(std::clamp<std::uint64_t>(s->Stripes, 1, std::max({readers, 1u})));
    readers = std::min(readers, pool.Limit());
    s->ReadSize = ReadSizeFor(size / readers);
    s->PairTable = PairTablePays(size / readers);
    if (!RunReaders(s, readers, observer, mayLeave, pool)) {
        stats.FileSize = 0;
        return {ssCancelled, 0};
    }
    if (s->Error.load() != 0) {
        stats.FileSize = 0;
        return {ssCannotRead, s->Error.load()};
    }
    if (s->OutOfMemory.load() && s->Done.load() < size && !s->Shrunk.load()) {
        stats.FileSize = 0;
        return {ssOutOfMemory, ENOMEM};
    }
    if (s->Shrunk.load()) {
        // The stripes read so far may lie beyond the new end: one reader from
        // the start gives what a sequential reading gives.
        auto again = std::make_shared<TScan>();
        auto reader = std::make_shared<TSequentialReader>(*s->Source);
        again->Owned = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
            s->Owned, reader);
        again->Source = s->Source;
        again->Sequential = reader.get();
        again->Size = size;
        if (!RunReaders(again, 1, observer, mayLeave, pool)) {
            stats.FileSize = 0;
            return {ssCancelled, 0};
        }
        if (again->SequentialResult.Status != ssAnalysed) {
            stats.FileSize = 0;
            return again->SequentialResult;
        }
        stats.ByteCounts = again->Counts;
        stats.FileSize = again->SequentialCounted;
        return {ssAnalysed, 0};
    }
    for (int v = 0; v < 256; ++v)
        stats.ByteCounts[v] += s->Counts[v];
    stats.FileSize = size;
    return {ssAnalysed, 0};
}

// A file the scan owns: closed when the last reader lets go of it.
class TOwnedFile : public TPositionalSource, public TByteSource {
public:
    explicit TOwnedFile(THandle handle) : Handle_(handle) {}
    ~TOwnedFile() override { FileClose(Handle_); }
    std::int64_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override
    {
        return FileReadAt(Handle_, buffer, count, offset);
    }
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        return FileRead(Handle_, buffer, count);
    }

private:
    THandle Handle_;
};

} // namespace

TScanResult CountStripes(TPositionalSource& source, TByteStatistics& stats, unsigned readers,
                         std::uint64_t stripeLength, TScanObserver* observer, TReaderPool* pool)
{
    auto s = std::make_shared<TScan>();
    s->Source = &source;
    return Stripes(s, stats, readers, stripeLength, observer, false,
                   pool ? *pool : TReaderPool::Shared());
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
    // A file of known size is read at offsets: no rewind. One whose seek to
    // the end gave 0 or failed is still at its start.
    TOpenFile file(path, false);
    if (!file.Valid())
        return {ssCannotOpen, file.Error()}; // 0: not a regular file
    const std::uint64_t size = file.Size();
    const bool sizeKnown = file.SizeKnown() && size > 0;
    // One pass from start to end: let the kernel read ahead generously. A
    // file that one read takes whole needs no advice.
    if (size > ReadBufferSize)
        FileAdviseSequential(file.Handle());
    TReaderPool& pool = options.Pool ? *options.Pool : TReaderPool::Shared();
    auto s = std::make_shared<TScan>();
    TScanResult result;
    try {
        auto owned = std::make_shared<TOwnedFile>(file.Handle());
        file.Release();
        s->Owned = owned;
        s->Source = owned.get();
        if (!sizeKnown) {
            // What pseudo-files give: read to the end, with one reader.
            s->Sequential = owned.get();
            s->Size = UnknownFileSize;
            if (!RunReaders(s, 1, options.Observer, true, pool)) {
                result = {ssCancelled, 0};
            } else {
                result = s->SequentialResult;
                stats.ByteCounts = s->Counts;
                stats.FileSize = s->SequentialCounted;
            }
        } else {
            stats.FileSize = size;
            const unsigned readers = options.Threads > 0 ? options.Threads : ReadersFor(size);
            result = Stripes(s, stats, readers, StripeLengthFor(size, readers), options.Observer,
                             true, pool);
        }
    } catch (const std::bad_alloc&) {
        result = {ssOutOfMemory, ENOMEM};
    }
    s.reset();
    if (result.Status != ssAnalysed) {
        stats.ClearTables();
        stats.FileSize = previousSize;
        return result;
    }
    DeriveStatistics(stats, bitMasks, barMaxLength);
    return result;
}
