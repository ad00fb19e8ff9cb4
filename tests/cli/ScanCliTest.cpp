// tolvane-stats and the window's state around the scan: the --threads option,
// limits on the address space, and a real file system whose reads fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include "app/TolvaneState.h"
#include "cli/AnalysisQueue.h"
#include "sys/testing/SysFaults.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/stats/StatsTestSupport.h"

using namespace cli_test;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs tolvane-stats with its address space limited to limitBytes (0: no
// limit); outputs go to files in the folder.
[[maybe_unused]] TRunResult RunLimited(const TScratchFolder& folder, std::uint64_t limitBytes,
                                       const std::vector<std::string>& args,
                                       int resource = RLIMIT_AS)
{
    return RunStatsToFiles(folder, args, [&] {
        // Only standard input, output and error stay open.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        if (limitBytes > 0) {
            const rlimit limit{limitBytes, limitBytes};
            ::setrlimit(resource, &limit);
        }
    });
}

std::string RunsOfBytes(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (std::size_t at = 0; at < length;) {
        const std::size_t run = std::min<std::size_t>(random() % 70000, length - at);
        const char value = static_cast<char>(random());
        for (std::size_t i = 0; i < run; ++i)
            bytes[at + i] = random() % 3 ? value : static_cast<char>(random());
        at += run;
    }
    return bytes;
}

} // namespace

// Every thread count gives the same figures, byte for byte; nonsense counts
// are usage errors.
TEST(CliThreads, EveryCountGivesTheSameFigures)
{
    TScratchFolder scratch;
    const std::string path = scratch.Write("runs", RunsOfBytes((9 << 20) + 4321, 3));
    const TRunResult chosen = RunStats({"-f", "json", path});
    ASSERT_EQ(chosen.Status, 0) << chosen.Err;
    for (const std::vector<std::string>& option : {std::vector<std::string>{"--threads", "1"},
                                                   {"--threads", "2"},
                                                   {"--threads=5"},
                                                   {"--threads", "64"}}) {
        SCOPED_TRACE(option.back());
        std::vector<std::string> args = option;
        args.insert(args.end(), {"-f", "json", path});
        const TRunResult run = RunStats(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, chosen.Out);
    }
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--threads", "0"},
                                                {"--threads", "65"},
                                                {"--threads=x"},
                                                {"--threads", "-1"},
                                                {"--threads"}}) {
        SCOPED_TRACE(bad.back());
        std::vector<std::string> args = bad;
        if (bad.size() > 1 || bad[0].find('=') != std::string::npos)
            args.push_back(path);
        const TRunResult run = RunStats(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Out, "");
    }
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// The least address space, in KiB, in which the program starts and ends
// well (its --version): below it the C library itself cannot start, which
// depends on the build and the system rather than on the program.
std::uint64_t StartingFloorKiB(const TScratchFolder& scratch)
{
    const auto starts = [&](std::uint64_t kibibytes) {
        const TRunResult run = RunLimited(scratch, kibibytes << 10, {"--version"});
        return run.Signal == 0 && run.Status == 0;
    };
    std::uint64_t low = 64, high = 1 << 20; // 64 KiB fails, 1 GiB starts
    if (starts(low) || !starts(high))
        return 0;
    while (high - low > 16) {
        const std::uint64_t middle = (low + high) / 2;
        (starts(middle) ? high : low) = middle;
    }
    return high;
}

} // namespace
#endif

// With too little address space the program reports it and goes on to exit
// 1; with enough (fewer readers, smaller pages) it gives the full figures. It never
// aborts. The limits run from just above the least in which it starts.
TEST(CliMemory, TooLittleAddressSpaceIsReportedNeverAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be set";
#else
    TScratchFolder scratch;
    const std::string path = scratch.Path("large");
    {
        const std::string piece = RunsOfBytes(1 << 20, 5);
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 300; ++i)
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        ASSERT_TRUE(out.good());
    }
    const std::string good = scratch.Write("small", "AB");
    const TRunResult unlimited = RunLimited(scratch, 0, {"-f", "json", path});
    ASSERT_EQ(unlimited.Status, 0) << unlimited.Err;
    const std::uint64_t floor = StartingFloorKiB(scratch);
    ASSERT_GT(floor, 0u) << "no limit between 64 KiB and 1 GiB lets --version run";
    int reported = 0, analysed = 0;
    for (const std::uint64_t above : {64, 512, 1024, 1536, 2048, 3072, 6144, 14336, 47104, 63488}) {
        const std::uint64_t kibibytes = floor + above;
        SCOPED_TRACE(testing::Message() << kibibytes << " KiB, " << floor << " KiB to start");
        const TRunResult run = RunLimited(scratch, kibibytes << 10, {"-f", "json", path, good});
        ASSERT_EQ(run.Signal, 0) << run.Err;
        const TJson out = ParseJson(run.Out.empty() ? "[]" : run.Out);
        if (run.Status == 0) {
            ++analysed;
            ASSERT_EQ(out.Size(), 2u);
            stats_test::ExpectSameStatistics(StatisticsFromJson(out[0]),
                                             StatisticsFromJson(ParseJson(unlimited.Out)));
            continue;
        }
        // Each file that could not be analysed is named once; the others
        // are still reported in full.
        ++reported;
        EXPECT_EQ(run.Status, 1) << run.Err;
        std::size_t failures = 0;
        for (const std::string& file : {path, good}) {
            const std::string line =
                "tolvane-stats: " + file + ": This file cannot be analysed (out of memory).\n";
            failures += run.Err.find(line) != std::string::npos;
        }
        EXPECT_GT(failures, 0u) << run.Err;
        EXPECT_EQ(out.Size(), 2 - failures) << run.Out;
    }
    EXPECT_GT(reported, 0) << "no limit was low enough to run out of memory";
    EXPECT_GT(analysed, 0);
#endif
}

// The command line is a copy of its own in the program: where that copy
// is what runs out of memory (many paths under a low limit), the program
// says so and ends with status 1, as when a file's analysis runs out.
TEST(CliMemory, ManyPathsUnderALowLimitAreNeverAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be set";
#else
    TScratchFolder scratch;
    std::vector<std::string> args{"-s"};
    for (int k = 0; k < 2000; ++k)
        args.push_back(scratch.Path("missing-" + std::to_string(k)));
    const std::uint64_t floor = StartingFloorKiB(scratch);
    ASSERT_GT(floor, 0u) << "no limit between 64 KiB and 1 GiB lets --version run";
    int outOfMemory = 0, reported = 0;
    for (std::uint64_t above = 128; above <= 2048; above += 64) {
        const std::uint64_t kibibytes = floor + above;
        SCOPED_TRACE(testing::Message() << kibibytes << " KiB, " << floor << " KiB to start");
        const TRunResult run = RunLimited(scratch, kibibytes << 10, args);
        ASSERT_EQ(run.Signal, 0) << run.Err.substr(0, 300);
        EXPECT_EQ(run.Status, 1);
        if (run.Err == "tolvane-stats: out of memory\n") {
            ++outOfMemory;
            continue;
        }
        // Every path is reported missing, or out of memory when it got so far.
        ++reported;
        EXPECT_NE(run.Err.find(args.back() + ": This file cannot be"), std::string::npos)
            << run.Err.substr(run.Err.size() > 300 ? run.Err.size() - 300 : 0);
    }
    EXPECT_GT(outOfMemory, 0) << "no limit was low enough for the command line";
    EXPECT_GT(reported, 0);
#endif
}

// Where no thread can start (a process limit, a container's pids.max), the
// paths that the workers ahead would have taken are analysed by the caller,
// in their order: nothing waits for a worker that never ran.
TEST(CliThreads, WithNoThreadToStartEveryPathIsStillAnalysed)
{
    if (TReaderPool::Shared().Threads() > 0)
        GTEST_SKIP() << "the pool has threads already; run this test in a process of its own "
                        "(as ctest does)";
    TScratchFolder scratch;
    const std::vector<std::string> paths{scratch.Write("aab", "AAB"), scratch.Write("b", "B"),
                                         scratch.Path("missing"),
                                         scratch.Write("large", RunsOfBytes(1 << 20, 3))};
    const TSysFaults faults({{scStartThread, fkFail, 1, 1, EAGAIN}});
    // Bounded, so that a hang is a failure that says so.
    auto analyses = std::async(std::launch::async, [&paths] {
        std::vector<std::pair<TScanStatus, std::uint64_t>> results;
        TAnalysisQueue queue(paths, -1, {}, 2,
                             [](const std::string&, const TAnalysis&, const TByteStatistics&) {
                                 return std::string();
                             });
        TAnalysis analysis;
        TByteStatistics stats;
        std::string text;
        while (queue.Next(analysis, stats, text))
            results.emplace_back(analysis.Outcome.Status, stats.FileSize);
        return results;
    });
    if (analyses.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the paths were not analysed within two minutes: a wait for workers "
                         "that never started";
        std::_Exit(1);
    }
    const std::vector<std::pair<TScanStatus, std::uint64_t>> expected{
        {ssAnalysed, 3}, {ssAnalysed, 1}, {ssCannotOpen, 0}, {ssAnalysed, 1u << 20}};
    EXPECT_EQ(analyses.get(), expected);
    EXPECT_GT(faults.Hits(scStartThread), 0u) << "no thread was asked for";
    EXPECT_EQ(TReaderPool::Shared().Threads(), 0u);
}

#if defined(TOLVANE_FAILING_FS)

namespace {

// The failing file system mounted in a fresh folder for the test's life.
class TFailingFs : public testing::Test {
protected:
    void SetUp() override
    {
        Mount = Scratch.Path("mnt");
        ::mkdir(Mount.c_str(), 0700);
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "/dev/fuse cannot be used here: " << std::strerror(errno);
        const std::string log = Scratch.Path("fs.log");
        Helper = ::fork();
        if (Helper == 0) {
            const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
            ::execl(TOLVANE_FAILING_FS, TOLVANE_FAILING_FS, "-f", Mount.c_str(), nullptr);
            ::_exit(127);
        }
        struct stat folder {};
        ::stat(Scratch.Path("").c_str(), &folder);
        for (int i = 0; i < 6000; ++i) {
            struct stat mounted {};
            if (::stat(Mount.c_str(), &mounted) == 0 && mounted.st_dev != folder.st_dev) {
                Mounted = true;
                return;
            }
            int status = 0;
            if (::waitpid(Helper, &status, WNOHANG) == Helper) {
                Helper = -1;
                GTEST_SKIP() << "the test file system cannot be mounted here: " << ReadText(log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the test file system did not appear in 60 s: " << ReadText(log);
    }
    void TearDown() override
    {
        if (Mounted)
            ::umount2(Mount.c_str(), MNT_DETACH);
        if (Helper > 0) {
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(Helper, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (::waitpid(Helper, &status, WNOHANG) == 0) {
                ::kill(Helper, SIGKILL);
                ::waitpid(Helper, &status, 0);
            }
        }
    }
    std::string File(const char* name) const { return Mount + "/" + name; }

    TScratchFolder Scratch;
    std::string Mount;
    pid_t Helper = -1;
    bool Mounted = false;
};

} // namespace

TEST_F(TFailingFs, CommandLineReportsTheReadErrorWithEveryThreadCount)
{
    for (const char* threads : {"1", "4"}) {
        for (const char* name : {"fails-at-0.bin", "fails-part-way.bin"}) {
            SCOPED_TRACE(std::string(name) + " " + threads);
            const TRunResult run = RunStats({"--threads", threads, "-f", "json", File(name)});
            EXPECT_EQ(run.Status, 1);
            EXPECT_EQ(run.Err, "tolvane-stats: " + File(name) +
                                   ": This file cannot be read (Input/output error).\n");
        }
        const TRunResult good = RunStats({"--threads", threads, "-f", "json", File("good.bin")});
        ASSERT_EQ(good.Status, 0) << good.Err;
        std::string bytes((3 << 20) + 5, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        const std::string copy = Scratch.Write("good-copy", bytes);
        stats_test::ExpectSameStatistics(StatisticsFromJson(ParseJson(good.Out)),
                                         WindowStatistics(copy));
    }
}

// A file whose reads wait for data (as /proc/kmsg does) fails at once
// with what the system said, in tolvane-stats and in the window: neither
// waits for data that may never come.
TEST_F(TFailingFs, AFileWhoseReadWaitsFailsAtOnce)
{
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const auto start = std::chrono::steady_clock::now();
        const TRunResult run = RunStats({"--threads", threads, "-f", "json", File("waits.bin")});
        EXPECT_EQ(run.Status, 1) << "after "
                                 << std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count()
                                 << " s";
        EXPECT_EQ(run.Err, "tolvane-stats: " + File("waits.bin") +
                               ": This file cannot be read (Resource temporarily unavailable).\n");
    }
    TTolvaneState state;
    state.InitLayout(255, 450, 188);
    EXPECT_EQ(state.AnalyseFile(File("waits.bin")), ssCannotRead);
    EXPECT_FALSE(state.FileLoaded);
}

TEST_F(TFailingFs, WindowStateIsClearedAfterAReadError)
{
    TTolvaneState state;
    state.InitLayout(255, 450, 188);
    ASSERT_EQ(state.AnalyseFile(File("good.bin")), ssAnalysed);
    EXPECT_EQ(state.FileSize, (3u << 20) + 5);
    for (const char* name : {"fails-at-0.bin", "fails-part-way.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(state.AnalyseFile(File("good.bin")), ssAnalysed);
        EXPECT_EQ(state.AnalyseFile(File(name)), ssCannotRead);
        EXPECT_FALSE(state.FileLoaded);
        EXPECT_EQ(state.FullPath, "");
        for (const std::uint64_t count : state.ByteCounts)
            ASSERT_EQ(count, 0u);
    }
}

#endif

// With the handles the process may open limited to one more than standard
// input, output and error (ulimit -n 4), every one of many small files is
// still analysed: no more are open at once than may be.
TEST(CliHandles, ManyFilesUnderALowLimitOfOpenFilesAreAllAnalysed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime opens files of its own (the process's memory map), "
                    "which a limit of a handle or two leaves no room for";
#else
    TScratchFolder scratch;
    std::vector<std::string> args{"-s", "-f", "csv", "--total"};
    const int files = 400;
    for (int k = 0; k < files; ++k)
        args.push_back(scratch.Write(std::string("f").append(std::to_string(k)),
                                     std::string(100 + k, 'a' + k % 26)));
    for (const std::uint64_t limit : {4, 5, 8}) {
        SCOPED_TRACE(limit);
        const TRunResult run = RunLimited(scratch, limit, args, RLIMIT_NOFILE);
        ASSERT_EQ(run.Signal, 0);
        EXPECT_EQ(run.Status, 0) << run.Err.substr(0, 500);
        EXPECT_EQ(run.Err, "");
        // A header, one row per file and the total.
        EXPECT_EQ(Lines(run.Out).size(), static_cast<std::size_t>(files + 2));
    }
    // Large files among them, which the workers ahead leave open for the
    // program's own thread (holding a descriptor until it comes to them),
    // and a missing one, reported in its place.
    std::vector<std::string> mixed(args.begin(), args.begin() + 4 + files / 2);
    for (const char* name : {"large1", "large2"})
        mixed.push_back(scratch.Write(name, RunsOfBytes((16 << 20) + 1, 7)));
    mixed.push_back(scratch.Path("missing"));
    mixed.insert(mixed.end(), args.begin() + 4 + files / 2, args.end());
    const TRunResult unlimited = RunLimited(scratch, 0, mixed);
    ASSERT_EQ(unlimited.Status, 1) << unlimited.Err.substr(0, 500);
    ASSERT_EQ(Lines(unlimited.Out).size(), static_cast<std::size_t>(files + 4));
    for (const std::uint64_t limit : {4, 5, 8}) {
        SCOPED_TRACE(limit);
        const TRunResult run = RunLimited(scratch, limit, mixed, RLIMIT_NOFILE);
        ASSERT_EQ(run.Signal, 0);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "tolvane-stats: " + scratch.Path("missing") +
                               ": This file cannot be opened (No such file or directory).\n");
        EXPECT_EQ(run.Out, unlimited.Out);
    }
#endif
}
