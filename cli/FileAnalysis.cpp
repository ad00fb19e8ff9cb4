#include "cli/FileAnalysis.h"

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
                        TProgressMeter& meter, TByteStatistics& stats, bool serialSums)
{
    stats = TByteStatistics{};
    stats.FileSize = size.value_or(UnknownFileSize);
    TMeterObserver observer(meter);
    const TScanResult scan = CountBytes(source, stats, &observer, serialSums);
    observer.Catch(stats.FileSize);
    meter.Finish();
    if (scan.Status != ssAnalysed) {
        stats = TByteStatistics{};
        return {scan};
    }
    DeriveStatistics(stats, StandardBitMasks, BarMaxLength);
    return {scan};
}

TAnalysis AnalyseInput(TInput& input, const std::string& path, int progressFd,
                       TByteStatistics& stats, const TScanOptions& scanOptions, TFilesPlace place)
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
            TAnalysis analysis =
                AnalyseSource(stream, std::nullopt, meter, stats, scanOptions.SerialSums);
            input.Close();
            return analysis;
        }
        // The bar's total is the size the scan finds when it takes the file.
        TProgressMeter meter(progressFd, path, std::nullopt);
        meter.SetFiles(place.Done, place.Named);
        TMeterObserver observer(meter);
        TScanOptions options = scanOptions;
        options.Observer = progressFd >= 0 ? &observer : nullptr;
        // Read at offsets: no rewind.
        TOpenFile file = TOpenFile::Adopt(input.Release(), false);
        const TScanResult scan = ScanOpenFile(file, stats, StandardBitMasks, BarMaxLength, options);
        if (scan.Status == ssAnalysed)
            observer.Catch(stats.FileSize);
        meter.Finish();
        return {scan};
    } catch (const std::bad_alloc&) {
        input.Close();
        stats = TByteStatistics{};
        return {{ssOutOfMemory, ENOMEM}};
    }
}
