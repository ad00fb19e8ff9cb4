#pragma once
// What tolvane-stats asks its plotting helper (tolvane-plot) to draw, as
// text on the helper's standard input: the figures of one plot, exactly,
// and its title.
#include <optional>
#include <string>
#include <string_view>

#include "cli/Plot.h"

std::string PlotRequestText(const TPlotRequest& request);
// The request a text gives; none for a text that is not one whole request.
std::optional<TPlotRequest> ReadPlotRequest(std::string_view text);
