#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/ProgressMeter.h"
#include "stats/Blocks.h"
#include "stats/ByteStatistics.h"

// What of each file is analysed, and how finely: Length bytes from Offset
// (UINT64_MAX: to the end), and with BlockSize, each block of that many
// bytes on its own too (BlockCounts: with its 256 counts).
struct TAnalysisScope {
    std::uint64_t Offset = 0;
    std::uint64_t Length = UINT64_MAX;
    std::uint64_t BlockSize = 0;
    bool BlockCounts = false;
};

enum TAnalysisResult {
    arAnalysed,
    // FileOpen refused it (missing, unreadable, not a regular file) or it
    // cannot be sized.
    arCannotOpen,
    // A read failed part-way; the figures would describe only part of it.
    arReadFailed,
    // A buffer or table could not be had.
    arOutOfMemory,
    // Records to merge that are not JSON or not records of tolvane-stats.
    arRefused,
};

// What became of one input, on every road: figures, or why there are none.
struct TAnalysis {
    TAnalysisResult Result = arCannotOpen;
    // errno of a failed open or read.
    int Error = 0;
    // For refused records: where and why, "line 3: ..."; for an offset
    // past a stream's end, that.
    std::string Detail{};
    // The region asked for bytes past the end (FileSize says how many were
    // there); the file's size at opening, UnknownFileSize for a stream.
    bool PastTheEnd = false;
    std::uint64_t SizeAtOpening = UnknownFileSize;
    // With a block size: the blocks, in file order.
    std::shared_ptr<const TBlocks> Blocks{};

    // The sentence said after the input's name: "This file cannot be opened
    // (No such file or directory).", "line 3: ..."; empty when analysed.
    std::string Reason() const;
};

// The figures of one file, by the window's own scan (ScanFile): FileSize is
// the number of bytes counted, for standard input that is what it gave.
//
// path "-" with standardInput set reads file descriptor 0 to its end, and so
// is a FIFO or device named by path; a large regular file is read by several
// threads at once, or by threads readers when that is not 0 (1: the calling
// thread alone). progressFd: the terminal for a progress bar, or -1; place:
// where the file stands among those named, which the bar shows.
// scope: the region and blocks of it to analyse; an offset past the end of
// a stream is refused (arRefused).
TAnalysis AnalysePath(const std::string& path, bool standardInput, int progressFd,
                      TByteStatistics& stats, unsigned threads = 0, TFilesPlace place = {},
                      const TAnalysisScope& scope = {});

// The figures of a regular file, without a progress bar: AnalysePath once
// the path is known to name one.
TAnalysis AnalyseRegularFile(const std::string& path, TByteStatistics& stats, unsigned threads = 0,
                             const TAnalysisScope& scope = {});

// Counts source to its end, or to size when that is known, then derives;
// with scope, only its region (the bytes before it read and dropped), and
// its blocks.
TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats,
                        const TAnalysisScope& scope = {});
