#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "stats/ByteStatistics.h"
#include "app/cli/ProgressMeter.h"

enum TAnalysisResult {
    arAnalysed,
    // FileOpen refused it (missing, unreadable, not a regular file) or it
    // cannot be sized.
    arCannotOpen,
    // A read failed part-way; the figures would describe only part of it.
    arReadFailed,
};

struct TAnalysis {
    TAnalysisResult Result = arCannotOpen;
    int Error = 0; // errno of a failed read
};

// The figures of one file, counted by CountBytes and derived by
// DeriveStatistics as in the window, except that FileSize is the number of
// bytes counted: for standard input that is its size, and a file that
// shrinks while it is read stays consistent.
//
// path "-" with standardInput set reads file descriptor 0 to its end; a
// large regular file is read by several threads at once. progressFd: the
// terminal for a progress bar, or -1.
TAnalysis AnalysePath(const std::string& path, bool standardInput, int progressFd,
                      TByteStatistics& stats);

// Counts source to its end, or to size when that is known, then derives.
TAnalysis AnalyseSource(TByteSource& source, std::optional<std::uint64_t> size,
                        TProgressMeter& meter, TByteStatistics& stats);

// Counts the first size bytes of an open regular file with readers threads,
// each taking every readers-th stripe of stripeLength bytes, then derives.
TAnalysis AnalyseFile(THandle handle, std::uint64_t size, unsigned readers,
                      std::uint64_t stripeLength, TProgressMeter& meter, TByteStatistics& stats);

// How many threads AnalysePath reads a file of this size with.
unsigned ReadersFor(std::uint64_t size);
