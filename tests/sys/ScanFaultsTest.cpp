// The scan of real files with the system layer's calls failing at each use
// in turn, coming back short, interrupted, hanging, or with no thread or
// memory to be had; and files whose size cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "stats/FileScan.h"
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
            for (std::uint64_t n = 1; n <= uses; ++n) {
                SCOPED_TRACE(n);
                std::vector<TSysFault> faults{{c.Call, fkFail, n, 0, EIO}};
                if (!c.SizeKnown)
                    faults.push_back(SizeUnknown);
                TSysFaults failing(faults);
                TByteStatistics s;
                const TScanResult result = Scan(file.Path, s);
                ASSERT_EQ(failing.Hits(c.Call), 1u);
                EXPECT_EQ(result.Status, ssCannotRead);
                EXPECT_EQ(result.Error, EIO);
                ExpectCleared(s);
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
    const std::vector<TSysFault> storm{{scOpen, fkInterrupt, 1, 2},
                                       {scSeek, fkInterrupt, 1, 2},
                                       {scRead, fkInterrupt, 1, 2},
                                       {scReadAt, fkInterrupt, 1, 2}};
    const TCase cases[] = {
        {"no fault", {}},
        {"short reads everywhere", {{scRead, fkShort, 1, 1}, {scReadAt, fkShort, 1, 1}}},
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
                // Every call that was made met its faults.
                for (const TSysFault& fault : c.Faults)
                    if (faults.Uses(fault.Call) > 0) {
                        EXPECT_GT(faults.Hits(fault.Call), 0u) << fault.Call;
                    }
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

// Readers keep the memory of earlier scans for later ones, so the case of no
// memory at all runs in a process of its own, where no scan came before.
TEST_F(ScanFaults, NoMemoryForAnyReader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Fresh readers that cannot map their buffers; the small file
            // needs none.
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
// a cancel returns at once, and the file is closed once the read returns.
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
            TSysFaults faults(c.Faults);
            std::atomic<bool> returned{false}, rescued{false};
            std::thread watchdog([&] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!returned.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!returned.load()) {
                    rescued = true;
                    faults.Release();
                }
            });
            TStopWhenHanging observer(faults);
            TByteStatistics s;
            const TScanResult result = Scan(file.Path, s, &observer);
            returned = true;
            watchdog.join();
            EXPECT_FALSE(rescued.load()) << "the scan waited a minute for the hanging read";
            EXPECT_EQ(result.Status, ssCancelled);
            EXPECT_GE(observer.Calls, 2);
            ExpectCleared(s);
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
