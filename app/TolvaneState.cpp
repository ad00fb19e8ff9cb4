/*
 * Sets up the window's geometry and grids, runs an analysis and works out a layout switch, all
 * without touching a control or a canvas. InitLayout has to come first: it creates the grids that
 * GridOf and PairGrid dereference, and the layout values that the scan and SwitchLayout read.
 * AnalyseFile clears the state, lets the scanner fill the statistics in place, and sets the path
 * texts and FileLoaded only on success. SwitchLayout returns sizes for the caller to apply, and
 * keeps just PathWidth and Extended for itself.
 */
#include "app/TolvaneState.h"

#include "platform/FileRoutines.h"

TTolvaneState::TTolvaneState() = default;
TTolvaneState::~TTolvaneState() = default;

void TTolvaneState::InitLayout(int width, int height, int leftStatusBarWidth)
{
    PathText.clear();
    FullPath.clear();
    TLayoutValues& l = Layout_;
    l.BitMasks = StandardBitMasks;
    l.GridLeft = 22;
    l.GridTop = 40;
    l.CellWidth = 13;
    l.CellHeight = 20;
    l.PathLeft = 61;
    l.PathTop = 7;
    // SwitchLayout subtracts the same 51 from the window's width, so both places have to change
    // together.
    PathWidth = static_cast<std::int16_t>(width - 51);
    l.BitColumnWidth = 10;
    // 22 - 10 - 5 = 7; the bit cells are 9 wide, so they end at 16, six pixels short of the row
    // header.
    l.BitColumnLeft = static_cast<std::int16_t>(l.GridLeft - l.BitColumnWidth - 5);
    Extended = false;
    l.StandardWidth = static_cast<std::int16_t>(width);
    l.ExtendedWidth = 415;
    l.LayoutHeight = static_cast<std::int16_t>(height - 2);
    l.StatusSplit = static_cast<std::int16_t>(leftStatusBarWidth);
    l.PanelLeft = 255;
    l.PanelTop = l.GridTop;
    l.PanelStep = 80;
    l.PairCellSize = 8;
    l.BarMaxLength = static_cast<std::int16_t>(8 * l.PairCellSize);
    // 40 + 2 * 80 + 8 = 208, below the second row of pair grids, which ends at 40 + 80 + 64 = 184.
    l.HistogramTop = static_cast<std::int16_t>(l.PanelTop + 2 * l.PanelStep + l.PairCellSize);
    l.BarColor = clNavy;
    l.MarkerColor = clRed;

    using std::int16_t;
    // Arithmetic on int16_t yields int, so each computed argument is narrowed back explicitly.
    const auto i16 = [](int v) { return static_cast<int16_t>(v); };
    const int16_t cellWidth = l.CellWidth, cellHeight = l.CellHeight, pair = l.PairCellSize;
    ByteGrid = std::make_unique<TCellGrid>(i16(l.GridLeft + cellWidth), i16(l.GridTop + cellHeight),
                                           16, 16, cellWidth, cellHeight);
    ColumnHeader = std::make_unique<TCellGrid>(i16(l.GridLeft + cellWidth), l.GridTop, 16, 1,
                                               cellWidth, cellHeight, 9);
    RowHeader = std::make_unique<TCellGrid>(l.GridLeft, i16(l.GridTop + cellHeight), 1, 16,
                                            cellWidth, cellHeight, 8);
    // Eight rows of 2 * 20 pixels cover the same 320 pixels as the sixteen rows of the byte grid,
    // so each bit cell spans two byte rows.
    BitGrid = std::make_unique<TCellGrid>(l.BitColumnLeft, i16(l.GridTop + cellHeight), 1, 8,
                                          i16(l.BitColumnWidth - 1), i16(2 * cellHeight));
    BothNeitherGrid = std::make_unique<TCellGrid>(l.PanelLeft, l.PanelTop, 8, 8, pair, pair);
    ClearSetGrid =
        std::make_unique<TCellGrid>(i16(l.PanelLeft + 10 * pair), l.PanelTop, 8, 8, pair, pair);
    DifferSameGrid =
        std::make_unique<TCellGrid>(l.PanelLeft, i16(l.PanelTop + l.PanelStep), 8, 8, pair, pair);
    AtLeastOneGrid = std::make_unique<TCellGrid>(i16(l.PanelLeft + 10 * pair),
                                                 i16(l.PanelTop + l.PanelStep), 8, 8, pair, pair);
    ClearAnalysis();
}

void TTolvaneState::ClearAnalysis()
{
    FileLoaded = false;
    PathText.clear();
    FullPath.clear();
    ClearTables();
    MarkedBytes.fill(0);
    SelectionShown = false;
}

TScanStatus TTolvaneState::AnalyseFile(const std::string& path, TScanObserver* observer)
{
    const std::string name = path; // the caller's string may live in the state itself
    ClearAnalysis();
    TScanOptions options;
    options.Observer = observer;
    // The scanner writes straight into this object's statistics, so a scan that stops early can
    // leave them half filled.
    const TScanStatus status = Scanner(name, *this, BitMasks(), BarMaxLength(), options).Status;
    if (status != ssAnalysed) {
        ClearAnalysis(); // no partial figures, whatever the scan left
        return status;
    }
    PathText = name;
    FullPath = name;
    int delimiters = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        delimiters += IsPathDelimiter(name, i) ? 1 : 0;
    // A name with two delimiters has three parts.
    PathParts = static_cast<std::int16_t>(1 + delimiters);
    FileLoaded = true;
    return ssAnalysed;
}

TLayoutSwitch TTolvaneState::SwitchLayout(const TBounds& leftBar, const TBounds& rightBar,
                                          const TSizeConstraints& windowConstraints)
{
    // The status bars follow the window's new width; going wide, the left
    // bar is given what the right one leaves, and the right one grows by
    // two pixels at every switch, as it always has.
    TLayoutSwitch result;
    result.LeftBar = leftBar;
    result.RightBar = rightBar;
    if (!Extended) {
        result.WindowWidth = ExtendedWidth();
        result.WindowHeight = LayoutHeight();
        // With a right bar 100 wide, the left one gets 415 - 100 - 10 = 305, and the right one
        // starts at 307 and becomes 102 wide.
        result.LeftBar.Width = ExtendedWidth() - rightBar.Width - 10;
        result.RightBar.Left = result.LeftBar.Width + 2;
        result.RightBar.Width = rightBar.Width + 2;
        result.Caption = "Standard(S)";
        PathWidth = static_cast<std::int16_t>(ExtendedWidth() - 51);
    } else {
        result.WindowWidth = StandardWidth();
        result.WindowHeight = 448;
        result.LeftBar.Width = StatusSplit();
        result.RightBar.Left = StatusSplit() + 2;
        result.Caption = "Extension(E)";
        // The constraints can alter the requested width, so the strip is measured from the width
        // the window will really have.
        PathWidth = static_cast<std::int16_t>(windowConstraints.Width(result.WindowWidth) - 51);
    }
    // Flipped only after the branches above have read the layout being left.
    Extended = !Extended;
    return result;
}

const TCellGrid& TTolvaneState::GridOf(int grid) const
{
    if (grid == gdBitGrid)
        return *BitGrid;
    if (grid == gdByteGrid)
        return *ByteGrid;
    // Numbers 0 to 3 name the pair tables; any other value also ends up there and gets
    // AtLeastOneGrid from the default case.
    return PairGrid(grid);
}

const TCellGrid& TTolvaneState::PairGrid(int table) const
{
    switch (table) {
    case 0:
        return *BothNeitherGrid;
    case 1:
        return *ClearSetGrid;
    case 2:
        return *DifferSameGrid;
    default:
        return *AtLeastOneGrid;
    }
}
