#include "cli/StatsOptions.h"

#include "cli/Plot.h"
#include "cli/TextEscapes.h"

namespace {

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
    threads = value;
    return true;
}

TStatsCommand Problem(std::string problem)
{
    TStatsCommand command;
    command.Action = saUsageError;
    command.Problem = std::move(problem);
    return command;
}

} // namespace

TStatsCommand ParseStatsCommand(const std::vector<std::string_view>& args)
{
    TStatsCommand command;
    TStatsOptions& options = command.Options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasNext = i + 1 < args.size();
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options.Paths.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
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
        } else if (arg == "--plot-log") {
            options.PlotLog = true;
        } else {
            return Problem(std::string("unknown option '").append(PrintablePath(arg)) + "'");
        }
    }
    if (options.PlotLog && options.Plot.empty())
        return Problem("--plot-log goes with --plot FILE");
    if (!options.Plot.empty() && !options.Merge && options.Total == tmNone &&
        options.Paths.size() > 1)
        return Problem("--plot draws one histogram: name one file, or add --total");
    if (options.Merge && options.Total != tmNone)
        return Problem("--merge writes a total already; --total does not go with it");
    return command;
}
