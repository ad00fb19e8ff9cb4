#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "cli/ProgressMeter.h"
#include "stats/ByteStatistics.h"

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
    // For refused records: where and why, "line 3: ...".
    std::string Detail{};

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
TAnalysis AnalysePath(const std::string& path, bool standardInput, int progressFd,
                      TByteStatistics& stats, unsigned threads = 0, TFilesPlace place = {});

// The figures of a regular file, without a progress bar: AnalysePath once
// the path is known to name one.
TAnalysis AnalyseRegularFile(const std::string& path, TByteStatistics& stats, unsigned threads = 0);

// Counts source to its end, or to size when that is known, then derives.
TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats);
