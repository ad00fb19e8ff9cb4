/*
 * Turns the command line into a TStatsCommand: an action, and either the options of a run or the
 * text of a usage error. Arguments are taken from left to right, with small helpers that turn
 * formats, thread counts and sizes into values and report failure by their return value. The first
 * bad argument ends the parse. Checks that concern several options wait until all arguments are
 * seen, since options may come in any order. Nothing is printed or opened here; the caller acts on
 * the result.
 */
#include "cli/StatsOptions.h"

#include "cli/Plot.h"
#include "cli/TextEscapes.h"

namespace {

// Names match exactly, in lower case only; format keeps its old value when the name is unknown.
bool ParseFormat(std::string_view name, TReportFormat& format)
{
    if (name == "text")
        format = rfText;
    else if (name == "csv")
        format = rfCsv;
    else if (name == "json")
        format = rfJson;
    else if (name == "jsonl")
        format = rfJsonLines;
    else
        return false;
    return true;
}

bool ParseThreads(std::string_view text, unsigned& threads)
{
    // Two characters at most, so the sum below cannot overflow. A leading zero counts as one of
    // them: "08" gives 8, but "008" is refused.
    if (text.empty() || text.size() > 2)
        return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 64)
        return false;
    // Written only after every check, so a refused text leaves threads as it was.
    threads = value;
    return true;
}

// The value of an option that takes one: "--name=VALUE", or the next
// argument; false when there is none.
bool OptionValue(const std::vector<std::string_view>& args, std::size_t& i, std::string_view name,
                 std::string_view& value)
{
    const std::string_view arg = args[i];
    // The '=' must follow the name directly. "--offset=" yields an empty value and still returns
    // true; ParseSize then refuses it for having no digits.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size())
        return false;
    // Moves the caller's index too, so that its loop does not read the value again as an argument.
    // The value is taken even when it begins with '-'.
    value = args[++i];
    return true;
}

// True for the bare name or the name with "=VALUE", so a longer word that merely begins with the
// name is not taken for it.
bool IsOption(std::string_view arg, std::string_view name)
{
    return arg == name ||
           (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

TStatsCommand Problem(std::string problem)
{
    // A fresh command: options parsed before the error are dropped.
    TStatsCommand command;
    command.Action = saUsageError;
    command.Problem = std::move(problem);
    return command;
}

} // namespace

// Decimal digits, then at most one suffix letter in either case. No sign, space or second letter
// passes: "4K" is 4096, "4KB" is refused.
std::optional<std::uint64_t> ParseSize(std::string_view text)
{
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
        // Tested before multiplying, as unsigned arithmetic would wrap silently. The maximum
        // 18446744073709551615 passes: before its last digit, value equals (UINT64_MAX - 5) / 10.
        // With a last 6 the limit is one less, and the text is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (digits == 0)
        return std::nullopt;
    const std::string_view suffix = text.substr(digits);
    if (suffix.empty())
        return value;
    if (suffix.size() != 1)
        return std::nullopt;
    int shift = 0;
    switch (suffix[0]) {
    case 'K':
    case 'k':
        shift = 10;
        break;
    case 'M':
    case 'm':
        shift = 20;
        break;
    case 'G':
    case 'g':
        shift = 30;
        break;
    case 'T':
    case 't':
        shift = 40;
        break;
    default:
        return std::nullopt;
    }
    // Refuses values whose high bits the shift would lose: with T, 16777215 is the largest that
    // fits.
    if (value > (UINT64_MAX >> shift))
        return std::nullopt;
    return value << shift;
}

TStatsCommand ParseStatsCommand(const std::vector<std::string_view>& args)
{
    TStatsCommand command;
    TStatsOptions& options = command.Options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasNext = i + 1 < args.size();
        // "-" and an empty argument count as paths. optionsEnded is tested first, so a second "--"
        // is a path as well.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options.Paths.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            // Ends the parse at once: later arguments are not looked at, but an error before this
            // one has already been returned.
            command.Action = saHelp;
            return command;
        } else if (arg == "--version") {
            command.Action = saVersion;
            return command;
        } else if (arg == "-s" || arg == "--summary") {
            options.Layout.Summary = true;
        } else if (arg == "--total") {
            options.Total = tmAlso;
        } else if (arg == "--total=only") {
            options.Total = tmOnly;
        } else if (arg == "--merge") {
            options.Merge = true;
        } else if (arg == "--ent") {
            options.Layout.Ent = true;
        } else if (arg.starts_with("-f") || arg == "--format" || arg.starts_with("--format=")) {
            // Three spellings: "--format=json", "-fjson", and "-f" or "--format" with the next
            // argument. Anything else starting with "-f" is read as a format name too. When
            // repeated, the last format holds.
            std::string_view name;
            if (arg.starts_with("--format="))
                name = arg.substr(9);
            else if (arg.starts_with("-f") && arg.size() > 2)
                name = arg.substr(2); // -fjson
            else if (hasNext)
                name = args[++i];
            else
                return Problem(std::string("option '").append(arg) + "' needs a format");
            if (!ParseFormat(name, options.Layout.Format))
                return Problem(std::string("unknown format '").append(PrintablePath(name)) +
                               "' (text, csv, json or jsonl)");
        } else if (arg == "--threads" || arg.starts_with("--threads=")) {
            std::string_view count;
            if (arg.starts_with("--threads="))
                count = arg.substr(10);
            else if (hasNext)
                count = args[++i];
            else
                return Problem("option '--threads' needs a number");
            if (!ParseThreads(count, options.Threads))
                return Problem(std::string("invalid thread count '").append(PrintablePath(count)) +
                               "' (1 to 64)");
        } else if (arg == "--plot" || arg.starts_with("--plot=")) {
            if (arg.starts_with("--plot="))
                options.Plot = arg.substr(7);
            else if (hasNext)
                options.Plot = args[++i];
            else
                return Problem("option '--plot' needs a file name (FILE.png or FILE.svg)");
            if (!PlotFileTypeOf(options.Plot))
                return Problem("plot file '" + PrintablePath(options.Plot) +
                               "' is neither FILE.png nor FILE.svg");
        } else if (IsOption(arg, "--offset") || IsOption(arg, "--length") ||
                   IsOption(arg, "--blocks")) {
            // Without '=', find gives npos and substr keeps the whole argument.
            const std::string_view name = arg.substr(0, arg.find('='));
            std::string_view text;
            if (!OptionValue(args, i, name, text))
                return Problem(std::string("option '").append(name) + "' needs a size");
            const std::optional<std::uint64_t> size = ParseSize(text);
            if (!size)
                return Problem(std::string("invalid size '").append(PrintablePath(text)) +
                               "' for " + std::string(name) +
                               " (a number of bytes, with K, M, G or T for binary multiples)");
            if (name == "--offset") {
                options.Offset = *size;
                // Set even for offset 0, so that an explicit region is told apart from a whole
                // file.
                options.Region = true;
            } else if (name == "--length") {
                options.Length = *size;
                options.Region = true;
            } else if (*size == 0) {
                // Zero is refused because a BlockSize of 0 means that no blocks were asked for.
                // "--length 0" is accepted.
                return Problem("--blocks needs a block size of at least 1 byte");
            } else {
                options.BlockSize = *size;
            }
        } else if (arg == "--block-counts") {
            options.BlockCounts = true;
        } else if (arg == "--plot-log") {
            options.PlotLog = true;
        } else {
            return Problem(std::string("unknown option '").append(PrintablePath(arg)) + "'");
        }
    }
    // From here on the options are checked against each other; only the first conflict found is
    // reported.
    if (options.BlockCounts && options.BlockSize == 0)
        return Problem("--block-counts goes with --blocks SIZE");
    if (options.BlockCounts && options.Layout.Format != rfJson &&
        options.Layout.Format != rfJsonLines)
        return Problem("--block-counts writes the counts in JSON: add -f json or -f jsonl");
    if (options.BlockSize && options.Layout.Format == rfCsv && options.Total != tmNone)
        return Problem("with --blocks, CSV is the table of blocks, which has no row for a total");
    if (options.Merge && (options.Region || options.BlockSize))
        return Problem("--merge reads records; --offset, --length and --blocks go with files");
    if (options.BlockSize && !options.Plot.empty() && options.Total != tmNone)
        return Problem("--plot with --blocks draws the entropy along one file; a total has no "
                       "blocks");
    if (options.PlotLog && options.BlockSize)
        return Problem("--plot-log is for the histogram; with --blocks the plot is the entropy "
                       "along the file");
    if (options.PlotLog && options.Plot.empty())
        return Problem("--plot-log goes with --plot FILE");
    // No path at all passes, as the caller then reads standard input. --merge may name several
    // files because it writes a single record.
    if (!options.Plot.empty() && !options.Merge && options.Total == tmNone &&
        options.Paths.size() > 1)
        return Problem("--plot draws one histogram: name one file, or add --total");
    if (options.Merge && options.Total != tmNone)
        return Problem("--merge writes a total already; --total does not go with it");
    return command;
}
