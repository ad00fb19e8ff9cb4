#include "app/cli/FileAnalysis.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

#include "app/cli/ProgressSource.h"
#include "app/cli/StripeSource.h"

namespace {

// The window's longest histogram bar, in pixels.
constexpr std::int16_t BarMaxLength = 64;

// One counting pass is slower than the page cache delivers, so large files
// are counted by several threads. Below MinBytesPerReader a thread costs
// more than it saves; beyond MaxReaders the memory bus, not the counting,
// sets the pace. Stripes keep the readers close together in the file, which
// spares a disk long seeks.
constexpr std::uint64_t MinBytesPerReader = 32ull << 20;
constexpr unsigned MaxReaders = 8;
constexpr std::uint64_t StripeLength = 4ull << 20;

struct TPart {
    TByteStatistics Stats;
    bool Failed = false;
    int Error = 0;
};

void CountPart(TByteSource& source, std::uint64_t limit, TProgressMeter& meter, TPart& part)
{
    part.Stats.FileSize = limit;
    TProgressSource counted(source, meter);
    CountBytes(counted, part.Stats);
    part.Failed = counted.Failed();
    part.Error = counted.Error();
}

TAnalysis Combine(const std::vector<TPart>& parts, TByteStatistics& stats)
{
    stats = TByteStatistics{};
    for (const TPart& part : parts) {
        if (part.Failed)
            return {arReadFailed, part.Error};
        for (int v = 0; v < 256; ++v)
            stats.ByteCounts[v] += part.Stats.ByteCounts[v];
    }
    for (const std::uint64_t count : stats.ByteCounts)
        stats.FileSize += count;
    DeriveStatistics(stats, StandardBitMasks, BarMaxLength);
    return {arAnalysed, 0};
}

unsigned AvailableProcessors()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

unsigned ReadersFor(std::uint64_t size)
{
    const std::uint64_t bySize = std::max<std::uint64_t>(1, size / MinBytesPerReader);
    return static_cast<unsigned>(
        std::min<std::uint64_t>({bySize, MaxReaders, AvailableProcessors()}));
}

TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats)
{
    std::vector<TPart> parts(1);
    // CountBytes stops at FileSize: with no size known, only the end does.
    CountPart(source, size.value_or(std::numeric_limits<std::uint64_t>::max()), meter, parts[0]);
    meter.Finish();
    return Combine(parts, stats);
}

TAnalysis AnalyseFile(THandle handle, std::uint64_t size, unsigned readers,
                      std::uint64_t stripeLength, TProgressMeter& meter, TByteStatistics& stats)
{
    readers = std::max(1u, readers);
    std::vector<TStripeSource> sources;
    for (unsigned k = 0; k < readers; ++k)
        sources.emplace_back(handle, size, stripeLength, k, readers);
    std::vector<TPart> parts(readers);
    std::vector<std::thread> threads;
    unsigned inline_ = 0; // parts no thread could be started for
    for (unsigned k = 1; k < readers; ++k) {
        try {
            threads.emplace_back(
                [&, k] { CountPart(sources[k], sources[k].Share(), meter, parts[k]); });
        } catch (const std::system_error&) {
            inline_ = k; // out of threads: this part and the rest run here
            break;
        }
    }
    CountPart(sources[0], sources[0].Share(), meter, parts[0]);
    if (inline_)
        for (unsigned k = inline_; k < readers; ++k)
            CountPart(sources[k], sources[k].Share(), meter, parts[k]);
    for (std::thread& thread : threads)
        thread.join();
    meter.Finish();
    return Combine(parts, stats);
}

TAnalysis AnalysePath(const std::string& path, bool standardInput, int progressFd,
                      TByteStatistics& stats)
{
    if (standardInput) {
        TProgressMeter meter(progressFd, path, std::nullopt);
        TFileByteSource input(0);
        return AnalyseSource(input, std::nullopt, meter, stats);
    }
    const THandle handle = FileOpen(path, fmOpenRead);
    if (handle < 0)
        return {arCannotOpen, 0};
    const std::int64_t end = FileSeek(handle, 0, soFromEnd);
    if (end < 0 || FileSeek(handle, 0, soFromBeginning) != 0) {
        FileClose(handle);
        return {arCannotOpen, 0};
    }
    const auto size = static_cast<std::uint64_t>(end);
    // One pass from start to end: let the kernel read ahead generously.
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    TProgressMeter meter(progressFd, path, size);
    TAnalysis analysis;
    const unsigned readers = ReadersFor(size);
    if (readers > 1) {
        analysis = AnalyseFile(handle, size, readers, StripeLength, meter, stats);
    } else {
        TFileByteSource file(handle);
        analysis = AnalyseSource(file, size, meter, stats);
    }
    FileClose(handle);
    return analysis;
}
