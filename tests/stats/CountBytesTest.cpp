// CountBytes on sources that misbehave the ways files do: short reads, failed
// reads, files that grow or shrink while read; and on a real file.
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <fstream>

#include "stats/ByteCounter.h"
#include "stats/FileScan.h"
#include "sys/Memory.h"
#include "tests/stats/StatsTestSupport.h"

using namespace stats_test;

namespace {

// Random bytes with runs of one value in them, crossing block boundaries.
TBytes MixedBytes(std::size_t length, std::uint64_t seed)
{
    TBytes bytes = RandomBytes(length, seed);
    std::mt19937_64 random(seed + 1);
    for (std::size_t at = 0; at < length;) {
        const std::size_t run = std::min<std::size_t>(random() % 40000, length - at);
        std::fill_n(bytes.begin() + at, run, static_cast<std::uint8_t>(random() % 3 * 0x7F));
        at += run + random() % 30000;
    }
    return bytes;
}

TBytes Prefix(const TBytes& bytes, std::size_t length)
{
    return TBytes(bytes.begin(), bytes.begin() + length);
}

TByteStatistics CountAndDerive(TByteSource& source, std::uint64_t fileSize)
{
    TByteStatistics s;
    s.FileSize = fileSize;
    EXPECT_EQ(CountBytes(source, s).Status, ssAnalysed);
    DeriveStatistics(s, StandardBitMasks, 64);
    return s;
}

} // namespace

TEST(CountBytes, ShortReadsOfOddSizesCountAsOneByteAtATime)
{
    const TBytes bytes = MixedBytes(3 * ReadBufferSize + 333, 11);
    const TByteStatistics expected = ReferenceStatistics(bytes, bytes.size());
    const std::vector<std::size_t> pieceSets[] = {
        {1}, {3, 7, 13}, {4097, 65537, 5}, {ReadBufferSize - 1}, {8191, 1, 9},
    };
    for (const auto& pieces : pieceSets) {
        SCOPED_TRACE(pieces.front());
        TMemorySource source(bytes, pieces);
        ExpectSameStatistics(CountAndDerive(source, bytes.size()), expected);
        EXPECT_EQ(source.Delivered, bytes.size());
        EXPECT_EQ(source.ZeroRequests, 0u);
    }
}

TEST(CountBytes, LengthsAroundTheBufferMatchTheReference)
{
    const std::size_t b = ReadBufferSize;
    for (const std::size_t length : {b - 1, b, b + 1, 2 * b - 8, 2 * b + 7}) {
        SCOPED_TRACE(length);
        for (const TBytes& bytes : {RandomBytes(length, length), MixedBytes(length, length)}) {
            TMemorySource source(bytes);
            EXPECT_EQ(CountAndDerive(source, length).ByteCounts,
                      ReferenceStatistics(bytes, length).ByteCounts);
        }
    }
}

// A failed read is a failure with its errno, whenever it comes, never a
// shorter file; nothing is read after it.
TEST(CountBytes, FailedReadIsAFailureNeverAShorterFile)
{
    const TBytes bytes = MixedBytes(4 * ReadBufferSize + 100, 5);
    struct TCase {
        std::vector<std::size_t> pieces;
        std::size_t failAt;
        int error;
    };
    const TCase cases[] = {
        {{}, 0, EIO},                      // the first read fails
        {{}, 2, EACCES},                   // after two whole blocks
        {{1000, 777}, 5, EIO},             // in the middle of the first block
        {{ReadBufferSize - 3}, 3, EAGAIN}, // blocks that straddle the buffer
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.failAt);
        TMemorySource source(bytes, c.pieces, c.failAt);
        source.Error = c.error;
        TByteStatistics s;
        s.FileSize = bytes.size();
        const TScanResult result = CountBytes(source, s);
        EXPECT_EQ(result.Status, ssCannotRead);
        EXPECT_EQ(result.Error, c.error);
        EXPECT_EQ(source.Reads, c.failAt + 1);
        EXPECT_EQ(source.ReadsAfterFailure, 0u);
    }
}

// Another process appends while the file is read: only the length taken at
// the start counts, and no read asks beyond it.
TEST(CountBytes, GrowingFileIsCutAtFileSize)
{
    const std::size_t fileSize = 2 * ReadBufferSize + 12345;
    const TBytes bytes = MixedBytes(fileSize + 5000, 9);
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{}, std::vector<std::size_t>{70001}}) {
        TMemorySource source(bytes, pieces);
        source.Limit = fileSize;
        const TByteStatistics s = CountAndDerive(source, fileSize);
        EXPECT_EQ(source.Delivered, fileSize);
        EXPECT_EQ(source.RequestsPastLimit, 0u);
        ExpectSameStatistics(s, ReferenceStatistics(Prefix(bytes, fileSize), fileSize));
    }
}

// A source that ends before FileSize (a file cut short meanwhile, or a
// pseudo-file that promises more than it has) is described as what it
// delivered: FileSize is the bytes counted, so no missing byte counts as
// clear bits.
TEST(CountBytes, SourceThatEndsEarlyIsWhatItDelivered)
{
    for (const std::size_t length : {std::size_t{0}, std::size_t{5}, ReadBufferSize + 999}) {
        SCOPED_TRACE(length);
        const TBytes bytes = MixedBytes(length, 13);
        TMemorySource source(bytes, {50000});
        const TByteStatistics s = CountAndDerive(source, length + 3 * ReadBufferSize);
        ExpectSameStatistics(s, ReferenceStatistics(bytes, bytes.size()));
        EXPECT_EQ(s.BitsClear + s.BitsSet, 8 * bytes.size());
    }
}

// A size that is not known (UnknownFileSize) reads to the end, however far.
TEST(CountBytes, UnknownSizeReadsToTheEnd)
{
    const TBytes bytes = MixedBytes(2 * ReadBufferSize + 17, 21);
    TMemorySource source(bytes, {4096, 100});
    ExpectSameStatistics(CountAndDerive(source, UnknownFileSize),
                         ReferenceStatistics(bytes, bytes.size()));
}

// Every block is read into the start of a page-aligned buffer.
TEST(CountBytes, ReadsIntoAPageAlignedBuffer)
{
    const TBytes bytes = RandomBytes(3 * ReadBufferSize + 5, 3);
    TMemorySource source(bytes);
    CountAndDerive(source, bytes.size());
    const std::size_t readSize = ReadSizeFor(bytes.size());
    ASSERT_EQ(source.Buffers.size(), (bytes.size() + readSize - 1) / readSize);
    for (void* buffer : source.Buffers)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % PageSize(), 0u);
    // A small file's buffer (on the stack) starts on a page as well, and its
    // figures are those of counting one byte at a time.
    for (const std::size_t length : {std::size_t{1}, std::size_t{4096}, SmallBufferSize - 1}) {
        const TBytes small = RandomBytes(length, 4);
        TMemorySource smallSource(small);
        ExpectSameStatistics(CountAndDerive(smallSource, small.size()),
                             ReferenceStatistics(small, small.size()));
        ASSERT_EQ(smallSource.Buffers.size(), 1u) << length;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(smallSource.Buffers[0]) % 4096, 0u) << length;
    }
}

namespace {

// Records what it is told and asks to stop at its stopAt-th call.
class TRecordingObserver : public TScanObserver {
public:
    explicit TRecordingObserver(std::size_t stopAt = SIZE_MAX) : StopAt_(stopAt) {}
    bool Progress(std::uint64_t done, std::uint64_t total) override
    {
        Done.push_back(done);
        Totals.push_back(total);
        return Done.size() < StopAt_;
    }
    std::vector<std::uint64_t> Done, Totals;

private:
    std::size_t StopAt_;
};

// Bytes from memory, each read taking the given time.
class TSlowSource : public TMemorySource {
public:
    TSlowSource(TBytes data, std::chrono::microseconds delay)
        : TMemorySource(std::move(data), {4096}), Delay_(delay)
    {
    }
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        // Until the scan's own clock has moved on by the delay: a sleep may
        // end early where timers are coarse (under Wine, say).
        const auto until = std::chrono::steady_clock::now() + Delay_;
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(Delay_ / 4);
        return TMemorySource::Read(buffer, count);
    }

private:
    std::chrono::microseconds Delay_;
};

} // namespace

// The observer hears of the start and then of growing progress against the
// total; asking to stop ends the reading at once.
TEST(CountBytes, ObserverSeesProgressAndCanStop)
{
    const TBytes bytes = RandomBytes(64 * 4096, 8);
    {
        TSlowSource source(bytes, std::chrono::microseconds(300));
        TRecordingObserver observer;
        TByteStatistics s;
        s.FileSize = bytes.size();
        ASSERT_EQ(CountBytes(source, s, &observer).Status, ssAnalysed);
        ASSERT_GE(observer.Done.size(), 2u);
        EXPECT_EQ(observer.Done.front(), 0u);
        EXPECT_TRUE(std::is_sorted(observer.Done.begin(), observer.Done.end()));
        EXPECT_LE(observer.Done.back(), bytes.size());
        EXPECT_EQ(observer.Totals.back(), bytes.size());
        EXPECT_EQ(s.ByteCounts, ReferenceStatistics(bytes, bytes.size()).ByteCounts);
    }
    for (const std::size_t stopAt : {1u, 3u}) {
        TSlowSource source(bytes, std::chrono::microseconds(300));
        TRecordingObserver observer(stopAt);
        TByteStatistics s;
        s.FileSize = bytes.size();
        EXPECT_EQ(CountBytes(source, s, &observer).Status, ssCancelled);
        EXPECT_EQ(observer.Done.size(), stopAt);
        EXPECT_LT(source.Delivered, bytes.size());
    }
}

namespace {

// zeros bytes of value 0 followed by one byte 0xFF, made as they are asked for.
class TZerosThenFF : public TByteSource {
public:
    explicit TZerosThenFF(std::uint64_t zeros) : Zeros_(zeros) {}
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        const std::uint64_t left = Zeros_ + 1 - Position_;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < n;) {
            if (Position_ + i == Zeros_) {
                bytes[i++] = 0xFF;
            } else {
                const std::size_t zeroRun = static_cast<std::size_t>(
                    std::min<std::uint64_t>(n - i, Zeros_ - Position_ - i));
                std::memset(bytes + i, 0, zeroRun);
                i += zeroRun;
            }
        }
        Position_ += n;
        return static_cast<std::int64_t>(n);
    }

private:
    std::uint64_t Zeros_;
    std::uint64_t Position_ = 0;
};

} // namespace

TEST(CountBytes, HundredMillionZerosAndOneFF)
{
    const std::uint64_t zeros = 100'000'000;
    TZerosThenFF source(zeros);
    const TByteStatistics s = CountAndDerive(source, zeros + 1);
    EXPECT_EQ(s.ByteCounts[0], zeros);
    EXPECT_EQ(s.ByteCounts[0xFF], 1u);
    EXPECT_EQ(s.BarLengths[0], 64);
    EXPECT_EQ(s.BarLengths[0xFF], 1);
    EXPECT_EQ(s.BitsSet, 8u);
    EXPECT_EQ(s.BitsClear, 8 * zeros);
}

// The road of a real file through ScanFile: open, length from the seek to the
// end, back to the start, count, close, derive.
TEST(CountBytes, RealFileThroughFileRoutines)
{
    const std::string path =
        testing::TempDir() + "tolvane-stats-" + std::to_string(::getpid()) + ".bin";
    const TBytes bytes = MixedBytes(3 * ReadBufferSize + 1001, 17);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    TByteStatistics s;
    s.ByteCounts[7] = 99; // a previous file's figures are cleared first
    ASSERT_EQ(ScanFile(path, s, StandardBitMasks, 64).Status, ssAnalysed);
    std::remove(path.c_str());

    // A file that cannot be opened leaves the length of the last one.
    TByteStatistics failed;
    failed.FileSize = 12;
    EXPECT_EQ(ScanFile(path, failed, StandardBitMasks, 64).Status, ssCannotOpen);
    EXPECT_EQ(failed.FileSize, 12u);
    ExpectSameStatistics(s, ReferenceStatistics(bytes, bytes.size()));
}
