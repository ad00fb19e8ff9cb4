// The scan of real files with the system layer's calls failing at each use
// in turn, coming back short, interrupted, hanging, or with no thread or
// memory to be had; and files whose size cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "stats/FileScan.h"
#include "stats/ScanMemory.h"
#include "sys/Pool.h"
#include "sys/testing/SysFaults.h"
#include "tests/stats/StatsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace stats_test;

constexpr std::uint64_t Previous = 12345;

class ScanFaults : public testing::Test {
protected:
    void SetUp() override
    {
        Dir = fs::temp_directory_path() / ("tolvane-scan-faults-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        // Several readers and stripes; one small read on the stack.
        Files.push_back(Write("stripes.bin", RandomBytes((3 << 20) + 77, 1)));
        Files.push_back(Write("small.bin", RandomBytes(10000, 2)));
    }
    void TearDown() override { fs::remove_all(Dir); }

    struct TFile {
        std::string Path;
        TBytes Bytes;
    };
    TFile Write(const char* name, TBytes bytes)
    {
        const std::string path = (Dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return {path, std::move(bytes)};
    }

    static TScanResult Scan(const std::string& path, TByteStatistics& s,
                            TScanObserver* observer = nullptr, TReaderPool* pool = nullptr)
    {
        s = TByteStatistics{};
        s.FileSize = Previous;
        TScanOptions options;
        options.Observer = observer;
        options.Pool = pool;
        return ScanFile(path, s, StandardBitMasks, 64, options);
    }
    static void ExpectCleared(const TByteStatistics& s)
    {
        EXPECT_EQ(s.FileSize, Previous);
        for (const std::uint64_t count : s.ByteCounts)
            ASSERT_EQ(count, 0u);
    }

    fs::path Dir;
    std::vector<TFile> Files;
};

// Tells nothing, asks to go on: the scan reads off the calling thread.
struct TQuietObserver : TScanObserver {
    bool Progress(std::uint64_t, std::uint64_t) override { return true; }
};

// The size unknown: the seek to the end fails, as on many pseudo-files.
const TSysFault SizeUnknown{scSeek, fkFail, 1, 0, EINVAL};

} // namespace

TEST_F(ScanFaults, EveryReadFailingInTurnIsAFailureWithItsErrorAndNoFigures)
{
    struct TCase {
        const char* Name;
        TSysCall Call;
        bool SizeKnown;
    };
    const TCase cases[] = {
        {"reads at offsets", scReadAt, true},
        {"reads to the end of a file of unknown size", scReadAt, false},
    };
    for (const TCase& c : cases) {
        for (const TFile& file : Files) {
            SCOPED_TRACE(std::string(c.Name) + ", " + file.Path);
            std::uint64_t uses = 0;
            {
                std::vector<TSysFault> none;
                if (!c.SizeKnown)
                    none.push_back(SizeUnknown);
                TSysFaults counting(none);
                TByteStatistics s;
                ASSERT_EQ(Scan(file.Path, s).Status, ssAnalysed);
                uses = counting.Uses(c.Call);
            }
            ASSERT_GT(uses, 0u);
            // A read that fails without saying why (errno 0) is a failure
            // all the same, told as an input/output error.
            for (const int error : {EIO, EACCES, 0}) {
                for (std::uint64_t n = 1; n <= uses; ++n) {
                    SCOPED_TRACE(testing::Message() << "use " << n << ", errno " << error);
                    std::vector<TSysFault> faults{{c.Call, fkFail, n, 0, error}};
                    if (!c.SizeKnown)
                        faults.push_back(SizeUnknown);
                    TSysFaults failing(faults);
                    TByteStatistics s;
                    const TScanResult result = Scan(file.Path, s);
                    ASSERT_EQ(failing.Hits(c.Call), 1u);
                    EXPECT_EQ(result.Status, ssCannotRead);
                    EXPECT_EQ(result.Error, error != 0 ? error : EIO);
                    ExpectCleared(s);
                }
            }
        }
    }
}

TEST_F(ScanFaults, ShortReadsInterruptionsAndUnknownSizesGiveTheSameFigures)
{
    struct TCase {
        const char* Name;
        std::vector<TSysFault> Faults;
    };
    // The scan reads at offsets only (ReadAt), also to the end of a file of
    // unknown size.
    const std::vector<TSysFault> storm{
        {scOpen, fkInterrupt, 1, 2}, {scSeek, fkInterrupt, 1, 2}, {scReadAt, fkInterrupt, 1, 2}};
    const TCase cases[] = {
        {"no fault", {}},
        {"short reads everywhere", {{scReadAt, fkShort, 1, 1}}},
        {"every other call interrupted", storm},
        {"size unknown", {SizeUnknown}},
        {"size unknown, short reads", {SizeUnknown, {scReadAt, fkShort, 1, 1}}},
        {"size unknown, interrupted reads", {SizeUnknown, {scReadAt, fkInterrupt, 1, 2}}},
    };
    for (const TCase& c : cases) {
        for (const bool observed : {false, true}) {
            for (const TFile& file : Files) {
                SCOPED_TRACE(std::string(c.Name) + (observed ? ", observed, " : ", ") + file.Path);
                TSysFaults faults(c.Faults);
                TQuietObserver observer;
                TByteStatistics s;
                const TScanResult result = Scan(file.Path, s, observed ? &observer : nullptr);
                ASSERT_EQ(result.Status, ssAnalysed) << result.Error;
                ExpectSameStatistics(s, Analyse(file.Bytes));
                // Every fault was met.
                for (const TSysFault& fault : c.Faults)
                    EXPECT_GT(faults.Hits(fault.Call), 0u) << fault.Call;
            }
        }
    }
}

TEST_F(ScanFaults, AFailedOpenSaysWhy)
{
    for (const int error : {EACCES, EMFILE, ENOENT}) {
        TSysFaults faults({{scOpen, fkFail, 1, 0, error}});
        TByteStatistics s;
        const TScanResult result = Scan(Files[0].Path, s);
        EXPECT_EQ(result.Status, ssCannotOpen);
        EXPECT_EQ(result.Error, error);
        ExpectCleared(s);
    }
}

// With no thread to be had, the calling thread reads everything itself,
// also with an observer; with no memory for the readers, the scan says so.
TEST_F(ScanFaults, NoThreadStarts)
{
    for (const bool observed : {false, true}) {
        for (const TFile& file : Files) {
            SCOPED_TRACE(file.Path + (observed ? ", observed" : ""));
            TReaderPool pool(4);
            TSysFaults faults({{scStartThread, fkFail, 1, 1, EAGAIN}});
            TQuietObserver observer;
            TByteStatistics s;
            ASSERT_EQ(Scan(file.Path, s, observed ? &observer : nullptr, &pool).Status, ssAnalysed);
            ExpectSameStatistics(s, Analyse(file.Bytes));
            EXPECT_EQ(pool.Threads(), 0u);
        }
    }
}

// The readers' memory is kept for later scans, so the cases of too little
// memory run in a process of their own, where no scan came before: memory
// for one reader fewer than asked reads with the readers that have some;
// none at all is out of memory, while a small file, which needs none, is
// still read.
TEST_F(ScanFaults, TooLittleMemoryForTheReaders)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool right = true;
            const auto check = [&right](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "wrong: %s\n", what);
                    right = false;
                }
            };
            {
                TReaderPool pool(4);
                TQuietObserver observer;
                TByteStatistics s;
                {
                    // The second reader's memory cannot be had.
                    TSysFaults faults({{scMapPages, fkFail, 2, 0, ENOMEM}});
                    check(Scan(Files[0].Path, s, nullptr, &pool).Status == ssAnalysed,
                          "one reader without memory failed the scan");
                    check(s.ByteCounts == Analyse(Files[0].Bytes).ByteCounts,
                          "the figures of a scan with fewer readers");
                    check(faults.Hits(scMapPages) == 1, "the second reader's memory was asked for");
                }
            }
            {
                TReaderPool pool(4);
                TSysFaults faults({{scMapPages, fkFail, 1, 1, ENOMEM}});
                TQuietObserver observer;
                TByteStatistics s;
                // No fresh memory at all: the one reader's memory that the
                // scan before gave back serves this one.
                check(Scan(Files[0].Path, s, &observer, &pool).Status == ssAnalysed,
                      "the memory kept from the scan before was not used");
                check(s.ByteCounts == Analyse(Files[0].Bytes).ByteCounts, "its figures");
            }
            fs::remove_all(Dir);
            std::exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// With no memory for any reader the scan says so and leaves no figures; a
// small file, read on the stack, is still read.
TEST_F(ScanFaults, NoMemoryForAnyReader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool right = false;
            {
                TReaderPool pool(4);
                TSysFaults faults({{scMapPages, fkFail, 1, 1, ENOMEM}});
                TQuietObserver observer;
                TByteStatistics s;
                right = Scan(Files[0].Path, s, &observer, &pool).Status == ssOutOfMemory &&
                        s.FileSize == Previous &&
                        Scan(Files[1].Path, s, &observer, &pool).Status == ssAnalysed &&
                        s.ByteCounts == Analyse(Files[1].Bytes).ByteCounts;
            }
            fs::remove_all(Dir);
            std::exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

#if defined(__linux__)
// The processors' quota (files of the kernel's) is looked up through the
// table of calls, and only for a file long enough for several readers: a
// small file's scan opens that file alone. The lookup happens once in a
// process, so this runs in one of its own.
TEST_F(ScanFaults, TheQuotaIsLookedUpOnlyWhereSeveralReadersCouldRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TSysFaults counting({});
            TByteStatistics s;
            const bool small = Scan(Files[1].Path, s).Status == ssAnalysed;
            const std::uint64_t smallOpens = counting.Uses(scOpen);
            const bool large = Scan(Files[0].Path, s).Status == ssAnalysed;
            const std::uint64_t largeOpens = counting.Uses(scOpen) - smallOpens;
            std::fprintf(stderr, "opens: %llu for the small file, %llu for the large one\n",
                         static_cast<unsigned long long>(smallOpens),
                         static_cast<unsigned long long>(largeOpens));
            fs::remove_all(Dir);
            std::exit(small && large && smallOpens == 1 && largeOpens > 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

// Readers' memory given back is taken again, with what the last readers
// left in it, before any is mapped afresh; fresh memory comes zeroed.
TEST(ReaderMemory, WhatIsGivenBackIsTakenAgainBeforeAnyIsMapped)
{
    std::vector<std::uint8_t*> first;
    {
        TReaderMemory memory(3);
        ASSERT_EQ(memory.Readers(), 3u);
        for (unsigned k = 0; k < 3; ++k) {
            first.push_back(memory.Buffer(k));
            EXPECT_EQ(memory.PairTable(k),
                      reinterpret_cast<std::uint32_t*>(memory.Buffer(k) + ReadBufferSize));
            if (memory.Zeroed(k)) {
                EXPECT_EQ(memory.PairTable(k)[65535], 0u);
            }
            memory.PairTable(k)[65535] = 7; // left for the next readers
        }
    }
    TSysFaults counting({});
    TReaderMemory again(3);
    ASSERT_EQ(again.Readers(), 3u);
    EXPECT_EQ(counting.Uses(scMapPages), 0u) << "memory was mapped while some was given back";
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_NE(std::find(first.begin(), first.end(), again.Buffer(k)), first.end());
        EXPECT_FALSE(again.Zeroed(k));
        EXPECT_EQ(again.PairTable(k)[65535], 7u);
    }
    // More than is kept maps the rest, and all of it is the readers' own.
    TReaderMemory more(2);
    EXPECT_EQ(more.Readers(), 2u);
    for (unsigned k = 0; k < 2; ++k)
        EXPECT_EQ(std::find(first.begin(), first.end(), more.Buffer(k)), first.end());
}

namespace {

// Asks to stop once a read hangs.
class TStopWhenHanging : public TScanObserver {
public:
    explicit TStopWhenHanging(const TSysFaults& faults) : Faults_(faults) {}
    bool Progress(std::uint64_t, std::uint64_t) override
    {
        ++Calls;
        return Faults_.Hanging() == 0;
    }
    int Calls = 0;

private:
    const TSysFaults& Faults_;
};

std::size_t OpenHandles()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

// A read that never comes back (a dead mount): the observer is still told,
// a cancel returns at once, the reader left in the read is not waited for
// when the pool shuts down (as the process's pool does not hold up its
// exit), and the file is closed once the read returns.
TEST_F(ScanFaults, ACancelReturnsAtOnceWhileAReadHangs)
{
    struct TCase {
        const char* Name;
        std::vector<TSysFault> Faults;
    };
    const TCase cases[] = {
        {"a read at an offset hangs", {{scReadAt, fkHang, 1, 1}}},
        {"a read of a file of unknown size hangs", {SizeUnknown, {scReadAt, fkHang, 1, 1}}},
    };
    for (const TCase& c : cases) {
        for (const TFile& file : Files) {
            SCOPED_TRACE(std::string(c.Name) + ", " + file.Path);
            const std::size_t handlesBefore = OpenHandles();
            TReaderPool pool(2);
            TSysFaults faults(c.Faults);
            // Lets the hanging read go when what it waits for does not come
            // within a minute.
            std::atomic<bool> done{false}, rescued{false};
            const auto watch = [&](const auto& what) {
                done = false;
                std::thread watchdog([&] {
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::minutes(1);
                    while (!done.load() && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (!done.load()) {
                        rescued = true;
                        faults.Release();
                    }
                });
                what();
                done = true;
                watchdog.join();
            };
            TStopWhenHanging observer(faults);
            TByteStatistics s;
            TScanResult result;
            watch([&] { result = Scan(file.Path, s, &observer, &pool); });
            EXPECT_FALSE(rescued.load()) << "the scan waited a minute for the hanging read";
            EXPECT_EQ(result.Status, ssCancelled);
            EXPECT_GE(observer.Calls, 2);
            ExpectCleared(s);
            bool left = false;
            watch([&] { left = !pool.Shutdown(); });
            EXPECT_FALSE(rescued.load()) << "the shutdown waited a minute for the hanging read";
            EXPECT_TRUE(left) << "no reader was left in the read";
            // The reader still holds the file; it lets go when the read returns.
            faults.Release();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (OpenHandles() > handlesBefore) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                    << "the file stayed open a minute after the read came back";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
}

// Pseudo-files that cannot seek to their end are read to it.
TEST(ScanPseudoFiles, ASizeThatCannotBeHadIsReadToTheEnd)
{
    for (const char* path : {"/proc/self/status", "/proc/cpuinfo", "/proc/version"}) {
        if (!fs::exists(path))
            continue;
        for (const bool observed : {false, true}) {
            SCOPED_TRACE(std::string(path) + (observed ? ", observed" : ""));
            TQuietObserver observer;
            TByteStatistics s;
            TScanOptions options;
            options.Observer = observed ? &observer : nullptr;
            const TScanResult result = ScanFile(path, s, StandardBitMasks, 64, options);
            ASSERT_EQ(result.Status, ssAnalysed) << result.Error;
            EXPECT_GT(s.FileSize, 0u);
            std::uint64_t sum = 0;
            for (const std::uint64_t count : s.ByteCounts)
                sum += count;
            EXPECT_EQ(sum, s.FileSize);
            EXPECT_GT(s.ByteCounts[':'] + s.ByteCounts[' '], 0u);
        }
    }
}
