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

std::string WriteHistogramPlot(const std::string&, const std::array<std::uint64_t, 256>&, bool,
                               const std::string&)
{
    return NoPlots;
}

std::string WriteEntropyPlot(const std::string&, const std::vector<TEntropyBlock>&,
                             const TFileSpan&, const std::optional<TFileSpan>&, const std::string&)
{
    return NoPlots;
}
