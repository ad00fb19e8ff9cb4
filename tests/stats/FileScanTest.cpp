// The parallel scan against the single-threaded CountBytes: every size around
// the stripes and buffers, every kind of content, files that shrink while
// read, failed reads, cancelling a scan whose reads block, the page-aligned
// buffers; and ScanFile on real files and pseudo-files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "stats/ByteCounter.h"
#include "stats/FileScan.h"
#include "sys/Memory.h"
#include "sys/Processors.h"
#include "tests/stats/StatsTestSupport.h"

using namespace stats_test;

namespace {

// Bytes from memory at any offset, safe to read from several threads. After
// ShrinkAfter reads have been served, the data ends at ShrinkTo; a read that
// touches FailAt fails with EIO; a read at or past GateAt waits until the
// gate is opened; no read delivers more than MaxRead bytes, as a pipe or a
// network file system may deliver less than was asked before the end. It
// records the buffers it was asked to fill, the furthest byte it was asked
// for and the bytes it delivered.
class TMemoryFile : public TPositionalSource {
public:
    explicit TMemoryFile(TBytes data) : Data(std::move(data)), Size_(Data.size()) {}

    std::int64_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override
    {
        std::unique_lock lock(Mutex_);
        if (offset >= GateAt) {
            ++Waiting;
            Changed_.notify_all();
            Changed_.wait(lock, [this] { return GateOpen; });
            --Waiting;
        }
        if (Reads++ == ShrinkAfter)
            Size_ = std::min<std::size_t>(Size_, ShrinkTo);
        Buffers.insert(reinterpret_cast<std::uintptr_t>(buffer));
        Furthest = std::max<std::uint64_t>(Furthest, offset + count);
        if (offset <= FailAt && FailAt < offset + count) {
            errno = EIO;
            return -1;
        }
        if (offset >= Size_)
            return 0;
        const std::size_t n = std::min<std::size_t>({count, Size_ - offset, MaxRead});
        std::memcpy(buffer, Data.data() + offset, n);
        Delivered += n;
        return static_cast<std::int64_t>(n);
    }

    void OpenGate()
    {
        const std::lock_guard lock(Mutex_);
        GateOpen = true;
        Changed_.notify_all();
    }
    // Waits until a reader waits at the gate.
    void AwaitWaiting()
    {
        std::unique_lock lock(Mutex_);
        Changed_.wait(lock, [this] { return Waiting > 0; });
    }

    const TBytes Data;
    std::size_t ShrinkAfter = SIZE_MAX;
    std::size_t ShrinkTo = SIZE_MAX;
    std::uint64_t FailAt = UINT64_MAX;
    std::uint64_t GateAt = UINT64_MAX;
    std::size_t MaxRead = SIZE_MAX;
    bool GateOpen = false;
    int Waiting = 0;
    std::size_t Reads = 0;
    std::uint64_t Delivered = 0; // bytes, summed over the reads
    std::set<std::uintptr_t> Buffers;
    std::uint64_t Furthest = 0;

private:
    std::mutex Mutex_;
    std::condition_variable Changed_;
    std::size_t Size_;
};

TByteStatistics Stripes(TMemoryFile& file, std::uint64_t size, unsigned readers,
                        std::uint64_t stripe, TScanStatus expected = ssAnalysed)
{
    TByteStatistics s;
    s.FileSize = size;
    EXPECT_EQ(CountStripes(file, s, readers, stripe).Status, expected);
    if (expected == ssAnalysed)
        DeriveStatistics(s, StandardBitMasks, 64);
    return s;
}

TBytes Prefix(const TBytes& bytes, std::size_t length)
{
    return TBytes(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
}

TBytes Runs(std::size_t length, std::uint64_t seed)
{
    TBytes bytes = RandomBytes(length, seed);
    std::mt19937_64 random(seed);
    for (std::size_t at = 0; at < length;) {
        const std::size_t run = std::min<std::size_t>(random() % 50000, length - at);
        std::fill_n(bytes.begin() + at, run, static_cast<std::uint8_t>(random() % 4));
        at += run + random() % 500;
    }
    return bytes;
}

} // namespace

TEST(CountStripes, SameFiguresAsOneReaderForEverySizeAndContent)
{
    const std::uint64_t b = ReadBufferSize;
    struct TShape {
        std::uint64_t stripe;
        unsigned readers;
    };
    const TShape shapes[] = {{b, 2}, {b, 3}, {2 * b, 8}, {4096, 5}};
    for (const TShape& shape : shapes) {
        const std::uint64_t stripe = shape.stripe;
        for (const std::uint64_t size : {std::uint64_t{1}, stripe - 1, stripe, stripe + 1,
                                         3 * stripe, 5 * stripe + 77, 7 * b + 3}) {
            for (const TBytes& bytes :
                 {RandomBytes(size, size), TBytes(size, 0), Runs(size, size)}) {
                SCOPED_TRACE(testing::Message()
                             << stripe << " x " << shape.readers << ", " << size);
                TMemoryFile file(bytes);
                ExpectSameStatistics(Stripes(file, size, shape.readers, stripe), Analyse(bytes));
            }
        }
    }
}

// A file that grows meanwhile: only its size at opening is read, and no
// reader asks beyond it.
TEST(CountStripes, GrowingFileIsCutAtItsSize)
{
    const TBytes bytes = RandomBytes(10 * 4096 + 500, 4);
    TMemoryFile file(bytes);
    const std::uint64_t size = 7 * 4096 + 10;
    ExpectSameStatistics(Stripes(file, size, 4, 4096), Analyse(Prefix(bytes, size)));
    EXPECT_EQ(file.Furthest, size);
}

// A file cut short while it is read, at a stripe boundary or inside a stripe,
// early or late in the reading: the figures are those of the bytes before
// the cut, as one reader from the start would give them, never stripes from
// beyond it.
TEST(CountStripes, ShrinkingFileGivesThePrefixOneReaderWouldCount)
{
    const std::uint64_t stripe = 4 * 4096;
    const TBytes bytes = Runs(40 * stripe + 123, 6);
    struct TCase {
        std::size_t after; // reads served before the cut
        std::size_t to;
    };
    const TCase cases[] = {
        {0, 13 * stripe},        // before any read, at a boundary
        {0, 13 * stripe + 4097}, // inside a stripe
        {20, 9 * stripe},        // while the readers are past it
        {20, 9 * stripe + 1},
        {30, 30 * stripe + 5000}, // the next read comes back short
        {5, 0},                   // emptied
    };
    for (const TCase& c : cases) {
        for (const unsigned readers : {2u, 5u}) {
            SCOPED_TRACE(testing::Message() << c.after << " " << c.to << " " << readers);
            TMemoryFile file(bytes);
            file.ShrinkAfter = c.after;
            file.ShrinkTo = c.to;
            const TByteStatistics s = Stripes(file, bytes.size(), readers, stripe);
            ExpectSameStatistics(s, Analyse(Prefix(bytes, c.to)));
        }
    }
}

// Reads that deliver less than asked before the end are read on from where
// they stopped: the figures are the whole file's, each byte read once.
TEST(CountStripes, ShortReadsBeforeTheEndAreReadOn)
{
    const std::uint64_t stripe = 4 * 4096;
    const TBytes bytes = Runs(9 * stripe + 77, 8);
    for (const std::size_t maxRead : {std::size_t{1000}, std::size_t{4095}, stripe - 1}) {
        SCOPED_TRACE(maxRead);
        TMemoryFile file(bytes);
        file.MaxRead = maxRead;
        ExpectSameStatistics(Stripes(file, bytes.size(), 3, stripe), Analyse(bytes));
        EXPECT_EQ(file.Delivered, bytes.size());
    }
}

TEST(CountStripes, FailedReadIsAFailure)
{
    const std::uint64_t stripe = 4096;
    const TBytes bytes = RandomBytes(30 * stripe, 7);
    for (const std::uint64_t failAt : {std::uint64_t{0}, 11 * stripe + 5, 30 * stripe - 1}) {
        SCOPED_TRACE(failAt);
        TMemoryFile file(bytes);
        file.FailAt = failAt;
        TByteStatistics s;
        s.FileSize = bytes.size();
        const TScanResult result = CountStripes(file, s, 4, stripe);
        EXPECT_EQ(result.Status, ssCannotRead);
        EXPECT_EQ(result.Error, EIO);
    }
}

TEST(CountStripes, EveryReaderReadsIntoAPageAlignedBuffer)
{
    const TBytes bytes = RandomBytes(40 * ReadBufferSize, 9);
    TMemoryFile file(bytes);
    Stripes(file, bytes.size(), 4, ReadBufferSize);
    // One buffer per reader that took part (how many did depends on when
    // the system ran their threads).
    EXPECT_GE(file.Buffers.size(), 1u);
    EXPECT_LE(file.Buffers.size(), 4u);
    for (const std::uintptr_t buffer : file.Buffers)
        EXPECT_EQ(buffer % PageSize(), 0u);
}

namespace {

// Asks to stop once the scan has stalled (a reader waits at the gate); the
// gate opens 20 ms later, as a slow read that comes back would.
class TStallObserver : public TScanObserver {
public:
    explicit TStallObserver(TMemoryFile& file) : File_(file) {}
    ~TStallObserver() override
    {
        if (Opener_.joinable())
            Opener_.join();
    }
    bool Progress(std::uint64_t done, std::uint64_t) override
    {
        ++Calls;
        EXPECT_FALSE(Stopped) << "told again after it asked to stop";
        if (done == Last_ && done > 0 && ++Stalled_ >= 3) {
            Stopped = true;
            StoppedAt = std::chrono::steady_clock::now();
            Opener_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                OpenedAt = std::chrono::steady_clock::now();
                File_.OpenGate();
            });
            return false;
        }
        Last_ = done;
        return true;
    }
    int Calls = 0;
    bool Stopped = false;
    std::chrono::steady_clock::time_point StoppedAt, OpenedAt;

private:
    TMemoryFile& File_;
    std::thread Opener_;
    std::uint64_t Last_ = 0;
    int Stalled_ = 0;
};

} // namespace

// The observer keeps being told while every reader waits, and a stop ends
// the scan as soon as the waiting reads come back: no reader takes another
// stripe.
TEST(CountStripes, CancelWhileReadsBlock)
{
    const std::uint64_t stripe = ReadBufferSize;
    const TBytes bytes = RandomBytes(64 * stripe, 10);
    TMemoryFile file(bytes);
    file.GateAt = 6 * stripe;
    TStallObserver observer(file);
    TByteStatistics s;
    s.FileSize = bytes.size();
    const TScanResult result = CountStripes(file, s, 3, stripe, &observer);
    const auto end = std::chrono::steady_clock::now();
    EXPECT_EQ(result.Status, ssCancelled);
    EXPECT_GE(observer.Calls, 4);
    // It waited for the reads to come back, and ended soon after they did.
    EXPECT_GE(end - observer.StoppedAt, std::chrono::milliseconds(20));
    EXPECT_LT(end - observer.OpenedAt,
              std::chrono::seconds(10)); // far beyond a busy machine's delays
    // The readers were at most at stripes 6 to 8 when the gate held them.
    EXPECT_LE(file.Furthest, 9 * stripe);
}

TEST(ReadersFor, SmallFilesOnTheCallingThreadMoreReadersAsFilesGrow)
{
    EXPECT_EQ(ReadersFor(0), 1u);
    EXPECT_EQ(ReadersFor(4096), 1u);
    unsigned last = 1;
    for (std::uint64_t size = 1; size <= (std::uint64_t{1} << 42); size *= 2) {
        const unsigned readers = ReadersFor(size);
        EXPECT_GE(readers, last) << size;
        EXPECT_LE(readers, std::min(MaxReaders, UsableProcessors())) << size;
        const std::uint64_t stripe = StripeLengthFor(size, readers);
        EXPECT_EQ(stripe % ReadSizeFor(size / readers), 0u) << size;
        EXPECT_GT(stripe, 0u);
        last = readers;
    }
    if (UsableProcessors() > 1) {
        EXPECT_GT(ReadersFor(std::uint64_t{1} << 30), 1u);
    }
}

namespace {

std::string TempPath(const std::string& name)
{
    return testing::TempDir() + "tolvane-scan-" + std::to_string(::getpid()) + "-" + name;
}

void WriteFile(const std::string& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// What reading the file to its end gives, as cat would.
TBytes ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ScanFile, ThreadsGiveTheFiguresOfOneThreadOnARealFile)
{
    const std::string path = TempPath("threads.bin");
    const TBytes bytes = Runs(9 * ReadBufferSize + 4321, 12);
    WriteFile(path, bytes);
    const TByteStatistics expected = Analyse(bytes);
    for (const unsigned threads : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        TByteStatistics s;
        TScanOptions options;
        options.Threads = threads;
        ASSERT_EQ(ScanFile(path, s, StandardBitMasks, 64, options).Status, ssAnalysed);
        ExpectSameStatistics(s, expected);
    }
    std::remove(path.c_str());
}

// Pseudo-files: one that says 0 is read to its end, one that promises more
// than it gives is what it gave; both as cat gives them.
TEST(ScanFile, PseudoFilesAreWhatTheyDeliver)
{
    for (const std::string path :
         {"/proc/self/cmdline", "/proc/sys/kernel/hostname", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(path);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            GTEST_SKIP() << path << " is not here";
        const TBytes whole = ReadWhole(path);
        ASSERT_FALSE(whole.empty());
        EXPECT_NE(static_cast<std::uint64_t>(info.st_size), whole.size()) << "not a pseudo-file";
        // However many readers are asked for: a size of 0 says nothing of
        // where the data ends.
        for (const unsigned threads : {0u, 1u, 4u}) {
            SCOPED_TRACE(threads);
            TByteStatistics s;
            TScanOptions options;
            options.Threads = threads;
            ASSERT_EQ(ScanFile(path, s, StandardBitMasks, 64, options).Status, ssAnalysed);
            ExpectSameStatistics(s, Analyse(whole));
        }
    }
}

TEST(ScanFile, FailuresLeaveNoFigures)
{
    TByteStatistics s;
    s.FileSize = 12;
    s.ByteCounts[3] = 5;
    const TScanResult missing = ScanFile(TempPath("missing"), s, StandardBitMasks, 64);
    EXPECT_EQ(missing.Status, ssCannotOpen);
    EXPECT_EQ(missing.Error, ENOENT);
    EXPECT_EQ(s.FileSize, 12u);
    EXPECT_EQ(s.ByteCounts[3], 0u);
    const TScanResult folder = ScanFile("/", s, StandardBitMasks, 64);
    EXPECT_EQ(folder.Status, ssCannotOpen);
    EXPECT_EQ(folder.Error, 0) << "not a regular file";
}
