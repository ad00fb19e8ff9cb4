#include "stats/FileScan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "stats/BlockCounter.h"
#include "stats/ByteCounter.h"
#include "stats/ProgressClock.h"
#include "stats/ScanMemory.h"
#include "stats/SerialSums.h"
#include "sys/OpenFile.h"
#include "sys/Pool.h"
#include "sys/Processors.h"

std::int64_t TFilePositionalSource::ReadAt(void* buffer, std::size_t count, std::uint64_t offset)
{
    if (offset > UINT64_MAX - Start_)
        return 0; // past any end
    return FileReadAt(Handle_, buffer, count, Start_ + offset);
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
constexpr std::uint64_t BytesPerLargeReader = 2ull << 20;
// Stripes: long enough that handing one out costs nothing, short enough that
// every reader gets several, so that they finish close together.
constexpr std::uint64_t MaxStripeLength = 4ull << 20;
constexpr std::uint64_t StripesPerReader = 8;
constexpr std::chrono::milliseconds Forever{-1};
// Blocks shorter than this are counted without the pair table: folding its
// 65,536 entries at the end of every block would cost more than it saves.
constexpr std::uint64_t BlockPairTableMin = 1ull << 20;

// One scan, shared by the caller and the readers on the pool: it lives as
// long as the last of them, and so does the source it owns (Owned).
struct TScan {
    TScan(std::shared_ptr<TPositionalSource> owned, TPositionalSource& source, std::uint64_t size,
          bool sequential)
        : Owned(std::move(owned)), Source(&source), Size(size), Sequential(sequential)
    {
    }
    std::shared_ptr<TPositionalSource> Owned;
    TPositionalSource* Source;
    std::uint64_t Size; // UnknownFileSize: read to the end
    // One reader from the start, for whom a short read is the end.
    bool Sequential;
    // The readers' memory, had before any reader starts; each reader takes
    // the next one's.
    std::optional<TReaderMemory> Memory;
    std::atomic<unsigned> NextReader{0};
    std::uint64_t StripeLength = 1, Stripes = 0;
    std::size_t ReadSize = ReadBufferSize;
    bool PairTable = false;
    std::atomic<std::uint64_t> NextStripe{0}, Done{0};
    // Set by a failed or short read, or by a cancel: every reader stops
    // after its current block.
    std::atomic<bool> Stop{false}, Shrunk{false};
    std::atomic<int> Error{0};
    bool Cancelled = false; // by the observer, on the caller's thread
    std::mutex Mutex;
    std::array<std::uint64_t, 256> Counts{};
    // With serial sums: each stripe's, joined in file order once the scan
    // is done.
    bool Serial = false;
    std::vector<TSerialSums> StripeSerial;
    // With blocks: stripes are whole blocks, each closed by its one reader.
    TBlocks* Blocks = nullptr;
    std::atomic<bool> TooManyBlocks{false};
    std::uint64_t Total() const { return Size == UnknownFileSize ? 0 : Size; }
};

// Takes stripes in file order until there are none left or the scan stops,
// into smallBuffer when the file fits in it (no memory was had for readers).
// With clock (the observer's thread reads), tells the observer between reads.
void ReadStripesInto(TScan& s, TProgressClock* clock, std::uint8_t* smallBuffer)
{
    const bool small = !s.Memory;
    const unsigned reader = s.NextReader++;
    if (!small && reader >= s.Memory->Readers())
        return; // a copy beyond the readers the memory was had for
    std::uint8_t* const buffer = small ? smallBuffer : s.Memory->Buffer(reader);
    TByteCounter counter;
    if (small || !s.PairTable)
        counter.CountWithoutPairTable();
    else
        counter.UseTable(s.Memory->PairTable(reader), s.Memory->Zeroed(reader));
    const auto stop = [&s, clock] {
        if (clock && clock->Due() && !clock->Tell(s.Done.load(), s.Total())) {
            s.Cancelled = true;
            s.Stop.store(true);
        }
        return s.Stop.load(std::memory_order_relaxed);
    };
    std::array<std::uint64_t, 256> counts{};
    std::optional<TBlockCounter> blocks;
    if (s.Blocks)
        blocks.emplace(counter, *s.Blocks, counts, s.Serial);
    for (std::uint64_t index; !stop() && (index = s.NextStripe++) < s.Stripes;) {
        const std::uint64_t end = std::min(s.Size, (index + 1) * s.StripeLength);
        // Positions count from the first byte counted, where the six-byte
        // groups start.
        TSerialCounter serial(index * s.StripeLength);
        if (blocks)
            blocks->StartStripe(index * s.StripeLength);
        for (std::uint64_t at = index * s.StripeLength; at < end && !stop();) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - at, s.ReadSize));
            errno = 0;
            const std::int64_t got = s.Source->ReadAt(buffer, wanted, at);
            if (got <= 0) {
                int none = 0;
                if (got < 0)
                    s.Error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
                else if (!s.Sequential)
                    s.Shrunk.store(true);
                s.Stop.store(true);
                break;
            }
            const std::size_t filled = std::min(static_cast<std::size_t>(got), wanted);
            if (blocks)
                blocks->Add(buffer, filled, at);
            else
                counter.Add(buffer, filled);
            if (s.Serial && !blocks) // the blocks count their own
                serial.Add(buffer, filled);
            s.Done.fetch_add(filled, std::memory_order_relaxed);
            at += filled;
        }
        if (blocks) {
            blocks->Finish();
            if (blocks->Failed()) {
                s.TooManyBlocks.store(true);
                s.Stop.store(true);
            }
        }
        if (s.Serial) // this reader's slot alone
            s.StripeSerial[index] = blocks ? blocks->StripeSerial() : serial.Sums();
    }
    counter.AddTo(counts);
    const std::lock_guard lock(s.Mutex);
    for (int v = 0; v < 256; ++v)
        s.Counts[v] += counts[v];
}

// A file that fits is read into a buffer on the stack, and never reaches the
// pair table. Only its reader has that buffer on its stack: below one of
// SmallBufferSize, every reader's calls faulted in fresh pages of its new
// thread's stack (six each, for eight readers of an 8 MiB file).
[[gnu::noinline]] void ReadSmallFile(TScan& s, TProgressClock* clock)
{
    alignas(SmallBufferAlignment) std::uint8_t smallBuffer[SmallBufferSize];
    ReadStripesInto(s, clock, smallBuffer);
}

void ReadStripes(TScan& s, TProgressClock* clock)
{
    if (s.Memory)
        ReadStripesInto(s, clock, nullptr);
    else
        ReadSmallFile(s, clock);
}

// Runs the scan's readers on the pool. The calling thread reads alone when
// one reader will do and nobody is to be told, and as one of them when it is
// a pool thread itself (whose readers may wait behind work like its own),
// when nobody is to be told and the readers leave a processor of its
// affinity mask free for it (one thread fewer to start, and none to wake it
// at the end), or when no thread can be had; otherwise it waits (reading
// beside readers on every processor, it shares its processor with one just
// started for it until the system moves one: on two processors a 256 MiB
// scan took half as long again).
// When the observer asks to stop, returns at once if the scan owns its
// source, else once no reader reads any more. False when cancelled.
bool RunReaders(const std::shared_ptr<TScan>& s, unsigned readers, TScanObserver* observer,
                TReaderPool& pool)
{
    TProgressClock clock(observer);
    if (clock.Due() && !clock.Tell(0, s->Total()))
        return false;
    if (readers <= 1 && !observer) {
        ReadStripes(*s, nullptr);
        return true;
    }
    const bool reading = TReaderPool::OnPoolThread() || (!observer && readers < UsableProcessors());
    const TReaderPool::TBatchRef batch = pool.Post(
        [scan = s.get()] { ReadStripes(*scan, nullptr); }, readers - (reading ? 1 : 0), s);
    if (reading || pool.Threads() == 0) {
        ReadStripes(*s, &clock);
        pool.Withdraw(batch); // what is left would find nothing to read
    }
    while (!s->Cancelled && !pool.Wait(batch, observer ? ProgressInterval : Forever))
        s->Cancelled = clock.Due() && !clock.Tell(s->Done.load(), s->Total());
    if (s->Cancelled) {
        s->Stop.store(true);
        pool.Withdraw(batch, s->Owned != nullptr);
        if (!s->Owned)
            pool.Wait(batch, Forever);
    }
    return !s->Cancelled;
}

// Counts s->Size bytes (or to the end) with readers readers, into stats.
TScanResult Count(const std::shared_ptr<TScan>& s, TByteStatistics& stats, unsigned readers,
                  std::uint64_t stripeLength, TScanObserver* observer, TReaderPool& pool,
                  bool serial)
{
    const std::uint64_t size = s->Size;
    s->StripeLength = s->Sequential ? size : std::max<std::uint64_t>(stripeLength, 1);
    s->Stripes = size == 0 ? 0 : s->Sequential ? 1 : (size + s->StripeLength - 1) / s->StripeLength;
    s->Serial = serial;
    if (serial)
        s->StripeSerial.resize(static_cast<std::size_t>(s->Stripes));
    readers =
        static_cast<unsigned>(std::clamp<std::uint64_t>(s->Stripes, 1, std::max(readers, 1u)));
    if (readers > 1)
        readers = std::min(readers, pool.Limit());
    // A file that fits is read into a buffer on the stack; any other is read
    // by as many of the readers as memory can be had for, and is out of
    // memory when it can be had for none.
    if (size > SmallBufferSize) {
        readers = s->Memory.emplace(readers).Readers();
        if (readers == 0) {
            stats.FileSize = 0;
            return {ssOutOfMemory, ENOMEM};
        }
    }
    s->ReadSize = ReadSizeFor(size / readers);
    s->PairTable =
        PairTablePays(size / readers) && (!s->Blocks || s->Blocks->Size() >= BlockPairTableMin);
    TScanResult result{ssAnalysed, 0};
    if (s->Blocks && !s->Blocks->Reset(size == UnknownFileSize ? 0 : size))
        result = {ssOutOfMemory, ENOMEM};
    else if (!RunReaders(s, readers, observer, pool))
        result = {ssCancelled, 0};
    else if (s->Error.load() != 0)
        result = {ssCannotRead, s->Error.load()};
    else if (s->TooManyBlocks.load())
        result = {ssOutOfMemory, ENOMEM}; // the blocks say why: TooMany
    if (result.Status != ssAnalysed) {
        stats.FileSize = 0;
        return result;
    }
    // The stripes read so far may lie beyond the new end of a file that
    // shrank: one reader from the start gives what a sequential reading
    // gives, in memory given back first.
    s->Memory.reset();
    if (s->Shrunk.load()) {
        const auto again = std::make_shared<TScan>(s->Owned, *s->Source, size, true);
        again->Blocks = s->Blocks;
        return Count(again, stats, 1, size, observer, pool, serial);
    }
    for (int v = 0; v < 256; ++v)
        stats.ByteCounts[v] += s->Counts[v];
    stats.FileSize = s->Sequential ? s->Done.load() : size;
    if (s->Blocks)
        s->Blocks->Cut(stats.FileSize);
    if (serial) {
        stats.Serial = TSerialSums{};
        stats.Serial.Counted = true;
        for (const TSerialSums& stripe : s->StripeSerial)
            JoinSerialSums(stats.Serial, stripe);
    }
    return result;
}

} // namespace

TScanResult CountStripes(TPositionalSource& source, TByteStatistics& stats, unsigned readers,
                         std::uint64_t stripeLength, TScanObserver* observer, TReaderPool* pool,
                         bool serialSums)
{
    return Count(std::make_shared<TScan>(nullptr, source, stats.FileSize, false), stats, readers,
                 stripeLength, observer, pool ? *pool : TReaderPool::Shared(), serialSums);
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
    // Read at offsets: no rewind.
    TOpenFile file(path, false);
    return ScanOpenFile(file, stats, bitMasks, barMaxLength, options);
}

TScanResult ScanOpenFile(TOpenFile& file, TByteStatistics& stats,
                         const std::array<std::uint8_t, 8>& bitMasks, std::int16_t barMaxLength,
                         const TScanOptions& options)
{
    const std::uint64_t previousSize = stats.FileSize;
    stats.ClearTables();
    if (!file.Valid())
        return {ssCannotOpen, file.Error()}; // 0: not a regular file
    const std::uint64_t fileSize = file.Size();
    if (options.SizeAtOpening)
        *options.SizeAtOpening = file.SizeKnown() ? fileSize : UnknownFileSize;
    // A size of 0, or none (a seek to the end failed), is what pseudo-files
    // give: one reader to the end, or to the region's length.
    const bool sequential = !file.SizeKnown() || fileSize == 0;
    // The region: what the file has of it.
    const std::uint64_t offset = options.Offset, length = options.Length;
    const std::uint64_t there = offset >= fileSize ? 0 : fileSize - offset;
    const std::uint64_t size = sequential ? length : std::min(length, there);
    if (options.PastTheEnd)
        *options.PastTheEnd =
            !sequential && (offset > fileSize || (length != UnknownFileSize && length > there));
    // One pass from start to end: let the kernel read ahead generously. A
    // file that one read takes whole needs no advice.
    if (fileSize > ReadBufferSize)
        FileAdviseSequential(file.Handle());
    TScanResult result;
    try {
        // The scan owns the file: closed when the last reader lets go of it.
        auto source = std::make_unique<TFilePositionalSource>(file.Handle(), offset);
        const THandle handle = file.Release();
        const std::shared_ptr<TPositionalSource> owned(source.release(), [handle](auto* gone) {
            delete gone;
            FileClose(handle);
        });
        stats.FileSize = size;
        const unsigned readers = options.Threads > 0 ? options.Threads : ReadersFor(size);
        std::uint64_t stripeLength = StripeLengthFor(size, readers);
        if (options.Blocks) // whole blocks, so that each has one reader
            stripeLength = std::max<std::uint64_t>(1, stripeLength / options.Blocks->Size()) *
                           options.Blocks->Size();
        const auto scan = std::make_shared<TScan>(owned, *owned, stats.FileSize, sequential);
        scan->Blocks = options.Blocks;
        result = Count(scan, stats, sequential ? 1 : readers, stripeLength, options.Observer,
                       options.Pool ? *options.Pool : TReaderPool::Shared(), options.SerialSums);
        if (sequential && options.PastTheEnd)
            *options.PastTheEnd = result.Status == ssAnalysed &&
                                  (length != UnknownFileSize ? stats.FileSize < length
                                                             : stats.FileSize == 0 && offset > 0);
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
