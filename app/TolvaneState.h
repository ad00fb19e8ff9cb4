#pragma once
// The main window's state: layout values, flags, path texts, statistics,
// selection, pointer-tracking feedback and the eight grids, with everything
// the window decides and draws on it. Nothing here needs a window: drawing
// goes through a TCanvas, so the whole picture can be built on a recording
// canvas as well as on the window's surface.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ByteStatistics.h"
#include "Canvas.h"
#include "CellGrid.h"
#include "FileScan.h"

// The criteria a double click can select. First and Second are bit numbers.
enum TSelectionKind : std::uint8_t {
    skBitSet = 0,           // bit First set
    skBothSet = 1,          // bits First and Second both set
    skNeitherSet = 2,       // both clear
    skClearSet = 3,         // bit First clear and bit Second set
    skSameValue = 4,        // equal
    skDifferentValues = 5,  // different
    skAtLeastOneSet = 6,
    skAtLeastOneClear = 7,
};

// One drawing step of a pointer event, in the order the event produced them.
struct TTrackAction {
    enum TKind : std::uint8_t {
        akBar,        // the histogram bar of Value in Color (the pen colour is restored)
        akPathStrip,  // the path strip cleared and Text written
        akCaptions,   // captions of pair grid Grid at (Column, Row) in Color
    };
    TKind Kind = akBar;
    std::uint8_t Value = 0;
    TColor Color = 0;
    int Grid = 0;
    std::int16_t Column = 0;
    std::int16_t Row = 0;
    std::string Text;

    static TTrackAction Bar(std::uint8_t value, TColor color)
    {
        TTrackAction action;
        action.Kind = akBar;
        action.Value = value;
        action.Color = color;
        return action;
    }
    static TTrackAction PathStrip(const std::string& text)
    {
        TTrackAction action;
        action.Kind = akPathStrip;
        action.Text = text;
        return action;
    }
    static TTrackAction Captions(int grid, std::int16_t column, std::int16_t row, TColor color)
    {
        TTrackAction action;
        action.Kind = akCaptions;
        action.Grid = grid;
        action.Column = column;
        action.Row = row;
        action.Color = color;
        return action;
    }
    friend bool operator==(const TTrackAction&, const TTrackAction&) = default;
};

// What a pointer event decided: the two status texts and the drawing steps.
// The new path text is already in PathText.
struct TTrackResult {
    std::string LeftText;
    std::string RightText;
    std::vector<TTrackAction> Actions;
};

// What a double click did.
enum class TDoubleClick { Nothing, CopyPath, SelectionChanged };

class TTolvaneState : public TByteStatistics {
public:
    TTolvaneState();
    virtual ~TTolvaneState();

    // Fixes the layout values from the window's outer size and the left status
    // bar's width once its description has been applied, and creates the grids.
    void InitLayout(int width, int height, int leftStatusBarWidth);

    // Empties every trace of an analysis and ends a selection; draws nothing.
    // FileSize, BitsSet, BitsClear and PathParts keep their values.
    void ClearAnalysis();
    // Analyses the file. Anything but ssAnalysed leaves the state cleared
    // (FileLoaded false): the file cannot be opened, a read failed, memory
    // ran out, or the observer cancelled the scan.
    TScanStatus AnalyseFile(const std::string& path, TScanObserver* observer = nullptr);
    // How AnalyseFile scans a file: ScanFile. Tests put byte sources that
    // fail, block or crawl in its place; the program never changes it.
    using TFileScanner =
        std::function<TScanResult(const std::string& path, TByteStatistics& stats,
                                  const std::array<std::uint8_t, 8>& bitMasks,
                                  std::int16_t barMaxLength, const TScanOptions& options)>;
    TFileScanner Scanner = [](const std::string& path, TByteStatistics& stats,
                              const std::array<std::uint8_t, 8>& bitMasks,
                              std::int16_t barMaxLength, const TScanOptions& options) {
        return ScanFile(path, stats, bitMasks, barMaxLength, options);
    };

    // Draws the whole picture of the current analysis onto a canvas cleared
    // to clBtnFace. Leaves the font name "Fixedsys" once a file is loaded.
    void PaintAnalysis(TCanvas& canvas);

    // ---- pointer tracking ----
    // Nine characters: bits 0..3, a space, bits 4..7 (bit 0 the most significant).
    std::string FormatBitPattern(std::uint8_t value) const;
    bool ByteCellAt(int x, int y, std::uint8_t& value) const;
    // Row header rows 0..15, column header columns as 16..31.
    bool HeaderAt(int x, int y, std::int16_t& index) const;
    bool PairCellAt(int table, int x, int y, bool requireCount, std::int16_t& column,
                    std::int16_t& row) const;
    bool PathStripHit(int x, int y) const;
    std::string PathTailAt(int x) const;
    // Restores the last marked bar and, with draw, marks value's bar.
    void MarkHistogramBar(std::uint8_t value, bool draw, std::vector<TTrackAction>& actions);
    // Decides one pointer event at (x, y) in client pixels: updates PathText,
    // the marker and caption state, and returns the texts and drawing steps.
    TTrackResult TrackPointer(int x, int y);
    // Carries out the drawing steps of an event on the canvas.
    void DrawTrackActions(TCanvas& canvas, const std::vector<TTrackAction>& actions) const;

    // ---- selection ----
    void ComputeSelection(std::uint8_t kind, std::int16_t first, std::int16_t second);
    void DrawSelection(TCanvas& canvas, bool show);
    void DrawCriterionCell(TCanvas& canvas, bool show) const;
    // A double click at (x, y): on the path strip asks for the path to be
    // copied; on a bit or off-diagonal pair cell changes the selection.
    TDoubleClick DoubleClickAt(TCanvas& canvas, int x, int y);

    // The pair grid of table t (0..3).
    const TCellGrid& PairGrid(int table) const;

    // ---- fields, in the window's order ----
    std::string PathText;  // drawn at the top: the path, or its tail under the pointer
    std::string FullPath;  // the analysed file's full path
    TColor BarColor = clNavy;
    TColor MarkerColor = clRed;
    std::array<std::uint8_t, 8> BitMasks{};
    std::int16_t PathParts = 0;  // 1 + the number of path delimiters
    std::int16_t PathWidth = 0;  // width of the path strip in pixels
    std::int16_t BitColumnWidth = 0;
    std::int16_t GridLeft = 0;
    std::int16_t GridTop = 0;
    std::int16_t CellWidth = 0;
    std::int16_t CellHeight = 0;
    std::int16_t PathLeft = 0;
    std::int16_t PathTop = 0;
    std::int16_t BitColumnLeft = 0;
    std::int16_t StandardWidth = 0;
    std::int16_t ExtendedWidth = 0;
    std::int16_t LayoutHeight = 0;
    std::int16_t StatusSplit = 0;
    std::int16_t PanelLeft = 0;
    std::int16_t PanelTop = 0;
    std::int16_t PanelStep = 0;
    std::int16_t PairCellSize = 0;
    std::int16_t BarMaxLength = 0;
    bool FileLoaded = false;
    bool Extended = false;
    bool SelectionShown = false;
    std::array<std::uint8_t, 256> MarkedBytes{};
    TSelectionKind SelectionKind = skBitSet;
    std::int16_t SelectionFirst = 0;
    std::int16_t SelectionSecond = 0;
    std::unique_ptr<TCellGrid> BitGrid, ByteGrid, ColumnHeader, RowHeader, BothNeitherGrid,
        ClearSetGrid, AtLeastOneGrid, DifferSameGrid;

    // Pointer-tracking feedback.
    bool MarkerUsed = false;              // a marker has been drawn at least once
    std::uint8_t LastMarkedValue = 0;     // the value whose bar was last marked
    std::int16_t HistogramTop = 0;        // y of the histogram's first row
    std::array<bool, 4> CaptionShown{};   // per pair grid
    std::int16_t CaptionColumn = 0;
    std::int16_t CaptionRow = 0;

private:
    void DrawBar(TCanvas& canvas, std::uint8_t value, TColor color) const;
};
