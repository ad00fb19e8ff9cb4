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
#include <optional>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "platform/Canvas.h"
#include "platform/Controls.h"
#include "stats/ByteStatistics.h"
#include "stats/FileScan.h"

// The criteria a double click can select. First and Second are bit numbers.
enum TSelectionKind : std::uint8_t {
    skBitSet = 0,          // bit First set
    skBothSet = 1,         // bits First and Second both set
    skNeitherSet = 2,      // both clear
    skClearSet = 3,        // bit First clear and bit Second set
    skSameValue = 4,       // equal
    skDifferentValues = 5, // different
    skAtLeastOneSet = 6,
    skAtLeastOneClear = 7,
};

// The grids a drawing step can name: the four pair tables by their number,
// then the bit column and the byte grid.
constexpr int gdBitGrid = 4, gdByteGrid = 5;

// One drawing step of a pointer event (a movement or a double click), in the
// order the event produced them.
struct TTrackAction {
    enum TKind : std::uint8_t {
        akBar,       // the histogram bar of Value in Color (the pen colour is restored)
        akPathStrip, // the path strip cleared and Text written
        akCaptions,  // captions of pair grid Grid at (Column, Row) in Color
        akCell,      // the outline of cell (Column, Row) of grid Grid in Color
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
    static TTrackAction Cell(int grid, std::int16_t column, std::int16_t row, TColor color)
    {
        TTrackAction action = Captions(grid, column, row, color);
        action.Kind = akCell;
        return action;
    }
    friend bool operator==(const TTrackAction&, const TTrackAction&) = default;
};

// What lies under a client point, as the pointer tracking finds it: the two
// status texts and the feedback a pointer there asks for.
struct TPointerTarget {
    struct TPairCell {
        int Grid = 0; // the pair table, 0..3
        std::int16_t Column = 0, Row = 0;
        friend bool operator==(const TPairCell&, const TPairCell&) = default;
    };
    std::string LeftText;
    std::string RightText;
    // In the extended layout, a byte cell with a count: its value's bar is marked.
    std::optional<std::uint8_t> MarkedBar;
    // On the path strip: what the strip shows for the point.
    std::optional<std::string> PathTail;
    // In the extended layout, when nothing before the pair tables gave a left
    // text: the captions shown go, and the pair cell under the point (off
    // the diagonal, any count) gets its own.
    bool PairTablesTried = false;
    std::optional<TPairCell> Captioned;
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

// What a double click decided: what it did and the drawing steps of the
// selection's change (none for Nothing and CopyPath).
struct TDoubleClickResult {
    TDoubleClick What = TDoubleClick::Nothing;
    std::vector<TTrackAction> Actions;
};

// Outer bounds of a control or window.
struct TBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// What a layout switch decided: the window's new outer size, the two status
// bars' new bounds and the Extension item's new caption.
struct TLayoutSwitch {
    int WindowWidth = 0, WindowHeight = 0;
    TBounds LeftBar, RightBar;
    std::string Caption;
};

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
    void PaintAnalysis(TCanvas& canvas) const;

    // ---- pointer tracking ----
    // Nine characters: bits 0..3, a space, bits 4..7 (bit 0 the most significant).
    std::string FormatBitPattern(std::uint8_t value) const { return ::FormatBitPattern(value); }
    bool ByteCellAt(int x, int y, std::uint8_t& value) const;
    // Row header rows 0..15, column header columns as 16..31.
    bool HeaderAt(int x, int y, std::int16_t& index) const;
    bool PairCellAt(int table, int x, int y, bool requireCount, std::int16_t& column,
                    std::int16_t& row) const;
    bool PathStripHit(int x, int y) const;
    std::string PathTailAt(int x) const;
    // Restores the last marked bar and, with draw, marks value's bar.
    void MarkHistogramBar(std::uint8_t value, bool draw, std::vector<TTrackAction>& actions);
    // What lies under (x, y) in client pixels; changes nothing.
    TPointerTarget PointerTargetAt(int x, int y) const;
    // Takes up what a pointer at a target asks for: updates PathText, the
    // marker and caption state, and returns the texts and drawing steps.
    TTrackResult ApplyPointerTarget(const TPointerTarget& target);
    // One pointer event at (x, y) in client pixels: its target, applied.
    TTrackResult TrackPointer(int x, int y);
    // Carries out the drawing steps of an event on the canvas.
    void DrawTrackActions(TCanvas& canvas, const std::vector<TTrackAction>& actions) const;

    // ---- selection ----
    void ComputeSelection(std::uint8_t kind, std::int16_t first, std::int16_t second);
    // The drawing steps of the selection: with show, the criterion cell and
    // the marked byte cells outlined in red; without, the same cells in their
    // own colours again. Decides nothing.
    std::vector<TTrackAction> SelectionSteps(bool show) const;
    // Ends the selection: MarkedBytes emptied, SelectionShown false; returns
    // the steps that take its outlines away.
    std::vector<TTrackAction> EndSelection();
    // Draws the outlines of the current selection.
    void DrawSelection(TCanvas& canvas) const;
    // A double click at (x, y): on the path strip asks for the path to be
    // copied; on a bit or off-diagonal pair cell changes the selection and
    // returns the steps that draw the change.
    TDoubleClickResult DoubleClickAt(int x, int y);

    // ---- layouts ----
    // Switches to the other layout: flips Extended, sets PathWidth and
    // returns the window's new size, the status bars' new bounds (from their
    // current ones) and the Extension item's new caption. The window's width
    // comes out of its size constraints as the window will apply them.
    TLayoutSwitch SwitchLayout(const TBounds& leftBar, const TBounds& rightBar,
                               const TSizeConstraints& windowConstraints);

    // The pair grid of table t (0..3).
    const TCellGrid& PairGrid(int table) const;

    // ---- layout values: fixed by InitLayout, read-only afterwards ----
    TColor BarColor() const { return Layout_.BarColor; }
    TColor MarkerColor() const { return Layout_.MarkerColor; }
    const std::array<std::uint8_t, 8>& BitMasks() const { return Layout_.BitMasks; }
    std::int16_t BitColumnWidth() const { return Layout_.BitColumnWidth; }
    std::int16_t GridLeft() const { return Layout_.GridLeft; }
    std::int16_t GridTop() const { return Layout_.GridTop; }
    std::int16_t CellWidth() const { return Layout_.CellWidth; }
    std::int16_t CellHeight() const { return Layout_.CellHeight; }
    std::int16_t PathLeft() const { return Layout_.PathLeft; }
    std::int16_t PathTop() const { return Layout_.PathTop; }
    std::int16_t BitColumnLeft() const { return Layout_.BitColumnLeft; }
    std::int16_t StandardWidth() const { return Layout_.StandardWidth; }
    std::int16_t ExtendedWidth() const { return Layout_.ExtendedWidth; }
    std::int16_t LayoutHeight() const { return Layout_.LayoutHeight; }
    std::int16_t StatusSplit() const { return Layout_.StatusSplit; }
    std::int16_t PanelLeft() const { return Layout_.PanelLeft; }
    std::int16_t PanelTop() const { return Layout_.PanelTop; }
    std::int16_t PanelStep() const { return Layout_.PanelStep; }
    std::int16_t PairCellSize() const { return Layout_.PairCellSize; }
    std::int16_t BarMaxLength() const { return Layout_.BarMaxLength; }
    // y of the histogram's first row (values 0 and 128).
    std::int16_t HistogramTop() const { return Layout_.HistogramTop; }

    // ---- state, in the window's order ----
    std::string PathText;       // drawn at the top: the path, or its tail under the pointer
    std::string FullPath;       // the analysed file's full path
    std::int16_t PathParts = 0; // 1 + the number of path delimiters
    std::int16_t PathWidth = 0; // width of the path strip in pixels; the layout switch sets it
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
    bool MarkerUsed = false;            // a marker has been drawn at least once
    std::uint8_t LastMarkedValue = 0;   // the value whose bar was last marked
    std::array<bool, 4> CaptionShown{}; // per pair grid
    std::int16_t CaptionColumn = 0;
    std::int16_t CaptionRow = 0;

private:
    struct TLayoutValues {
        TColor BarColor = clNavy;
        TColor MarkerColor = clRed;
        std::array<std::uint8_t, 8> BitMasks{};
        std::int16_t BitColumnWidth = 0, GridLeft = 0, GridTop = 0, CellWidth = 0, CellHeight = 0,
                     PathLeft = 0, PathTop = 0, BitColumnLeft = 0, StandardWidth = 0,
                     ExtendedWidth = 0, LayoutHeight = 0, StatusSplit = 0, PanelLeft = 0,
                     PanelTop = 0, PanelStep = 0, PairCellSize = 0, BarMaxLength = 0,
                     HistogramTop = 0;
    };
    void DrawBar(TCanvas& canvas, std::uint8_t value, TColor color) const;
    const TCellGrid& GridOf(int grid) const;
    void AddCriterionCell(std::vector<TTrackAction>& actions, bool show) const;

    TLayoutValues Layout_;
};
