#pragma once
// The command line of tolvane-stats, read into what the run is to do.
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
TStatsCommand ParseStatsCommand(const std::vector<std::string_view>& args);
