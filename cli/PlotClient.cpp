// The plots of tolvane-stats, drawn by its plotting helper (tolvane-plot),
// which it finds at TOLVANE_PLOT_HELPER from its own folder.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli/Plot.h"
#include "cli/PlotRequest.h"
#include "sys/Files.h"
#include "sys/Process.h"

namespace {

// The helper's path: TOLVANE_PLOT_HELPER from the program's own folder,
// each "../" of it a folder up. Empty when the program's file is unknown.
std::string HelperPath()
{
    const std::string program = ProgramFile();
    if (program.empty())
        return {};
    // Folders without their last slash: the root is "".
    std::string folder = program.substr(0, program.rfind('/'));
    std::string_view way = TOLVANE_PLOT_HELPER;
    while (way.substr(0, 3) == "../") {
        folder.resize(std::min(folder.size(), folder.rfind('/')));
        way.remove_prefix(3);
    }
    return folder + '/' + std::string(way);
}

} // namespace

bool PlotsAvailable()
{
    return true;
}

std::string WritePlot(const std::string& path, const TPlotRequest& request)
{
    const std::optional<TPlotFileType> type = PlotFileTypeOf(path);
    if (!type)
        return "not a .png or .svg file";
    const std::string helper = HelperPath();
    if (helper.empty())
        return "the plotting helper cannot be found: the program does not know its own folder";
    const THandle file = FileCreate(path);
    if (file < 0)
        return std::strerror(errno);
    const TProcessOutcome run =
        ProcessRun(helper, {*type == pfSvg ? "svg" : "png"}, PlotRequestText(request), file);
    FileClose(file);
    if (!run.Ran)
        return "the plotting helper " + helper + " cannot be run: " + std::strerror(run.Error);
    if (run.Status == 0)
        return {};
    std::string reason = run.Errors;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    if (!reason.empty())
        return reason;
    return run.Status < 0 ? "the plotting helper was stopped by a signal"
                          : "the plotting helper ended with status " + std::to_string(run.Status);
}
