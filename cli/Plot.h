#pragma once
// Pictures of the figures, drawn with cairo into a PNG or SVG file: the
// histogram of the 256 byte counts, and the entropy along a file, block by
// block. A build without cairo has none (PlotsAvailable is false).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The picture's layout, in pixels (SVG: points) from the top-left corner:
// the plotting area is PlotWidth x PlotHeight at (PlotLeft, PlotTop), its
// bottom row just above the x axis. The histogram's bar of value v covers
// the BarWidth columns from PlotLeft + v * BarWidth; the entropy plot maps
// its span of offsets onto the PlotWidth columns.
struct TPlotLayout {
    static constexpr int Width = 880, Height = 520;
    static constexpr int PlotLeft = 88, PlotTop = 44;
    static constexpr int BarWidth = 3;
    static constexpr int PlotWidth = 256 * BarWidth, PlotHeight = 400;
    // Bars and areas are filled in this colour, 0xRRGGBB.
    static constexpr std::uint32_t FillColour = 0x3C78B4;
    // A region's span is shaded in this one behind the entropy plot, and
    // marked by a strip in MarkColour in the rows MarkTop to PlotTop - 2
    // above it, which no area covers.
    static constexpr std::uint32_t RegionColour = 0xF0E0B0;
    static constexpr std::uint32_t MarkColour = 0xD07820;
    static constexpr int MarkTop = PlotTop - 8;
};

enum TPlotFileType { pfPng, pfSvg };

// The type a plot file's name asks for: FILE.png or FILE.svg (the case of
// the extension does not matter); none for any other name.
std::optional<TPlotFileType> PlotFileTypeOf(const std::string& path);

bool PlotsAvailable();

// The histogram of counts: bar v is counts[v] / max * PlotHeight high,
// rounded to whole pixels, or with logarithmic, log(1 + counts[v]) /
// log(1 + max) * PlotHeight; max is the largest count. Axes: the byte value
// (0 to 255) and the count, with title above. Returns the reason when the
// file cannot be written ("Permission denied"), else an empty string.
std::string WriteHistogramPlot(const std::string& path,
                               const std::array<std::uint64_t, 256>& counts, bool logarithmic,
                               const std::string& title);

// One block of a file: Length bytes from Offset (in the file, from its
// start), of Entropy bits per byte (0 to 8).
struct TEntropyBlock {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
    double Entropy = 0;
};

// The span of a file that was analysed: Length bytes from Offset.
struct TFileSpan {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
};

// The entropy along a file: each block an area from the x axis up to its
// entropy (8 at the top), over the columns of its offsets. The x axis spans
// span (the whole file, or the region analysed), labelled in file offsets
// with binary units (B, KiB, MiB, GiB, TiB); a region, given as region, is
// shaded within the whole file's span. Returns the reason when the file
// cannot be written, else an empty string.
std::string WriteEntropyPlot(const std::string& path, const std::vector<TEntropyBlock>& blocks,
                             const TFileSpan& span, const std::optional<TFileSpan>& region,
                             const std::string& title);
