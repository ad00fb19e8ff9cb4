// tolvane-bench-scan FILE...: the scan of each file (open, length, count,
// derive, close) against baselines measured in the same run, in alternating
// rounds; prints medians, ratios and the peak memory, which must not grow
// with the file.
//   scan/read    the single-threaded scan against a plain read of the same
//                file by one thread into a page-aligned buffer of the same
//                size that touches no byte (speed ratio: at most 1);
//   scanN/readN  the scan as ScanFile chooses it (N readers) against N
//                threads reading the same stripes plainly;
//   scan/cat     the time of `cat FILE > /dev/null` against the time of the
//                chosen scan (what users compare with).
// A scan measured faster than its plain read means a broken baseline: the
// program says so and exits 1. TOLVANE_BENCH_ROUNDS sets the rounds (7).
#include <fcntl.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stats/ByteCounter.h"
#include "stats/ByteStatistics.h"
#include "stats/FileScan.h"
#include "sys/Memory.h"
#include "sys/OpenFile.h"
#include "sys/Pool.h"
#include "sys/Processors.h"
#include "sys/testing/PeakMemory.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

// Medians within this share of each other count as equal: noise, not a
// scan faster than its read. A scan of zeros runs at nearly the speed of its
// read, and medians on a shared machine move by several per cent; a broken
// baseline (a misaligned buffer, another size) is off by far more.
constexpr double Tolerance = 0.10;

double Seconds(const std::function<bool()>& run)
{
    const auto start = TClock::now();
    if (!run())
        return -1;
    return std::chrono::duration<double>(TClock::now() - start).count();
}

bool Scan(const std::string& path, unsigned threads, TByteStatistics& stats)
{
    TScanOptions options;
    options.Threads = threads;
    return ScanFile(path, stats, StandardBitMasks, 64, options).Status == ssAnalysed;
}

// The same opening and reads as the single-threaded scan, nothing counted.
bool PlainRead(const std::string& path, TPageBuffer& buffer)
{
    TOpenFile file(path);
    if (!file.Valid())
        return false;
    FileAdviseSequential(file.Handle());
    std::int64_t got;
    while ((got = FileRead(file.Handle(), buffer.Data(), buffer.Size())) > 0) {
    }
    return got == 0;
}

// readers threads reading the stripes the scan would, each into its own
// page-aligned buffer, nothing counted. They are the scan's own threads, the
// process's pool, so that neither measurement starts threads the other
// finds started: starting them costs more than reading a stripe, under Wine
// several times more.
bool PlainStripes(const std::string& path, unsigned readers,
                  std::vector<std::unique_ptr<TPageBuffer>>& buffers)
{
    const THandle handle = FileOpen(path, fmOpenRead);
    if (handle < 0)
        return false;
    const auto size = static_cast<std::uint64_t>(FileSeek(handle, 0, soFromEnd));
    FileAdviseSequential(handle);
    const std::uint64_t stripe = StripeLengthFor(size, readers);
    std::atomic<std::uint64_t> next{0};
    std::atomic<unsigned> nextBuffer{0};
    std::atomic<bool> failed{false};
    TReaderPool& pool = TReaderPool::Shared();
    const TReaderPool::TBatchRef batch = pool.Post(
        [&] {
            TPageBuffer* const buffer = buffers[nextBuffer++].get();
            for (;;) {
                const std::uint64_t start = next.fetch_add(1) * stripe;
                if (start >= size)
                    return;
                const std::uint64_t end = std::min(size, start + stripe);
                for (std::uint64_t at = start; at < end;) {
                    const std::size_t want =
                        static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer->Size()));
                    const std::int64_t got = FileReadAt(handle, buffer->Data(), want, at);
                    if (got <= 0) {
                        failed = true;
                        return;
                    }
                    at += static_cast<std::uint64_t>(got);
                }
            }
        },
        readers);
    // Where no thread could start, nothing would run the copies.
    const bool ran = pool.Threads() > 0;
    if (ran)
        pool.Wait(batch, std::chrono::milliseconds(-1));
    else
        pool.Withdraw(batch);
    FileClose(handle);
    return ran && !failed;
}

#ifdef _WIN32
// Windows has no cat to compare with; the plain reads are the baselines there.
constexpr bool HaveCat = false;
bool Cat(const std::string&)
{
    return false;
}
#else
constexpr bool HaveCat = true;
bool Cat(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char cat[] = "cat";
    std::vector<char*> argv{cat, const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// --sizes FILE...: the chosen scan of files of growing sizes, each timed in
// alternating rounds; a file that takes longer than the next larger one
// shows a range of sizes slower than its neighbours.
int SizeRow(int count, char** paths, int rounds)
{
    std::vector<std::vector<double>> times(static_cast<std::size_t>(count));
    std::vector<std::uint64_t> sizes(static_cast<std::size_t>(count));
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < count; ++k) {
            const int which = round % 2 ? count - 1 - k : k;
            TByteStatistics stats;
            const double took = Seconds([&] { return Scan(paths[which], 0, stats); });
            if (took < 0) {
                std::fprintf(stderr, "%s: cannot be read\n", paths[which]);
                return 1;
            }
            sizes[which] = stats.FileSize;
            if (round > 0) // the first round only brings the files into the page cache
                times[which].push_back(took);
        }
    }
    int status = 0;
    std::printf("scan by size (readers, median ms, GB/s):\n");
    for (int k = 0; k < count; ++k) {
        const double t = Median(times[k]);
        std::printf("  %6llu MiB: %u readers, %8.3f ms, %6.2f GB/s%s\n",
                    static_cast<unsigned long long>(sizes[k] >> 20), ReadersFor(sizes[k]), t * 1e3,
                    static_cast<double>(sizes[k]) / t / 1e9,
                    k + 1 < count && t > Median(times[k + 1]) ? "  SLOWER THAN THE NEXT SIZE" : "");
    }
    return status;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE... | --sizes FILE...\n", argv[0]);
        return 2;
    }
    const char* roundsText = std::getenv("TOLVANE_BENCH_ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 7;
    if (std::string(argv[1]) == "--sizes")
        return SizeRow(argc - 2, argv + 2, 2 * rounds + 1);
    TPageBuffer buffer(ReadBufferSize);
    std::vector<std::unique_ptr<TPageBuffer>> buffers;
    for (unsigned k = 0; k < MaxReaders; ++k)
        buffers.push_back(std::make_unique<TPageBuffer>(ReadBufferSize));
    int status = 0;
    std::printf("buffer %zu KiB (page-aligned), %d rounds, %u usable processors, peak memory at "
                "start %ld KiB\n",
                ReadBufferSize / 1024, rounds, UsableProcessors(),
                static_cast<long>(PeakMemoryKiB()));
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string name = BaseName(path);
        TByteStatistics stats;
        // One unmeasured round brings the file into the page cache.
        if (!Scan(path, 1, stats) || !PlainRead(path, buffer) || stats.FileSize == 0) {
            std::fprintf(stderr, "%s: cannot be read or is empty\n", path.c_str());
            status = 1;
            continue;
        }
        const std::uint64_t size = stats.FileSize;
        const unsigned readers = ReadersFor(size);
        // Each round runs every measurement once, starting at a different one.
        std::vector<std::function<bool()>> runs = {
            [&] { return Scan(path, 1, stats); },
            [&] { return PlainRead(path, buffer); },
            [&] { return Scan(path, 0, stats); },
            [&] { return PlainStripes(path, readers, buffers); },
        };
        if (HaveCat)
            runs.push_back([&] { return Cat(path); });
        std::vector<std::vector<double>> times(runs.size());
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < runs.size(); ++k) {
                const std::size_t which = (k + static_cast<std::size_t>(round)) % runs.size();
                const double took = Seconds(runs[which]);
                if (took < 0) {
                    std::fprintf(stderr, "%s: a run failed\n", path.c_str());
                    return 1;
                }
                times[which].push_back(took);
            }
        }
        const double scan1 = Median(times[0]), read1 = Median(times[1]), scanN = Median(times[2]),
                     readN = Median(times[3]), cat = HaveCat ? Median(times[4]) : 0;
        const double gb = static_cast<double>(size) / 1e9;
        std::uint64_t counted = 0;
        for (const std::uint64_t count : stats.ByteCounts)
            counted += count;
        std::printf(
            "%s (%llu bytes, %llu counted, %u values):\n", name.c_str(),
            static_cast<unsigned long long>(size), static_cast<unsigned long long>(counted),
            static_cast<unsigned>(std::count_if(stats.BarLengths.begin(), stats.BarLengths.end(),
                                                [](std::int16_t bar) { return bar > 0; })));
        std::printf("  1 thread:  scan %.3f s (%.2f GB/s), plain read %.3f s (%.2f GB/s)\n", scan1,
                    gb / scan1, read1, gb / read1);
        std::printf("  %u readers: scan %.3f s (%.2f GB/s), plain read %.3f s (%.2f GB/s)\n",
                    readers, scanN, gb / scanN, readN, gb / readN);
        if (HaveCat)
            std::printf("  cat %.3f s (%.2f GB/s)\n", cat, gb / cat);
        std::printf("  scan/read speed ratio (1 thread): %.3f\n", read1 / scan1);
        std::printf("  scan/read speed ratio (%u readers): %.3f\n", readers, readN / scanN);
        if (HaveCat)
            std::printf("  scan time/cat time: %.3f\n", scanN / cat);
        std::printf("  peak memory after %s: %ld KiB\n", name.c_str(),
                    static_cast<long>(PeakMemoryKiB()));
        if (read1 / scan1 > 1 + Tolerance || readN / scanN > 1 + Tolerance) {
            std::fprintf(stderr,
                         "%s: BROKEN BASELINE: a scan measured faster than the plain read of the "
                         "same file (speed ratios %.3f and %.3f)\n",
                         name.c_str(), read1 / scan1, readN / scanN);
            status = 1;
        }
    }
    return status;
}
