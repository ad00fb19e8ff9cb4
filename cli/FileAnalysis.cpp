#include "cli/FileAnalysis.h"

#include <cerrno>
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
    bool Progress(std::uint64_t done, std::uint64_t) override
    {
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

} // namespace

TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats)
{
    stats = TByteStatistics{};
    stats.FileSize = size.value_or(UnknownFileSize);
    TMeterObserver observer(meter);
    const TScanResult scan = CountBytes(source, stats, &observer);
    observer.Catch(stats.FileSize);
    meter.Finish();
    if (scan.Status != ssAnalysed) {
        stats = TByteStatistics{};
        return FromScan(scan);
    }
    DeriveStatistics(stats, StandardBitMasks, BarMaxLength);
    return {arAnalysed, 0};
}

TAnalysis AnalyseRegularFile(const std::string& path, TByteStatistics& stats, unsigned threads)
{
    try {
        TScanOptions options;
        options.Threads = threads;
        stats = TByteStatistics{};
        TAnalysis analysis =
            FromScan(ScanFile(path, stats, StandardBitMasks, BarMaxLength, options));
        if (analysis.Result == arCannotOpen && analysis.Error == 0)
            analysis.Error = CannotOpenReason(path, 0); // swapped for something else meanwhile
        return analysis;
    } catch (const std::bad_alloc&) {
        stats = TByteStatistics{};
        return {arOutOfMemory, ENOMEM};
    }
}

TAnalysis AnalysePath(const std::string& path, bool standardInput, int progressFd,
                      TByteStatistics& stats, unsigned threads)
{
    try {
        if (standardInput) {
            TProgressMeter meter(progressFd, path, std::nullopt);
            TFileByteSource input(0);
            return AnalyseSource(input, std::nullopt, meter, stats);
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
            TFileByteSource stream(named.Fd);
            return AnalyseSource(stream, std::nullopt, meter, stats);
        }
        // The bar's total is the size at opening; the scan tells it the rest.
        std::optional<std::uint64_t> total;
        if (progressFd >= 0) {
            const THandle handle = FileOpen(path, fmOpenRead);
            if (handle >= 0) {
                const std::int64_t end = FileSeek(handle, 0, soFromEnd);
                if (end > 0)
                    total = static_cast<std::uint64_t>(end);
                FileClose(handle);
            }
        }
        TProgressMeter meter(progressFd, path, total);
        TMeterObserver observer(meter);
        TScanOptions options;
        options.Threads = threads;
        options.Observer = progressFd >= 0 ? &observer : nullptr;
        stats = TByteStatistics{};
        const TScanResult scan = ScanFile(path, stats, StandardBitMasks, BarMaxLength, options);
        if (scan.Status == ssAnalysed)
            observer.Catch(stats.FileSize);
        meter.Finish();
        TAnalysis analysis = FromScan(scan);
        if (analysis.Result == arCannotOpen && analysis.Error == 0)
            analysis.Error = CannotOpenReason(path, 0); // swapped for something else meanwhile
        return analysis;
    } catch (const std::bad_alloc&) {
        stats = TByteStatistics{};
        return {arOutOfMemory, ENOMEM};
    }
}
