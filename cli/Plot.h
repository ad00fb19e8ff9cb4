#pragma once
// Pictures of the figures in a PNG or SVG file: the histogram of the 256
// byte counts, and the entropy along a file, block by block. They are drawn
// with cairo by a helper program of their own, so that tolvane-stats itself
// neither links nor loads cairo and the two dozen libraries it brings. A
// build without cairo has none (PlotsAvailable is false).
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

// One plot: the histogram of a record's counts, or the entropy along a
// file's blocks (see PlotDrawing.h for what each shows), with its title.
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

// Creates or empties the file at path and has the plotting helper draw the
// plot into it; returns the reason it could not be written ("Permission
// denied"), else an empty string.
std::string WritePlot(const std::string& path, const TPlotRequest& request);
