// tolvane-stats: the figures of Tolvane's window for one or more files, as
// text, CSV, JSON or JSON lines on standard output; their total; and the
// total of records written earlier.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/AnalysisQueue.h"
#include "cli/FileAnalysis.h"
#include "cli/Interrupt.h"
#include "cli/JsonReader.h"
#include "cli/Plot.h"
#include "cli/RecordMerge.h"
#include "cli/ReportFormats.h"
#include "cli/StatsOptions.h"
#include "cli/TextEscapes.h"
#include "stats/ExtraFigures.h"
#include "sys/Arguments.h"
#include "sys/Files.h"
#include "sys/Interrupts.h"
#include "sys/Memory.h"
#include "sys/Pool.h"
#include "sys/Terminal.h"

namespace {

// The name put before every message by Complain. Help, Usage and Version spell it out themselves,
// so a change of name has to be made in each of them.
constexpr char Program[] = "tolvane-stats";
// TOLVANE_VERSION must be a string literal, since it is joined to its neighbours at compile time.
// The line break is part of the text because Write adds none.
constexpr char Version[] = "tolvane-stats " TOLVANE_VERSION "\n";

constexpr char Usage[] =
    "Usage: tolvane-stats [-f text|csv|json|jsonl] [-s] [--total[=only]] [--ent]\n"
    "                     [--threads N] [--offset N] [--length N]\n"
    "                     [--blocks SIZE [--block-counts]]\n"
    "                     [--plot FILE.png|FILE.svg [--plot-log]] [--] [FILE]...\n"
    "       tolvane-stats --merge [-f FORMAT] [-s] [--plot FILE [--plot-log]] [--]\n"
    "                     [RECORDS]...\n";

constexpr char Help[] = R"(Usage: tolvane-stats [OPTION]... [--] [FILE]...
       tolvane-stats --merge [OPTION]... [--] [RECORDS]...
Prints the byte composition of each FILE: the figures that Tolvane shows in
its window, and also the entropy, the chi-square statistic with its p-value,
the mean and the number of distinct byte values. FILE "-" is standard
input, read to its end (write ./- for a file of that name), and so is no
FILE at all, unless standard input is a terminal; so is a FIFO, a process
substitution such as <(cmd), /dev/stdin on a pipe, or a device.

Options:
  -f, --format FORMAT  text (the default), csv, json or jsonl
  -s, --summary        one line per file: path, size, entropy, chi-square,
                       its p-value, mean and distinct values (with --ent, in
                       CSV and JSON also the serial correlation and pi)
      --total          after the files, one more record: the figures of all
                       of them together, as if they were one stream of their
                       bytes one after the other
      --total=only     that record only, not one per file
      --ent            also ent's serial correlation and Monte Carlo value of
                       pi (reads every byte once more in the processor)
      --merge          read RECORDS (JSON or JSON lines that tolvane-stats
                       wrote, files or "-") and write their total: counts
                       summed, every other figure derived again from them
      --threads N      read with at most N threads in all (1: one file after
                       the other, each by one thread); by default as many as
                       the processors this process may use (its affinity and
                       CPU quota), each file's share chosen from its size
      --plot FILE      draw the histogram of the 256 byte counts into
                       FILE.png or FILE.svg: of the one FILE, or of the total
                       with --total or --merge
      --plot-log       draw it on a logarithmic scale of counts
      --offset N       analyse each FILE from byte N on (the first is 0); a
                       stream is read past it. Sizes are bytes, or with K, M,
                       G or T binary multiples: 4K is 4096
      --length N       analyse at most N bytes of each FILE (from --offset).
                       A region past the end gives the bytes there, and says
                       so on standard error; an offset past the end of a
                       stream is an error. Records then have Offset and
                       Length (CSV and summaries: offset and length columns)
      --blocks SIZE    also the figures of each block of SIZE bytes of the
                       file or region (the last one shorter): after the text
                       report a table of offset, length, entropy, chi-square,
                       mean and distinct values (with --ent also the serial
                       correlation); in CSV only that table, one row per
                       block (file,offset,length,entropy,chi_square,mean,
                       distinct_values[,serial_correlation]); in JSON and
                       JSON lines one object per block (Path, Block, Offset,
                       Length and the figures) before its file's record.
                       Offsets are the file's. With --plot: the entropy
                       along the file
      --block-counts   each block's object has its ByteCounts too
  -h, --help           print this help and exit
      --version        print the version and exit
  --                   end of options: every argument after it is a FILE

Figures (the window's names):
  FileSize        bytes in the file (for a stream: bytes read)
  ByteCounts[v]   bytes of value v, 0 to 255
  RowSums[h]      bytes whose high nibble is h; ColumnSums[l]: low nibble l
  BitCounts[n]    bytes with bit n set; bit n has mask 128 >> n, so bit 0 is
                  the most significant
  PairCounts[t][r][c]  bytes in which bits r and c (bit numbers) relate as:
                  t 0: r > c both set,      r < c neither set
                  t 1: bit r clear and bit c set
                  t 2: r > c different,     r < c the same
                  t 3: r > c at least one set, r < c at least one clear
                  (the diagonal r = c is always 0)
  BarLengths[v]   the histogram bar of v: 0 when v does not occur, else 1 to
                  64, growing with the count's excess over the smallest count
  BitsSet, BitsClear  set and clear bits in the file
  Entropy         Shannon entropy in bits per byte, 0 to 8
  ChiSquare       sum over the 256 values of (count - E)^2 / E, E = size / 256
  ChiSquarePValue the chance that uniformly random bytes give a chi-square at
                  least this large (255 degrees of freedom); near 0 or near 1
                  the bytes are unlike random ones
  Mean            the arithmetic mean of the bytes
  DistinctValues  byte values that occur
  With --ent, also:
  SerialCorrelation  the serial correlation coefficient, as ent gives it:
                  each byte against the next, the last against the first
                  (-1 to 1, near 0 for random bytes); undefined when all
                  bytes are equal
  MonteCarloPi    4 times the share of six-byte groups (from the start) whose
                  point, two 24-bit coordinates, lies in the circle, as ent
                  gives it; MonteCarloPiError its distance from pi in percent
                  of pi; undefined below 6 bytes
  For an empty file every count is 0, Entropy and DistinctValues are 0, and
  Mean, ChiSquare and ChiSquarePValue are undefined: null in JSON, empty in
  CSV, "undefined" (in a summary "-") in text. A total (--total, --merge)
  sums counts, which do not say in what order the bytes came: with --ent it
  has no SerialCorrelation and no MonteCarloPi (null, empty, "not in a
  total"). Without --ent no record has these fields, columns or lines.

Formats:
  text  a readable report per file: the figures above, the byte counts as a
        16 x 16 table (rows: high nibble, columns: low nibble, with their
        sums), the bit counts, the four pair tables and the bar lengths;
        reports are separated by a blank line. With --summary: a header and
        one line per file, the path last
  csv   one table: a header row, then one row per file and byte value:
          file,value,count,fraction,bar_length,bit_pattern
        value in decimal, fraction = count / size (empty for an empty file),
        bit_pattern bit 0 first, like "0100 0001"; with --summary one row per
        file: file,size,entropy,chi_square,p_value,mean,distinct_values (and
        with --ent serial_correlation,monte_carlo_pi,monte_carlo_pi_error).
        Lines end in LF, fields with a comma, quote or line break are quoted
  json  one object per file with Path and the figures above; an array of
        them when more than one record is written. A path that is not valid
        UTF-8 has its invalid bytes as U+FFFD in Path and all its bytes in
        PathHex
  jsonl the same objects, one per line, whatever their number
  A total has Path null, Files, the number of files it sums, and Run, which
  names the run that wrote it, in JSON (with --total every record of the
  run has the same Run); an empty file column in CSV; "Total of: N files" in
  text.

Counting a corpus in parts: write each part's records with -f jsonl (and
--total or --total=only), then --merge them; the figures are exactly those of
one run over everything. Records are checked: one that was not written by
tolvane-stats, or whose figures do not follow from its byte counts, is
refused. A total stands for the records of its own run before it, which must
sum to it, and is not added again; a total that names no run and could stand
for the records right before it is refused. Each record is added once: a
file's record given again (the same path and counts, as from a part given
twice) is refused, unless both come from one run whose total vouches for
them; so is a run's total given again. Records of regions of one path must
not overlap, and do not go with that path's whole-file record (a total is
not checked: it names no files); block objects are passed over.

On a terminal, a progress bar on standard error shows for files that take
longer than half a second, with the rate and the time left after a second
and, of several files, how many are done; Ctrl+C blanks it before the
program ends.

Exit status: 0 when every FILE was analysed; 1 when one could not be (the
others are still reported), a record was refused or the output could not be
written; 2 for a usage error; a signal's own status (130 for Ctrl+C) when
interrupted.
)";

// The standard descriptors.
constexpr int StandardInput = 0, StandardOutput = 1, StandardError = 2;

// Writes all of text to fd; false on failure with errno set. The system
// layer's write: UTF-8 to files and pipes, and what a console shows as that
// text on Windows.
bool WriteAll(int fd, std::string_view text)
{
    return ::WriteAll(fd, text.data(), text.size());
}

void Complain(const std::string& text)
{
    WriteAll(StandardError, std::string(Program) + ": " + text + "\n");
}

int UsageError(const std::string& problem)
{
    Complain(problem);
    WriteAll(StandardError, std::string(Usage) + "Try 'tolvane-stats --help' for more.\n");
    return 2;
}

// Output goes out as each record is done. A reader that went away (head)
// ends the run quietly; any other failure is reported once.
class TOutput {
public:
    bool Write(std::string_view text)
    {
        if (Failed_)
            return false;
        if (StandardOutputWasClosed())
            errno = EBADF; // what the write would have given, as cat says it
        else if (WriteAll(StandardOutput, text))
            return true;
        Failed_ = true;
        if (errno != EPIPE)
            Complain(std::string("write error: ") + std::strerror(errno));
        return false;
    }

private:
    bool Failed_ = false;
};

// "PATH: This file cannot be opened (No such file or directory)."
void Complain(const std::string& path, const TAnalysis& analysis)
{
    Complain(PrintablePath(path) + ": " + analysis.Reason());
}

// The histogram of the record written last (the one file's, or the total's)
// into the plot file, if one was asked for. False when it cannot be written.
// The report of one analysed file, with its region and blocks when asked
// for. offset: the region's as asked, also past the end (its length is then
// 0).
TFileReport FileReport(const std::string& path, const std::string& run, const TAnalysis& analysis,
                       const TByteStatistics& stats, std::optional<std::uint64_t> offset)
{
    TFileReport report;
    report.Path = path;
    report.Run = run;
    report.Stats = stats;
    report.Extra = ComputeExtraFigures(stats);
    report.Offset = offset;
    report.Blocks = analysis.Blocks;
    return report;
}

// The entropy along the file, block by block, over the whole file's span
// (size: its size at opening, unknown for a stream) with the region shaded.
TPlotRequest BlocksPlot(const TStatsOptions& options, const TFileReport& report, std::uint64_t size)
{
    TPlotRequest plot;
    plot.Entropy = true;
    const std::uint64_t start = report.Offset.value_or(0);
    const std::uint64_t end = start + report.Stats.FileSize;
    for (const TBlockFigures& block : report.Blocks->Figures())
        plot.Blocks.push_back({start + block.Offset, block.Length, block.Figures.Entropy});
    plot.Span = {0, size != UnknownFileSize ? std::max(size, end) : end};
    if (options.Region)
        plot.Region = TFileSpan{start, end - start};
    plot.Title = "Entropy of " + PrintablePath(report.Path) + " in blocks of " +
                 std::to_string(report.Blocks->Size()) + " bytes";
    return plot;
}

// The histogram of the record's counts.
TPlotRequest CountsPlot(const TStatsOptions& options, const TFileReport& report)
{
    TPlotRequest plot;
    plot.Counts = report.Stats.ByteCounts;
    plot.Logarithmic = options.PlotLog;
    plot.Title = "Byte counts of " + (report.Files ? std::to_string(*report.Files) +
                                                         (*report.Files == 1 ? " file" : " files")
                                                   : PrintablePath(report.Path));
    return plot;
}

// The plot of the record written last: the entropy along its blocks, or
// the histogram of its counts. size: the file's size at opening, if known.
bool Plot(const TStatsOptions& options, const TFileReport& report,
          std::uint64_t size = UnknownFileSize)
{
    if (options.Plot.empty())
        return true;
    const std::string problem =
        WritePlot(options.Plot,
                  report.Blocks ? BlocksPlot(options, report, size) : CountsPlot(options, report));
    if (problem.empty())
        return true;
    Complain(PrintablePath(options.Plot) + ": the plot cannot be written (" + problem + ").");
    return false;
}

// The total of record files written earlier; nothing is written unless all
// of them were read and every record was accepted.
int Merge(const TStatsOptions& options, TOutput& output)
{
    TRecordMerge merge;
    for (const std::string& path : options.Paths) {
        TInput input(path, path == "-");
        TAnalysis analysis{input.Ready()};
        if (analysis.Analysed())
            analysis = merge.TryInput(input.Handle());
        if (!analysis.Analysed()) {
            Complain(path, analysis);
            return 1;
        }
    }
    TReportLayout layout = options.Layout;
    layout.SeveralRecords = false;
    // A run of its own, so that the total is never taken for one of its parts'.
    TFileReport report = merge.Total();
    report.Run = NewRunId();
    if (!output.Write(ReportPrologue(layout)) || !output.Write(ReportEntry(layout, report, true)) ||
        !output.Write(ReportEpilogue(layout)))
        return 1;
    return Plot(options, report) ? 0 : 1;
}

int Analyse(const TStatsOptions& options, TOutput& output)
{
    const std::size_t records =
        (options.Total == tmOnly ? 0 : options.Paths.size()) + (options.Total != tmNone ? 1 : 0);
    TReportLayout layout = options.Layout;
    layout.Region = options.Region;
    layout.Blocks = options.BlockSize > 0;
    // Blocks are objects of their own in JSON: an array.
    layout.SeveralRecords = records > 1 || (layout.Blocks && layout.Format == rfJson);
    TAnalysisScope scope;
    scope.Offset = options.Offset;
    scope.Length = options.Length;
    scope.BlockSize = options.BlockSize;
    scope.BlockCounts = options.BlockCounts;
    const std::optional<std::uint64_t> offset =
        options.Region ? std::optional<std::uint64_t>(options.Offset) : std::nullopt;
    const int progressFd = IsTerminal(StandardError) ? StandardError : -1;
    int status = 0;
    if (!output.Write(ReportPrologue(layout)))
        return 1;
    bool first = true;
    TRecordMerge total;
    const bool perFile = options.Total != tmOnly;
    // Each file's report is made where it was analysed, on a worker thread
    // for most files.
    // With a total, every record names the run, which ties the total to them.
    const std::string run = options.Total != tmNone ? NewRunId() : std::string();
    const auto finish = [&layout, perFile, &run, offset](const std::string& path,
                                                         const TAnalysis& analysis,
                                                         const TByteStatistics& stats) {
        if (!analysis.Analysed() || !perFile)
            return std::string();
        return ReportBody(layout, FileReport(path, run, analysis, stats, offset));
    };
    TScanOptions scan;
    scan.Threads = options.Threads;
    scan.SerialSums = layout.Ent; // ent's figures cost a second look at every byte
    // --threads 1 asks for one thread in all, so no file is read ahead.
    TAnalysisQueue queue(
        options.Paths, progressFd, scan,
        options.Threads == 1 ? 0 : TAnalysisQueue::WorkersFor(options.Paths.size()), finish, scope);
    TAnalysis analysis;
    TByteStatistics stats;
    std::string text;
    // The record the plot shows: the one file's, or the total's.
    TFileReport plotted;
    std::uint64_t plottedSize = UnknownFileSize;
    bool plot = !options.Plot.empty();
    for (const std::string& path : options.Paths) {
        // No work comes after the last file's: the pool's threads end with
        // their part of it, and the exit finds none asleep to wake.
        if (&path == &options.Paths.back())
            TReaderPool::Shared().EndIdleThreads();
        queue.Next(analysis, stats, text);
        if (!analysis.Analysed()) {
            plot = false;
        } else if (options.Total == tmNone) {
            plotted = FileReport(path, run, analysis, stats, offset);
            plottedSize = analysis.SizeAtOpening;
        }
        if (!analysis.Analysed()) {
            status = 1;
            Complain(path, analysis);
            continue;
        }
        // The figures are right for the bytes that were there: said, not
        // failed.
        if (analysis.PastTheEnd)
            Complain(PrintablePath(path) + ": the region asks for bytes past the end; " +
                     std::to_string(stats.FileSize) +
                     (stats.FileSize == 1 ? " byte was there." : " bytes were there."));
        if (options.Total != tmNone) {
            try {
                total.Add(stats.ByteCounts, 1);
            } catch (const TRecordError& error) {
                Complain(PrintablePath(path) + ": " + error.what());
                return 1;
            }
        }
        if (!perFile)
            continue;
        if (!output.Write(ReportSeparator(layout, first) + text))
            return 1;
        first = false;
    }
    if (options.Total != tmNone) {
        TFileReport report = total.Total();
        report.Run = run;
        if (!output.Write(ReportEntry(layout, report, first)))
            return 1;
        plotted = report;
        plot = !options.Plot.empty();
    }
    if (!output.Write(ReportEpilogue(layout)))
        return 1;
    if (plot && !Plot(options, plotted, plottedSize))
        return 1;
    return status;
}

int Run(int argc, char** argv)
{
    TOutput output;
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    const TStatsCommand command = ParseStatsCommand(std::vector<std::string_view>(
        arguments.begin() + std::min<std::size_t>(arguments.size(), 1), arguments.end()));
    switch (command.Action) {
    case saHelp:
        return output.Write(Help) ? 0 : 1;
    case saVersion:
        return output.Write(Version) ? 0 : 1;
    case saUsageError:
        return UsageError(command.Problem);
    case saRun:
        break;
    }
    TStatsOptions options = command.Options;
    if (options.Paths.empty()) {
        // Standard input, as other filters read it; but nobody types bytes
        // for this on a terminal, where the usage is more help than a wait.
        if (IsTerminal(StandardInput))
            return UsageError(options.Merge ? "no records given" : "no file given");
        options.Paths.emplace_back("-");
    }
    if (!options.Plot.empty() && !PlotsAvailable()) {
        Complain("--plot: plots are not available in this build");
        return 1;
    }
    // Every reading thread is one of the pool's: --threads bounds them all.
    if (options.Threads > 0)
        TReaderPool::Shared().SetLimit(options.Threads);
    return options.Merge ? Merge(options, output) : Analyse(options, output);
}

} // namespace

int main(int argc, char** argv)
{
    ShareHeapsUnderAnAddressSpaceLimit();
    ReserveStandardDescriptors();
    // A closed pipe shows up as EPIPE from write instead of ending the program.
    IgnoreBrokenPipes();
    InstallInterruptHandlers();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Where no file's analysis took it (the command line's own copy, a
        // report's text): said without allocating anything more.
        constexpr char message[] = "tolvane-stats: out of memory\n";
        ::WriteAll(StandardError, message, sizeof message - 1);
        return 1;
    }
}
