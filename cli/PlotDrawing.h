#pragma once
// The plots drawn with cairo, into a file opened for writing: in the
// plotting helper (tolvane-plot), which alone links cairo, and in the
// plots' own tests. Each returns the reason the picture could not be
// written ("No space left on device"), else an empty string.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Plot.h"
#include "cli/PlotRequest.h"
#include "sys/Files.h"

// The histogram of counts: bar v is counts[v] / max * PlotHeight high,
// rounded to whole pixels, or with logarithmic, log(1 + counts[v]) /
// log(1 + max) * PlotHeight; max is the largest count. Axes: the byte value
// (0 to 255) and the count, with title above.
std::string DrawHistogramPlot(THandle output, TPlotFileType type,
                              const std::array<std::uint64_t, 256>& counts, bool logarithmic,
                              const std::string& title);

// The entropy along a file: each block an area from the x axis up to its
// entropy (8 at the top), over the columns of its offsets. The x axis spans
// span (the whole file, or the region analysed), labelled in file offsets
// with binary units (B, KiB, MiB, GiB, TiB); a region, given as region, is
// shaded within the whole file's span.
std::string DrawEntropyPlot(THandle output, TPlotFileType type,
                            const std::vector<TEntropyBlock>& blocks, const TFileSpan& span,
                            const std::optional<TFileSpan>& region, const std::string& title);

// The plot a request asks for.
std::string DrawPlot(THandle output, TPlotFileType type, const TPlotRequest& request);
