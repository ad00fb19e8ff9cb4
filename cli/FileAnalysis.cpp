#include "cli/FileAnalysis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "stats/FileScan.h"
#include "sys/OpenFile.h"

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
        // A total of 0 leaves TotalTold_ unset, so a later call that brings a size can still set
        // the bar's total.
        if (total > 0 && !TotalTold_) {
            Meter_.SetTotal(total);
            TotalTold_ = true;
        }
        Catch(done);
        return true;
    }
    // The scan reports running totals but the meter adds increments: 100 and then 250 add 100 and
    // 150. An equal or smaller figure adds nothing, so the unsigned difference cannot wrap and a
    // closing call may repeat the last figure.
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

// A stream that can seek and has a size (a block device, standard input
// redirected from a file) reaches its region by seeking, from where it
// stands, not by reading what lies before it; an offset past its end leaves
// it at the end, with pastTheEnd set. False for one that cannot (a pipe, a
// terminal, a character device of no size), whose bytes are then read and
// dropped; it is left where it was.
bool SeekToRegion(THandle handle, std::uint64_t offset, bool& pastTheEnd)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    const std::int64_t here = FileSeek(handle, 0, soFromCurrent);
    if (here < 0)
        return false;
    const std::int64_t end = FileSeek(handle, 0, soFromEnd);
    if (end <= here) {
        FileSeek(handle, here, soFromBeginning);
        return false;
    }
    const auto left = static_cast<std::uint64_t>(end - here);
    pastTheEnd = offset > left;
    const std::int64_t at = here + static_cast<std::int64_t>(std::min(offset, left));
    return FileSeek(handle, at, soFromBeginning) == at;
}

TAnalysis TooManyBlocks(const TBlocks& blocks)
{
    TAnalysis refused{{ssRefused, 0}};
    refused.Detail = "blocks of " + std::to_string(blocks.Size()) +
                     (blocks.Size() == 1 ? " byte" : " bytes") + " are more than the " +
                     std::to_string(blocks.Limit()) + " kept; choose larger blocks.";
    return refused;
}

} // namespace

std::string TAnalysis::Reason() const
{
    const auto cannot = [this](const char* what) {
        return std::string("This file cannot be ") + what + " (" +
               std::strerror(Outcome.Error ? Outcome.Error : EIO) + ").";
    };
    switch (Outcome.Status) {
    case ssAnalysed:
        return "";
    case ssCannotOpen:
        return cannot("opened");
    case ssOutOfMemory:
        return "This file cannot be analysed (out of memory).";
    case ssRefused:
        return Detail;
    case ssCannotRead:
    case ssCancelled: // nothing here cancels
        break;
    }
    return cannot("read");
}

TInput::TInput(const std::string& path, bool standardInput) : StandardInput_(standardInput)
{
    if (!standardInput)
        File_ = FileOpenNamed(path);
    else if (StandardInputWasClosed())
        File_.Outcome = {ssCannotRead, EBADF}; // as cat says
    else
        File_ = {0, false, 0, {ssAnalysed, 0}};
}

TInput& TInput::operator=(TInput&& other) noexcept
{
    if (this != &other) {
        Close();
        File_ = std::exchange(other.File_, TNamedFile{});
        StandardInput_ = other.StandardInput_;
    }
    return *this;
}

TScanResult TInput::Opened() const
{
    return File_.Outcome;
}

TScanResult TInput::Ready()
{
    if (File_.Handle < 0)
        return Opened();
    if (!File_.Regular && !StandardInput_ && !FileAwaitStream(File_.Handle))
        return {ssCannotRead, errno};
    return {ssAnalysed, 0};
}

THandle TInput::Release()
{
    // Nothing is open here any more.
    File_.Outcome = TNamedFile{}.Outcome;
    return std::exchange(File_.Handle, -1);
}

void TInput::Close()
{
    if (File_.Handle >= 0 && !StandardInput_)
        FileClose(File_.Handle);
    if (File_.Handle >= 0)
        File_.Outcome = TNamedFile{}.Outcome;
    File_.Handle = -1;
}

TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats, bool serialSums,
                        const TAnalysisScope& scope)
{
    stats = TByteStatistics{};
    std::uint64_t limit = size.value_or(UnknownFileSize);
    if (scope.Offset > 0 || scope.Length != UnknownFileSize)
        limit = scope.Length; // the size of a redirected file is not the region's
    stats.FileSize = limit;
    std::shared_ptr<TBlocks> blocks;
    if (scope.BlockSize > 0)
        blocks = std::make_shared<TBlocks>(scope.BlockSize, scope.BlockCounts);
    TRegionByteSource region(source, scope.Offset, blocks.get(), serialSums);
    TMeterObserver observer(meter);
    const TScanResult scan = CountBytes(region, stats, &observer, serialSums);
    observer.Catch(stats.FileSize);
    meter.Finish();
    const bool blocksKept = region.Finish();
    if (scan.Status != ssAnalysed || region.PastTheEnd() || !blocksKept) {
        stats = TByteStatistics{};
        if (region.PastTheEnd()) {
            TAnalysis refused{{ssRefused, 0}};
            refused.Detail =
                "the offset " + std::to_string(scope.Offset) + " lies past the end of this stream.";
            return refused;
        }
        return blocksKept ? TAnalysis{scan} : TooManyBlocks(*blocks);
    }
    DeriveStatistics(stats, StandardBitMasks, BarMaxLength);
    TAnalysis analysis{scan};
    analysis.PastTheEnd = scope.Length != UnknownFileSize && stats.FileSize < scope.Length;
    analysis.Blocks = std::move(blocks);
    return analysis;
}

TAnalysis AnalyseInput(TInput& input, const std::string& path, int progressFd,
                       TByteStatistics& stats, const TScanOptions& scanOptions, TFilesPlace place,
                       const TAnalysisScope& scope)
{
    try {
        stats = TByteStatistics{};
        if (const TScanResult ready = input.Ready(); ready.Status != ssAnalysed) {
            input.Close();
            return {ready};
        }
        if (!input.Regular()) {
            // Counted to its end; standard input redirected from a file has
            // its size known for the bar.
            TProgressMeter meter(progressFd, path,
                                 input.StandardInput() ? FileBytesLeft(input.Handle())
                                                       : std::nullopt);
            meter.SetFiles(place.Done, place.Named);
            TFileByteSource stream(input.Handle());
            TAnalysisScope region = scope;
            bool pastTheEnd = false;
            if (scope.Offset > 0 && SeekToRegion(input.Handle(), scope.Offset, pastTheEnd))
                region.Offset = 0;
            TAnalysis analysis =
                AnalyseSource(stream, std::nullopt, meter, stats, scanOptions.SerialSums, region);
            analysis.PastTheEnd = analysis.PastTheEnd || (analysis.Analysed() && pastTheEnd);
            input.Close();
            return analysis;
        }
        // The bar's total is the size the scan finds when it takes the file.
        TProgressMeter meter(progressFd, path, std::nullopt);
        meter.SetFiles(place.Done, place.Named);
        TMeterObserver observer(meter);
        TScanOptions options = scanOptions;
        options.Observer = progressFd >= 0 ? &observer : nullptr;
        TAnalysis analysis;
        options.Offset = scope.Offset;
        options.Length = scope.Length;
        options.PastTheEnd = &analysis.PastTheEnd;
        options.SizeAtOpening = &analysis.SizeAtOpening;
        std::shared_ptr<TBlocks> blocks;
        if (scope.BlockSize > 0) {
            blocks = std::make_shared<TBlocks>(scope.BlockSize, scope.BlockCounts);
            options.Blocks = blocks.get();
        }
        // Read at offsets: no rewind.
        TOpenFile file = TOpenFile::Adopt(input.Release(), false);
        analysis.Outcome = ScanOpenFile(file, stats, StandardBitMasks, BarMaxLength, options);
        if (analysis.Analysed())
            observer.Catch(stats.FileSize);
        meter.Finish();
        if (blocks && blocks->TooMany())
            return TooManyBlocks(*blocks);
        if (analysis.Analysed())
            analysis.Blocks = std::move(blocks);
        return analysis;
    } catch (const std::bad_alloc&) {
        input.Close();
        stats = TByteStatistics{};
        return {{ssOutOfMemory, ENOMEM}};
    }
}
