// The plots of a build without cairo (the Windows build): there are none,
// and every attempt says so.
#include "cli/Plot.h"

namespace {

constexpr char NoPlots[] = "plots are not available in this build";

} // namespace

bool PlotsAvailable()
{
    return false;
}

std::string WritePlot(const std::string&, const TPlotRequest&)
{
    return NoPlots;
}
