#include "TolvaneState.h"

#include "FileRoutines.h"

TTolvaneState::TTolvaneState() = default;
TTolvaneState::~TTolvaneState() = default;

void TTolvaneState::InitLayout(int width, int height, int leftStatusBarWidth)
{
    PathText.clear();
    FullPath.clear();
    BitMasks[0] = 128;
    for (int n = 1; n < 8; ++n)
        BitMasks[n] = static_cast<std::uint8_t>(BitMasks[n - 1] >> 1);
    GridLeft = 22;
    GridTop = 40;
    CellWidth = 13;
    CellHeight = 20;
    PathLeft = 61;
    PathTop = 7;
    PathWidth = static_cast<std::int16_t>(width - 51);
    BitColumnWidth = 10;
    BitColumnLeft = static_cast<std::int16_t>(GridLeft - BitColumnWidth - 5);
    Extended = false;
    StandardWidth = static_cast<std::int16_t>(width);
    ExtendedWidth = 415;
    LayoutHeight = static_cast<std::int16_t>(height - 2);
    StatusSplit = static_cast<std::int16_t>(leftStatusBarWidth);
    PanelLeft = 255;
    PanelTop = GridTop;
    PanelStep = 80;
    PairCellSize = 8;
    BarMaxLength = static_cast<std::int16_t>(8 * PairCellSize);
    BarColor = clNavy;
    MarkerColor = clRed;

    using std::int16_t;
    const auto i16 = [](int v) { return static_cast<int16_t>(v); };
    ByteGrid = std::make_unique<TCellGrid>(i16(GridLeft + CellWidth), i16(GridTop + CellHeight), 16,
                                           16, CellWidth, CellHeight);
    ColumnHeader = std::make_unique<TCellGrid>(i16(GridLeft + CellWidth), GridTop, 16, 1, CellWidth,
                                               CellHeight, 9);
    RowHeader = std::make_unique<TCellGrid>(GridLeft, i16(GridTop + CellHeight), 1, 16, CellWidth,
                                            CellHeight, 8);
    BitGrid = std::make_unique<TCellGrid>(BitColumnLeft, i16(GridTop + CellHeight), 1, 8,
                                          i16(BitColumnWidth - 1), i16(2 * CellHeight));
    BothNeitherGrid =
        std::make_unique<TCellGrid>(PanelLeft, PanelTop, 8, 8, PairCellSize, PairCellSize);
    ClearSetGrid = std::make_unique<TCellGrid>(i16(PanelLeft + 10 * PairCellSize), PanelTop, 8, 8,
                                               PairCellSize, PairCellSize);
    DifferSameGrid = std::make_unique<TCellGrid>(PanelLeft, i16(PanelTop + PanelStep), 8, 8,
                                                 PairCellSize, PairCellSize);
    AtLeastOneGrid = std::make_unique<TCellGrid>(i16(PanelLeft + 10 * PairCellSize),
                                                 i16(PanelTop + PanelStep), 8, 8, PairCellSize,
                                                 PairCellSize);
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
    const std::string name = path;  // the caller's string may live in the state itself
    ClearAnalysis();
    TScanOptions options;
    options.Observer = observer;
    const TScanStatus status = Scanner(name, *this, BitMasks, BarMaxLength, options).Status;
    if (status != ssAnalysed) {
        ClearAnalysis(); // no partial figures, whatever the scan left
        return status;
    }
    PathText = name;
    FullPath = name;
    int delimiters = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        delimiters += IsPathDelimiter(name, i) ? 1 : 0;
    PathParts = static_cast<std::int16_t>(1 + delimiters);
    FileLoaded = true;
    return ssAnalysed;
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
