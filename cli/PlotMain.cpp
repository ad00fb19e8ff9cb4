// tolvane-plot: the plotting helper of tolvane-stats, not a program for
// users. Reads one request (PlotRequest.h) on its standard input and draws
// the plot into its standard output, a file tolvane-stats created, as PNG
// or SVG (its one argument). On failure it writes the reason alone to its
// standard error and ends with status 1; a wrong call ends with status 2.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/PlotDrawing.h"
#include "cli/PlotRequest.h"
#include "sys/Files.h"
#include "sys/Terminal.h"

namespace {

constexpr THandle Input = 0, Output = 1, Errors = 2;

int Fail(const std::string& reason, int status)
{
    const std::string line = reason + '\n';
    WriteAll(Errors, line.data(), line.size());
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view type = argc == 2 ? argv[1] : "";
    if (type != "png" && type != "svg")
        return Fail("tolvane-plot draws the plots of tolvane-stats: "
                    "tolvane-stats --plot FILE.png|FILE.svg",
                    2);
    std::string request;
    char buffer[65536];
    for (;;) {
        const std::int64_t got = FileRead(Input, buffer, sizeof buffer);
        if (got < 0)
            return Fail(std::strerror(errno), 1);
        if (got == 0)
            break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::optional<TPlotRequest> plot = ReadPlotRequest(request);
    if (!plot)
        return Fail("the plotting helper was given no whole request", 2);
    const std::string problem = DrawPlot(Output, type == "svg" ? pfSvg : pfPng, *plot);
    return problem.empty() ? 0 : Fail(problem, 1);
}
