#include "cli/FileAnalysis.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

#include "cli/NamedStream.h"
#include "stats/FileScan.h"

namespace {

// The window's longest histogram bar, in pixels.
constexpr std::int16_t BarMaxLength = 64;

// Feeds the scan's progress into the terminal's bar.
class TMeterObserver : public TScanObserver {
public:
    explicit TMeterObserver(TProgressMeter& meter) : Meter_(meter) {}
    // The scan tells the size it found at its open first, before any byte
    // is read: the bar's total, with no open of its own.
    bool Progress(std::uint64_t done, std::uint64_t total) override
    {
        if (total > 0 && !TotalTold_) {
            Meter_.SetTotal(total);
            TotalTold_ = true;
        }
        Catch(done);
        return true;
    }
    void Catch(std::uint64_t done)
    {
        if (done > Told_) {
            Meter_.Add(done - Told_);
            Told_ = done;
        }
    }

private:
    TProgressMeter& Meter_;
    std::uint64_t Told_ = 0;
    bool TotalTold_ = false;
};

TAnalysis FromScan(const TScanResult& scan)
{
    switch (scan.Status) {
    case ssAnalysed:
        return {arAnalysed, 0};
    case ssCannotOpen:
        return {arCannotOpen, scan.Error};
    case ssOutOfMemory:
        return {arOutOfMemory, ENOMEM};
    default: // a read failed (nothing here cancels)
        return {arReadFailed, scan.Error};
    }
}

TAnalysis TooManyBlocks(const TBlocks& blocks)
{
    TAnalysis refused{arRefused, 0};
    refused.Detail = "blocks of " + std::to_string(blocks.Size()) + " bytes are more than the " +
                     std::to_string(blocks.Limit()) + " kept; choose larger blocks.";
    return refused;
}

// The file's own scan on its region, with its blocks.
TScanResult ScanScoped(const std::string& path, TByteStatistics& stats, TScanOptions& options,
                       const TAnalysisScope& scope, TAnalysis& analysis,
                       std::shared_ptr<TBlocks>& blocks)
{
    options.Offset = scope.Offset;
    options.Length = scope.Length;
    options.PastTheEnd = &analysis.PastTheEnd;
    options.SizeAtOpening = &analysis.SizeAtOpening;
    if (scope.BlockSize > 0) {
        blocks = std::make_shared<TBlocks>(scope.BlockSize, scope.BlockCounts);
        options.Blocks = blocks.get();
    }
    return ScanFile(path, stats, StandardBitMasks, BarMaxLength, options);
}

// The analysis of a regular file's scan: blocks that were too many say so.
TAnalysis FromFileScan(const TScanResult& scan, TAnalysis& seen, std::shared_ptr<TBlocks> blocks)
{
    if (blocks && blocks->TooMany())
        return TooManyBlocks(*blocks);
    TAnalysis analysis = FromScan(scan);
    if (analysis.Result == arAnalysed) {
        analysis.PastTheEnd = seen.PastTheEnd;
        analysis.SizeAtOpening = seen.SizeAtOpening;
        analysis.Blocks = std::move(blocks);
    }
    return analysis;
}

} // namespace

std::string TAnalysis::Reason() const
{
    const auto cannot = [this](const char* what) {
        return std::string("This file cannot be ") + what + " (" +
               std::strerror(Error ? Error : EIO) + ").";
    };
    switch (Result) {
    case arAnalysed:
        return "";
    case arCannotOpen:
        return cannot("opened");
    case arReadFailed:
        return cannot("read");
    case arOutOfMemory:
        return "This file cannot be analysed (out of memory).";
    case arRefused:
        break;
    }
    return Detail;
}

TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats, const TAnalysisScope& scope)
{
    stats = TByteStatistics{};
    std::uint64_t limit = size.value_or(UnknownFileSize);
    if (scope.Offset > 0 || scope.Length != UnknownFileSize)
        limit = scope.Length; // the size of a redirected file is not the region's
    stats.FileSize = limit;
    std::shared_ptr<TBlocks> blocks;
    if (scope.BlockSize > 0)
        blocks = std::make_shared<TBlocks>(scope.BlockSize, scope.BlockCounts);
    TRegionByteSource region(source, scope.Offset, blocks.get());
    TMeterObserver observer(meter);
    const TScanResult scan = CountBytes(region, stats, &observer, true);
    observer.Catch(stats.FileSize);
    meter.Finish();
    const bool blocksKept = region.Finish();
    if (scan.Status != ssAnalysed || region.PastTheEnd() || !blocksKept) {
        stats = TByteStatistics{};
        if (region.PastTheEnd()) {
            TAnalysis refused{arRefused, 0};
            refused.Detail =
                "the offset " + std::to_string(scope.Offset) + " lies past the end of this stream.";
            return refused;
        }
        return blocksKept ? FromScan(scan) : TooManyBlocks(*blocks);
    }
    DeriveStatistics(stats, StandardBitMasks, BarMaxLength);
    TAnalysis analysis{arAnalysed, 0};
    analysis.PastTheEnd = scope.Length != UnknownFileSize && stats.FileSize < scope.Length;
    analysis.Blocks = std::move(blocks);
    return analysis;
}

TAnalysis AnalyseRegularFile(const std::string& path, TByteStatistics& stats, unsigned threads,
                             const TAnalysisScope& scope)
{
    try {
        TScanOptions options;
        options.Threads = threads;
        options.SerialSums = true;
        stats = TByteStatistics{};
        TAnalysis seen;
        std::shared_ptr<TBlocks> blocks;
        const TScanResult scan = ScanScoped(path, stats, options, scope, seen, blocks);
        TAnalysis analysis = FromFileScan(scan, seen, std::move(blocks));
        if (analysis.Result == arCannotOpen && analysis.Error == 0)
            analysis.Error = CannotOpenReason(path, 0); // swapped for something else meanwhile
        return analysis;
    } catch (const std::bad_alloc&) {
        stats = TByteStatistics{};
        return {arOutOfMemory, ENOMEM};
    }
}

TAnalysis AnalysePath(const std::string& path, bool standardInput, int progressFd,
                      TByteStatistics& stats, unsigned threads, TFilesPlace place,
                      const TAnalysisScope& scope)
{
    try {
        if (standardInput) {
            if (StandardInputWasClosed()) {
                stats = TByteStatistics{};
                return {arReadFailed, EBADF};
            }
            // Counted to its end; redirected from a file, its size is known
            // for the bar.
            TProgressMeter meter(progressFd, path, BytesLeft(0));
            meter.SetFiles(place.Done, place.Named);
            TFileByteSource input(0);
            return AnalyseSource(input, std::nullopt, meter, stats, scope);
        }
        const TNamedPath named = OpenNamedPath(path);
        if (named.Kind == npFailed)
            return {arCannotOpen, named.Error};
        if (named.Kind == npStream) {
            // Closed however the reading ends, running out of memory included.
            struct TCloser {
                int Fd;
                ~TCloser() { ::close(Fd); }
            } closer{named.Fd};
            TProgressMeter meter(progressFd, path, std::nullopt);
            meter.SetFiles(place.Done, place.Named);
            TFileByteSource stream(named.Fd);
            return AnalyseSource(stream, std::nullopt, meter, stats, scope);
        }
        // The bar's total is the size the scan finds when it opens the file.
        TProgressMeter meter(progressFd, path, std::nullopt);
        meter.SetFiles(place.Done, place.Named);
        TMeterObserver observer(meter);
        TScanOptions options;
        options.Threads = threads;
        options.Observer = progressFd >= 0 ? &observer : nullptr;
        options.SerialSums = true;
        stats = TByteStatistics{};
        TAnalysis seen;
        std::shared_ptr<TBlocks> blocks;
        const TScanResult scan = ScanScoped(path, stats, options, scope, seen, blocks);
        if (scan.Status == ssAnalysed)
            observer.Catch(stats.FileSize);
        meter.Finish();
        TAnalysis analysis = FromFileScan(scan, seen, std::move(blocks));
        if (analysis.Result == arCannotOpen && analysis.Error == 0)
            analysis.Error = CannotOpenReason(path, 0); // swapped for something else meanwhile
        return analysis;
    } catch (const std::bad_alloc&) {
        stats = TByteStatistics{};
        return {arOutOfMemory, ENOMEM};
    }
}
