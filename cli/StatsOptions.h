#pragma once
// The command line of tolvane-stats, read into what the run is to do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ReportFormats.h"

enum TTotalMode { tmNone, tmAlso, tmOnly };

struct TStatsOptions {
    TReportLayout Layout;
    TTotalMode Total = tmNone;
    bool Merge = false;
    // Readers per file; 0: chosen from each file's size.
    unsigned Threads = 0;
    // A picture of the histogram to write (FILE.png or FILE.svg), empty for
    // none; PlotLog: on a logarithmic scale of counts.
    std::string Plot;
    bool PlotLog = false;
    // The region of each file: Length bytes from Offset (UINT64_MAX: to the
    // end); Region tells whether either was given.
    std::uint64_t Offset = 0;
    std::uint64_t Length = UINT64_MAX;
    bool Region = false;
    // Bytes per block with --blocks, 0 for none; BlockCounts: each block's
    // 256 counts too.
    std::uint64_t BlockSize = 0;
    bool BlockCounts = false;
    // The files (or records) in their order; none: standard input alone.
    std::vector<std::string> Paths;
};

enum TStatsAction {
    saRun,        // analyse the files, or merge the records
    saHelp,       // print the help
    saVersion,    // print the version
    saUsageError, // Problem says what is wrong; the exit status is 2
};

struct TStatsCommand {
    TStatsAction Action = saRun;
    TStatsOptions Options;
    std::string Problem;
};

// Reads the arguments after the program's name, in their order: the first
// of --help, --version or a usage error decides. "-" and every argument
// after "--" are paths, also those that start with a dash.
// A size in bytes: decimal digits with an optional suffix K, M, G or T
// (binary multiples: 4K is 4096; lower case too); none for anything else,
// also a value past 2^64 - 1.
std::optional<std::uint64_t> ParseSize(std::string_view text);

TStatsCommand ParseStatsCommand(const std::vector<std::string_view>& args);
