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
                        TProgressMeter& meter, TByteStatistics& stats)
{
    stats = TByteStatistics{};
    stats.FileSize = size.value_or(UnknownFileSize);
    TMeterObserver observer(meter);
    const TScanResult scan = CountBytes(source, stats, &observer, true);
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
        options.SerialSums = true;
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
                      TByteStatistics& stats, unsigned threads, TFilesPlace place)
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
            meter.SetFiles(place.Done, place.Named);
            TFileByteSource stream(named.Fd);
            return AnalyseSource(stream, std::nullopt, meter, stats);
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
