// tolvane-stats: the figures of Tolvane's window for one or more files, as
// text, CSV or JSON on standard output.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "app/cli/FileAnalysis.h"
#include "app/cli/StatsReport.h"

namespace {

constexpr char Program[] = "tolvane-stats";
constexpr char Version[] = "tolvane-stats 1.1\n";

constexpr char Usage[] = "Usage: tolvane-stats [-f text|csv|json] [--] FILE...\n";

constexpr char Help[] = R"(Usage: tolvane-stats [OPTION]... [--] FILE...
Prints the byte composition of each FILE: the figures that Tolvane shows in
its window, and also the entropy, the chi-square statistic, the mean and the
number of distinct byte values. FILE "-" is standard input, read to its end
(write ./- for a file of that name).

Options:
  -f, --format FORMAT  text (the default), csv or json
  -h, --help           print this help and exit
      --version        print the version and exit
  --                   end of options: every argument after it is a FILE

Figures (the window's names):
  FileSize        bytes in the file (for standard input: bytes read)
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
  Mean            the arithmetic mean of the bytes
  DistinctValues  byte values that occur
  For an empty file every count is 0, Entropy and DistinctValues are 0, and
  Mean and ChiSquare are undefined: null in JSON, "undefined" in text.

Formats:
  text  a readable report per file: the figures above, the byte counts as a
        16 x 16 table (rows: high nibble, columns: low nibble, with their
        sums), the bit counts, the four pair tables and the bar lengths;
        reports of several files are separated by a blank line
  csv   one table: a header row, then one row per file and byte value:
          file,value,count,fraction,bar_length,bit_pattern
        value in decimal, fraction = count / size (empty for an empty file),
        bit_pattern bit 0 first, like "0100 0001"; several files follow each
        other in the same table, told apart by the file column; lines end
        in LF, fields with a comma, quote or line break are quoted
  json  one object per file with the fields above and Path; when several
        FILEs are given, an array of them. A path that is not valid UTF-8
        has its invalid bytes as U+FFFD in Path and all its bytes in
        PathHex

On a terminal, a progress bar on standard error shows for files that take
longer than half a second.

Exit status: 0 when every FILE was analysed; 1 when one could not be (the
others are still reported) or the output could not be written; 2 for a
usage error.
)";

// Writes all of text to fd; false on failure with errno set.
bool WriteAll(int fd, std::string_view text)
{
    // write may take only part of the text, so the loop drops what was accepted and offers the
    // rest: of 10 bytes with 4 taken, 6 remain. Empty text succeeds without a call.
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0) {
            // A signal arrived before any byte was written, so the same text is offered again.
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The message is joined into one string first, so that it is handed over in one piece. A failure
// to write it is ignored, as standard error is where it would be reported.
void Complain(const std::string& text)
{
    WriteAll(STDERR_FILENO, std::string(Program) + ": " + text + "\n");
}

// Returns the exit status, so that main can return the call itself. Both messages go to standard
// error, and main calls this only before it writes any report.
int UsageError(const std::string& problem)
{
    Complain(problem);
    WriteAll(STDERR_FILENO, std::string(Usage) + "Try 'tolvane-stats --help' for more.\n");
    return 2;
}

// Names must match exactly, case included, so "JSON" is refused. On false, format keeps its former
// value.
bool ParseFormat(std::string_view name, TReportFormat& format)
{
    if (name == "text")
        format = rfText;
    else if (name == "csv")
        format = rfCsv;
    else if (name == "json")
        format = rfJson;
    else
        return false;
    return true;
}

// Output goes out as each file is done. A reader that went away (head) ends
// the run quietly; any other failure is reported once.
class TOutput {
public:
    // Once a write has failed, this and each later call return false, so main can stop at the
    // first false.
    bool Write(std::string_view text)
    {
        if (Failed_)
            return false;
        if (WriteAll(STDOUT_FILENO, text))
            return true;
        Failed_ = true;
        // errno is still the one WriteAll left, since nothing in between makes a system call.
        if (errno != EPIPE)
            Complain(std::string("write error: ") + std::strerror(errno));
        return false;
    }

private:
    bool Failed_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    // A closed pipe shows up as EPIPE from write instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);

    TReportFormat format = rfText;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The empty test comes before arg[0], which needs at least one character. An empty
        // argument thus counts as a path, and so does a lone "-".
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            paths.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            // Arguments are taken from left to right, so this ends the run before later ones are
            // looked at, while a bad option before it has already returned 2.
            return WriteAll(STDOUT_FILENO, Help) ? 0 : 1;
        } else if (arg == "--version") {
            return WriteAll(STDOUT_FILENO, Version) ? 0 : 1;
        } else if (arg.starts_with("-f") || arg == "--format" || arg.starts_with("--format=")) {
            // A bare -f or --format takes the next argument, whatever it looks like: "-f -- x"
            // asks for a format named "--" and is refused. When the option is repeated, the last
            // one holds.
            std::string_view name;
            if (arg.starts_with("--format=")) {
                name = arg.substr(9);
            } else if (arg.starts_with("-f") && arg.size() > 2) {
                name = arg.substr(2); // -fjson
            } else if (i + 1 < argc) {
                name = argv[++i];
            } else {
                return UsageError(std::string("option '").append(arg) + "' needs a format");
            }
            if (!ParseFormat(name, format))
                return UsageError(std::string("unknown format '").append(PrintablePath(name)) +
                                  "' (text, csv or json)");
        } else {
            return UsageError(std::string("unknown option '").append(PrintablePath(arg)) + "'");
        }
    }
    if (paths.empty())
        return UsageError("no file given");

    // Counts the paths given, not the files that succeed: with two paths of which one fails, JSON
    // is still framed as an array, here of one object.
    const bool severalPaths = paths.size() > 1;
    // Depends on standard error alone, so a bar can also show while standard output goes to a
    // file.
    const int progressFd = ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
    TOutput output;
    int status = 0;
    if (!output.Write(ReportPrologue(format, severalPaths)))
        return 1;
    bool first = true;
    TFileReport report;
    for (const std::string& path : paths) {
        // Only the text of the path is tested, so "-" means standard input after "--" too. One
        // report object serves all files; its Stats are used only when the result is arAnalysed.
        const TAnalysis analysis = AnalysePath(path, path == "-", progressFd, report.Stats);
        if (analysis.Result != arAnalysed) {
            status = 1;
            std::string problem = PrintablePath(path) + ": ";
            if (analysis.Result == arCannotOpen)
                problem += "This file cannot be opened.";
            else
                problem += std::string("This file cannot be read (") +
                           std::strerror(analysis.Error) + ").";
            Complain(problem);
            // Skipping the rest leaves first as it was: if the first path fails and the second
            // succeeds, the second is still passed on as the first report.
            continue;
        }
        report.Path = path;
        report.Extra = ComputeExtraFigures(report.Stats);
        if (!output.Write(ReportEntry(format, report, first, severalPaths)))
            return 1;
        first = false;
    }
    // Reached even when some files failed, so the framing begun by the prologue is completed.
    // After a failed write the run has already returned 1.
    if (!output.Write(ReportEpilogue(format, severalPaths)))
        return 1;
    return status;
}
