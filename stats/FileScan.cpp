#include "stats/FileScan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/OpenFile.h"
#include "stats/ByteCounter.h"
#include "stats/ProgressClock.h"
#include "stats/ScanMemory.h"

std::int64_t TFilePositionalSource::ReadAt(void* buffer, std::size_t count, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(Handle_, buffer, count, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::int64_t>(got);
        if (errno != EINTR)
            return -1;
    }
}

namespace {

// Measured on a virtual machine of 15 processors, in the program and against
// cat in the same runs: below SmallFileLimit one thread counts about as fast
// as several that have to be started first (a 1 MiB file took 0.4 ms with
// four readers, 0.55 to 0.7 ms alone); above it at least MinReaders, and one
// reader per BytesPerReader up to MidReaders (from 4 MiB on, eight readers
// took a fifth less time than four). Large files take one reader per
// BytesPerLargeReader up to MaxReaders: on a host whose reads from the page
// cache reach 20 GB/s, eight counting readers fall behind one cat of a
// GiB, sixteen take 0.6 of its time, and below 32 MiB the start of the
// extra threads costs what they save.
constexpr std::uint64_t SmallFileLimit = 512ull << 10;
constexpr unsigned MinReaders = 4;
constexpr std::uint64_t BytesPerReader = 512ull << 10;
constexpr unsigned MidReaders = 8;
constexpr std::uint64_t BytesPerLargeReader = 4ull << 20;
// Stripes: long enough that handing one out costs nothing, short enough that
// every reader gets several, so that they finish close together.
constexpr std::uint64_t MaxStripeLength = 4ull << 20;
constexpr std::uint64_t StripesPerReader = 8;

struct TStripes;

// What one reader owns: its buffer and its counts. The memory of all the
// readers is one block, had before any thread starts, so that running out
// of memory shows on the calling thread and no thread maps or unmaps
// anything while others read.
struct TReader {
    TReader(std::uint8_t* memory, bool zeroed) : Buffer(memory)
    {
        Counter.UseTable(reinterpret_cast<std::uint32_t*>(memory + ReadBufferSize), zeroed);
    }
    std::uint8_t* const Buffer;
    TByteCounter Counter;
    std::array<std::uint64_t, 256> Counts{};
    bool Failed = false;
    int Error = 0;
    // The block, handed to the reader's thread when it is started.
    std::shared_ptr<TStripes> Self;
};

// The bytes of one reader's buffer and pair table, and the distance from
// one reader's to the next: each has a span of address space of its own
// that one page of the page table maps, because the first touches of pages
// under one such page wait for each other (on its lock), and readers that
// shared one took a tenth longer. Only ReaderBytes of each span are used.
constexpr std::size_t ReaderBytes = ReadBufferSize + TByteCounter::TableBytes;
constexpr std::size_t ReaderSpan = 2 << 20;
static_assert(ReaderBytes <= ReaderSpan);

// What the readers share. Reader threads are not joined: a
// thread that starts after the scan is over finds Closed and ends without
// touching anything else, so that a thread the system is slow to run never
// holds up the scan. The block lives as long as its last thread.
struct TStripes {
    TStripes(TPositionalSource& source, std::uint64_t size, std::uint64_t stripeLength,
             unsigned readers)
        : Source(source), Size(size), StripeLength(stripeLength),
          Stripes((size + stripeLength - 1) / stripeLength), ReadSize(ReadSizeFor(size / readers))
    {
    }
    // Used only by registered readers, which the calling thread waits for.
    TPositionalSource& Source;
    const std::uint64_t Size;
    const std::uint64_t StripeLength;
    const std::uint64_t Stripes;
    const std::size_t ReadSize;
    std::unique_ptr<TScanMemory> Memory;
    std::vector<std::unique_ptr<TReader>> Parts;
    std::atomic<std::uint64_t> NextStripe{0};
    std::atomic<std::uint64_t> Done{0};
    // Set by a failed or short read, or by a cancel: every reader stops
    // after its current block.
    std::atomic<bool> Stop{false};
    std::atomic<bool> Shrunk{false};
    std::mutex Mutex;
    std::condition_variable Finished;
    // Readers wait here until the calling thread has started them all: a
    // thread's first reads fault in its buffer's pages, which holds the
    // process's memory map for reading, and mapping the stack of the next
    // thread waits for all such holds. Started while the first ones read,
    // the last reader of eight came up milliseconds late.
    std::condition_variable Opened;
    bool Open = false;
    unsigned Registered = 0; // readers at work
    bool Closed = false;     // no reader may join any more
    // Reader threads that joined, and those of them that have let go of the
    // block: the calling thread keeps it until the two agree, so that a
    // reader thread never frees it (a thread that frees makes its own heap,
    // which costs more than a small file's reading).
    std::atomic<unsigned> Entered{0};
    std::atomic<unsigned> Left{0};
};

// Takes stripes in file order until there are none left or the scan stops.
// With a clock (the calling thread counting itself), tells the observer;
// cancelled is set when it asks to stop.
void ReadStripes(TStripes& s, TReader& reader, TProgressClock* clock, bool& cancelled)
{
    std::uint8_t* const buffer = reader.Buffer;
    while (!s.Stop.load(std::memory_order_relaxed)) {
        const std::uint64_t index = s.NextStripe.fetch_add(1, std::memory_order_relaxed);
        if (index >= s.Stripes)
            break;
        const std::uint64_t start = index * s.StripeLength;
        const std::uint64_t end = std::min(s.Size, start + s.StripeLength);
        for (std::uint64_t at = start; at < end && !s.Stop.load(std::memory_order_relaxed);) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - at, s.ReadSize));
            std::size_t filled = 0;
            while (filled < wanted) {
                errno = 0;
                const std::int64_t got =
                    s.Source.ReadAt(buffer + filled, wanted - filled, at + filled);
                if (got < 0) {
                    reader.Failed = true;
                    reader.Error = errno != 0 ? errno : EIO;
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
            reader.Counter.Add(buffer, filled);
            s.Done.fetch_add(filled, std::memory_order_relaxed);
            at += filled;
            if (filled < wanted)
                break;
            if (clock && clock->Due() && !clock->Tell(s.Done.load(), s.Size)) {
                cancelled = true;
                s.Stop.store(true);
            }
        }
    }
    reader.Counter.AddTo(reader.Counts);
}

// Reader threads that have not ended. They end as soon as they run once
// the scan is over; at exit the program gives them that moment, so that none
// is cut off while it still holds its block.
std::atomic<int> LiveReaders{0};

void AwaitReadersAtExit()
{
    // A reader that has joined ends within microseconds of the scan; one the
    // system has not run yet may take longer. Sleeping from the start would
    // make every exit after a scan a millisecond late.
    const auto start = std::chrono::steady_clock::now();
    while (LiveReaders.load() > 0) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::seconds(1))
            break;
        if (waited < std::chrono::milliseconds(5))
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A reader's thread: joins unless the scan is over, and reads. It allocates
// and frees nothing.
void* ReaderThread(void* argument)
{
    TReader& reader = *static_cast<TReader*>(argument);
    std::shared_ptr<TStripes> self = std::move(reader.Self);
    TStripes& s = *self;
    bool joined = false;
    {
        std::unique_lock lock(s.Mutex);
        if (!s.Closed) {
            ++s.Registered;
            s.Entered.fetch_add(1);
            joined = true;
            s.Opened.wait(lock, [&s] { return s.Open; });
        }
    }
    if (joined) {
        bool unused = false;
        ReadStripes(s, reader, nullptr, unused);
        {
            const std::lock_guard lock(s.Mutex);
            --s.Registered;
            s.Finished.notify_all();
        }
        // The calling thread still holds the block: it waits for Left.
        self.reset();
        s.Left.fetch_add(1);
    }
    LiveReaders.fetch_sub(1);
    return nullptr;
}

// Starts reader k on a thread of its own; false when no thread can be had.
bool StartReader(const std::shared_ptr<TStripes>& s, unsigned k)
{
    static const int awaiting = std::atexit(AwaitReadersAtExit);
    (void)awaiting;
    TReader& reader = *s->Parts[k];
    reader.Self = s;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        reader.Self.reset();
        return false;
    }
    // The readers need little stack; a small one also lets more of them
    // start under a limit on the address space.
    ::pthread_attr_setstacksize(&attributes, 512 << 10);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    LiveReaders.fetch_add(1);
    pthread_t thread;
    const int failed = ::pthread_create(&thread, &attributes, ReaderThread, &reader);
    ::pthread_attr_destroy(&attributes);
    if (failed != 0) {
        // Out of threads or of memory for one: those started do the work.
        reader.Self.reset();
        LiveReaders.fetch_sub(1);
        return false;
    }
    return true;
}

// Lets the readers that wait at the start go.
void OpenGate(TStripes& s)
{
    {
        const std::lock_guard lock(s.Mutex);
        s.Open = true;
    }
    s.Opened.notify_all();
}

// Once Closed is set: waits until every reader thread that joined has let
// go of the block.
void AwaitLeaving(TStripes& s)
{
    while (s.Left.load() != s.Entered.load())
        std::this_thread::yield();
}

} // namespace

TScanResult CountStripes(TPositionalSource& source, TByteStatistics& stats, unsigned readers,
                         std::uint64_t stripeLength, TScanObserver* observer)
{
    const std::uint64_t size = stats.FileSize;
    stripeLength = std::max<std::uint64_t>(stripeLength, 1);
    const std::uint64_t stripes = (size + stripeLength - 1) / stripeLength;
    readers = static_cast<unsigned>(std::clamp<std::uint64_t>(stripes, 1, std::max(readers, 1u)));
    bool shrunk = false;
    try {
        TProgressClock clock(observer);
        if (clock.Due() && !clock.Tell(0, size)) {
            stats.FileSize = 0;
            return {ssCancelled, 0};
        }
        const auto s = std::make_shared<TStripes>(source, size, stripeLength, readers);
        // As many readers as memory allows, at least one.
        for (;;) {
            try {
                // Spans start on a multiple of their length.
                s->Memory = std::make_unique<TScanMemory>(readers * ReaderSpan + ReaderSpan);
                const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(s->Memory->Data());
                std::uint8_t* const first =
                    s->Memory->Data() + (ReaderSpan - start % ReaderSpan) % ReaderSpan;
                s->Parts.reserve(readers);
                for (unsigned k = 0; k < readers; ++k)
                    s->Parts.push_back(
                        std::make_unique<TReader>(first + k * ReaderSpan, s->Memory->Zeroed()));
                if (!PairTablePays(size / readers))
                    for (const auto& part : s->Parts)
                        part->Counter.CountWithoutPairTable();
                break;
            } catch (const std::bad_alloc&) {
                s->Parts.clear();
                s->Memory.reset();
                if (readers == 1)
                    throw;
                readers /= 2;
            }
        }
        bool cancelled = false;
        if (!observer) {
            // The calling thread is reader 0 and starts the others.
            {
                const std::lock_guard lock(s->Mutex);
                ++s->Registered;
            }
            for (unsigned k = 1; k < readers && StartReader(s, k); ++k) {
            }
            OpenGate(*s);
            ReadStripes(*s, *s->Parts[0], &clock, cancelled);
            std::unique_lock lock(s->Mutex);
            --s->Registered;
            s->Closed = true;
            s->Finished.wait(lock, [&] { return s->Registered == 0; });
            lock.unlock();
            AwaitLeaving(*s);
        } else {
            // Readers on their own threads, so that the calling thread can
            // tell the observer whatever the reads do; it reads only when no
            // thread can be started at all.
            unsigned started = 0;
            while (started < readers && StartReader(s, started))
                ++started;
            OpenGate(*s);
            if (started == 0)
                ReadStripes(*s, *s->Parts[0], &clock, cancelled);
            std::unique_lock lock(s->Mutex);
            // Every stripe handed out and every reader done, or a stop.
            while (!((s->Stop || s->NextStripe.load() >= s->Stripes) && s->Registered == 0)) {
                s->Finished.wait_for(lock, ProgressInterval);
                if (!cancelled && clock.Due()) {
                    lock.unlock();
                    if (!clock.Tell(s->Done.load(), size)) {
                        cancelled = true;
                        s->Stop.store(true);
                    }
                    lock.lock();
                }
            }
            s->Closed = true;
            lock.unlock();
            AwaitLeaving(*s);
        }
        const std::vector<std::unique_ptr<TReader>>& parts = s->Parts;
        if (cancelled) {
            stats.FileSize = 0;
            return {ssCancelled, 0};
        }
        for (const auto& part : parts) {
            if (part->Failed) {
                stats.FileSize = 0;
                return {ssCannotRead, part->Error};
            }
        }
        shrunk = s->Shrunk.load();
        if (!shrunk)
            for (const auto& part : parts)
                for (int v = 0; v < 256; ++v)
                    stats.ByteCounts[v] += part->Counts[v];
    } catch (const std::bad_alloc&) {
        stats.FileSize = 0;
        return {ssOutOfMemory, ENOMEM};
    }
    if (shrunk) {
        // The stripes read so far may lie beyond the new end: one reader from
        // the start gives what a sequential reading gives.
        TSequentialReader again(source);
        stats.FileSize = size;
        return CountBytes(again, stats, observer);
    }
    stats.FileSize = size;
    return {ssAnalysed, 0};
}

unsigned UsableProcessors()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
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
    // stripes are shorter too, so that a reader the system starts late
    // takes little with it and the others do not wait long for it.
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
    TOpenFile file(path);
    if (!file.Valid())
        return {ssCannotOpen, file.Error()}; // 0: not a regular file
    const THandle handle = file.Handle();
    // (FileOpen's handle never waits for data: a pseudo-file with nothing to
    // give yet fails at once.)
    const std::uint64_t size = file.Size();
    // One pass from start to end: let the kernel read ahead generously. A
    // file that one read takes whole needs no advice.
    if (size > ReadBufferSize)
        ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);

    const unsigned readers = options.Threads > 0 ? options.Threads : ReadersFor(size);
    TScanResult result;
    if (size == 0 || readers <= 1) {
        // A size of 0 is what pseudo-files give: read to the end.
        stats.FileSize = size == 0 ? UnknownFileSize : size;
        TFileByteSource source(handle);
        result = CountBytes(source, stats, options.Observer);
    } else {
        stats.FileSize = size;
        TFilePositionalSource source(handle);
        result =
            CountStripes(source, stats, readers, StripeLengthFor(size, readers), options.Observer);
    }
    file.Close();
    if (result.Status != ssAnalysed) {
        stats.ClearTables();
        stats.FileSize = previousSize;
        return result;
    }
    DeriveStatistics(stats, bitMasks, barMaxLength);
    return result;
}
