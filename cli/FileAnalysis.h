#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/ProgressMeter.h"
#include "stats/Blocks.h"
#include "stats/ByteStatistics.h"
#include "stats/FileScan.h"
#include "sys/Files.h"

// What of each file is analysed, and how finely: Length bytes from Offset
// (UINT64_MAX: to the end), and with BlockSize, each block of that many
// bytes on its own too (BlockCounts: with its 256 counts).
struct TAnalysisScope {
    std::uint64_t Offset = 0;
    std::uint64_t Length = UINT64_MAX;
    std::uint64_t BlockSize = 0;
    bool BlockCounts = false;
};

// What became of one input, on every road: figures, or why there are none.
struct TAnalysis {
    // ssCannotOpen, ssCannotRead with their errno, ssOutOfMemory, or
    // ssRefused for records to merge that are not JSON or not records of
    // tolvane-stats (Detail then says where and why, "line 3: ...").
    TScanResult Outcome{ssCannotOpen, 0};
    std::string Detail{};
    // The region asked for bytes past the end (FileSize says how many were
    // there); the file's size at opening, UnknownFileSize for a stream.
    bool PastTheEnd = false;
    std::uint64_t SizeAtOpening = UnknownFileSize;
    // With a block size: the blocks, in file order.
    std::shared_ptr<const TBlocks> Blocks{};

    bool Analysed() const { return Outcome.Status == ssAnalysed; }
    // The sentence said after the input's name: "This file cannot be opened
    // (No such file or directory).", "line 3: ..."; empty when analysed.
    std::string Reason() const;
};

// One input of the command line, open: standard input ("-"), read and never
// closed, or a path that FileOpenNamed opened once, closed with this.
class TInput {
public:
    TInput() = default;
    // "-" with standardInput set is descriptor 0 (EBADF when it was closed at
    // start); anything else is opened by name.
    TInput(const std::string& path, bool standardInput);
    ~TInput() { Close(); }
    TInput(TInput&& other) noexcept { *this = std::move(other); }
    TInput& operator=(TInput&& other) noexcept;

    THandle Handle() const { return File_.Handle; }
    bool Regular() const { return File_.Regular; }
    std::uint64_t Size() const { return File_.Size; }
    bool StandardInput() const { return StandardInput_; }
    // Why it could not be opened; ssAnalysed when it is open.
    TScanResult Opened() const;
    // The same, and a stream is made ready for its reads (a FIFO waits for
    // its writer here); ssAnalysed when it can be read.
    TScanResult Ready();
    // Hands the handle over: the caller closes it now.
    THandle Release();
    void Close();

private:
    TNamedFile File_{};
    bool StandardInput_ = false;
};

// The figures of one input, by the window's own scan (ScanOpenFile): FileSize
// is the number of bytes counted, for a stream that is what it gave. A
// stream (standard input, a FIFO or device) is read to its end; a large
// regular file is read by several threads at once, or by
// scanOptions.Threads readers when that is not 0 (1: the calling thread
// alone). scanOptions.SerialSums: stats.Serial is counted too, on either
// road. progressFd: the terminal for a progress bar, or -1 (the scan's
// Observer is this function's own); place: where the file stands among those
// named, which the bar shows. The input is closed when it returns. scope:
// the region and its blocks to analyse; an offset past the end of a stream
// is refused (ssRefused, Detail says so).
TAnalysis AnalyseInput(TInput& input, const std::string& path, int progressFd,
                       TByteStatistics& stats, const TScanOptions& scanOptions = {},
                       TFilesPlace place = {}, const TAnalysisScope& scope = {});

// Counts source to its end, or to size when that is known, then derives;
// with serialSums also stats.Serial; with scope, only its region (the bytes
// before it read and dropped), and its blocks.
TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats, bool serialSums = false,
                        const TAnalysisScope& scope = {});
