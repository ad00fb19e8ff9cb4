// tolvane-bench-scan FILE...: the whole scan of each file (open, length, count,
// derive, close) against a plain read of the same file into a buffer of the
// same size that touches no byte, in paired runs; prints the medians, the
// median of the paired ratios, and the peak memory, which must not grow with
// the file.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stats/ByteCounter.h"
#include "stats/ByteStatistics.h"

namespace {

constexpr int Pairs = 5;

using TClock = std::chrono::steady_clock;

struct TRun {
    double Seconds = 0;
    std::uint64_t Bytes = 0;
    double GigabytesPerSecond() const { return Seconds > 0 ? Bytes / Seconds / 1e9 : 0; }
};

// The scan as the window runs it. Returns Bytes 0 when the file cannot be read.
TRun Scan(const std::string& path, TByteStatistics& stats)
{
    const auto start = TClock::now();
    if (!ScanFile(path, stats, StandardBitMasks, 64))
        return {};
    return {std::chrono::duration<double>(TClock::now() - start).count(), stats.FileSize};
}

// The baseline: the same opening and reads, nothing counted.
TRun PlainRead(const std::string& path, std::uint8_t* buffer)
{
    const auto start = TClock::now();
    const THandle handle = FileOpen(path, fmOpenRead);
    if (handle < 0)
        return {};
    FileSeek(handle, 0, soFromEnd);
    FileSeek(handle, 0, soFromBeginning);
    std::uint64_t total = 0;
    for (;;) {
        const std::int64_t got = FileRead(handle, buffer, ReadBufferSize);
        if (got <= 0)
            break;
        total += static_cast<std::uint64_t>(got);
    }
    FileClose(handle);
    return {std::chrono::duration<double>(TClock::now() - start).count(), total};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    const auto buffer = std::make_unique<std::uint8_t[]>(ReadBufferSize);
    int status = 0;
    std::printf("buffer %zu KiB, %d paired runs, peak memory at start %ld KiB\n",
                ReadBufferSize / 1024, Pairs, PeakMemoryKiB());
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        TByteStatistics stats;
        // One unmeasured round brings the file into the page cache.
        if (Scan(path, stats).Bytes == 0 || PlainRead(path, buffer.get()).Bytes == 0) {
            std::fprintf(stderr, "%s: cannot be read or is empty\n", path.c_str());
            status = 1;
            continue;
        }
        std::vector<double> scans, reads, ratios;
        for (int pair = 0; pair < Pairs; ++pair) {
            // Alternate which of the two goes first, so neither gains from order.
            TRun scan, read;
            if (pair % 2 == 0) {
                scan = Scan(path, stats);
                read = PlainRead(path, buffer.get());
            } else {
                read = PlainRead(path, buffer.get());
                scan = Scan(path, stats);
            }
            scans.push_back(scan.GigabytesPerSecond());
            reads.push_back(read.GigabytesPerSecond());
            ratios.push_back(scan.GigabytesPerSecond() / read.GigabytesPerSecond());
        }
        // A figure of the result keeps the scan from being optimised away and
        // shows it counted the whole file.
        std::uint64_t counted = 0;
        for (const std::uint64_t count : stats.ByteCounts)
            counted += count;
        std::printf(
            "%s: scan %.2f GB/s, read %.2f GB/s (%llu bytes, %llu counted, %u values)\n",
            BaseName(path).c_str(), Median(scans), Median(reads),
            static_cast<unsigned long long>(stats.FileSize),
            static_cast<unsigned long long>(counted),
            static_cast<unsigned>(std::count_if(stats.BarLengths.begin(), stats.BarLengths.end(),
                                                [](std::int16_t bar) { return bar > 0; })));
        std::printf("scan/read ratio: %.3f\n", Median(ratios));
        std::printf("peak memory after %s: %ld KiB\n", BaseName(path).c_str(), PeakMemoryKiB());
    }
    return status;
}
