#pragma once
// What tolvane-stats asks its plotting helper (tolvane-plot) to draw, as
// text on the helper's standard input: the figures of one plot, exactly,
// and its title.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Plot.h"

struct TPlotRequest {
    bool Entropy = false; // the entropy along a file; else the histogram
    std::string Title;
    // The histogram's.
    std::array<std::uint64_t, 256> Counts{};
    bool Logarithmic = false;
    // The entropy plot's.
    std::vector<TEntropyBlock> Blocks;
    TFileSpan Span;
    std::optional<TFileSpan> Region;
};

std::string PlotRequestText(const TPlotRequest& request);
// The request a text gives; none for a text that is not one whole request.
std::optional<TPlotRequest> ReadPlotRequest(std::string_view text);
