// Drawing through the recording device: the exact primitives, their order
// and colours, and the canvas state each operation leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "platform/recording/RecordingDevice.h"
#include "tests/grid/GridTestSupport.h"

namespace {

using TKind = TRecordingDevice::TKind;

// A canvas on a recording device, in a state no grid operation sets, so that
// whatever an operation changes or keeps shows.
class CellGridDraw : public testing::Test {
protected:
    void SetUp() override
    {
        Canvas.Pen.Color = clNavy;
        Canvas.Brush.Color = clOlive;
        Canvas.Font.Name = "Fixedsys";
        Canvas.Font.Color = clWhite;
        // Moves the pen off its starting point so that an operation that draws lines shows up in
        // PenPos. The move itself must record no primitive, since the tests count from the
        // device's first one.
        Canvas.MoveTo(7, 9);
    }

    // Leaves out the brush and the pen position, because the operations differ in what they do to
    // them; each test checks those itself.
    void ExpectPenAndFontKept() const
    {
        EXPECT_EQ(Canvas.Pen.Color, clNavy);
        EXPECT_EQ(Canvas.Font.Name, "Fixedsys");
        EXPECT_EQ(Canvas.Font.Color, clWhite);
        // SetUp does not set the height, so -11 is what the canvas starts with. The text tests
        // meet the same height as 11 in TFontSpec.
        EXPECT_EQ(Canvas.Font.Height, -11);
    }

    // Must stay declared before Canvas, which holds its address: members are built in this order
    // and destroyed in reverse, so the device outlives the canvas.
    TRecordingDevice Device{400, 450};
    TCanvas Canvas{&Device};
};

// Lines of the 3 x 2 grid of 5 x 7 cells at (10, 20): the x of each vertical
// line with its y range, then the y of each horizontal line with its x range
// (end points excluded).
struct TDrawnLinesCase {
    const char* Name;
    // Without a value the grid is built by the constructor call that has no style argument, which
    // tests the default as well.
    std::optional<std::uint8_t> Style;
    std::vector<int> VerticalX;
    // Shared by all the verticals of a case. With no style they run from 20 to 35: the bottom line
    // lies at 20 + 2 * 7 = 34, and the excluded end is one past it, so the corner pixel is
    // covered.
    int Top, Bottom;
    std::vector<int> HorizontalY;
    int Left, Right;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const TDrawnLinesCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CellGridDrawLines : public testing::TestWithParam<TDrawnLinesCase> {};

TEST_P(CellGridDrawLines, VerticalsLeftToRightThenHorizontalsTopToBottom)
{
    const TDrawnLinesCase& c = GetParam();
    const TCellGrid grid =
        c.Style ? TCellGrid(10, 20, 3, 2, 5, 7, *c.Style) : TCellGrid(10, 20, 3, 2, 5, 7);
    // This suite does not derive from CellGridDraw, so it makes its own device and canvas, and no
    // state but the pen colour is set.
    TRecordingDevice device;
    TCanvas canvas(&device);
    canvas.Pen.Color = clPurple;
    grid.DrawLines(canvas);

    std::vector<TRect> expected;
    // A line is recorded as a rectangle from its start to its end point, so equal x values mean a
    // vertical one. The comparison therefore checks the drawing direction as well as the place.
    for (int x : c.VerticalX)
        expected.push_back({x, c.Top, x, c.Bottom});
    for (int y : c.HorizontalY)
        expected.push_back({c.Left, y, c.Right, y});
    EXPECT_EQ(LinesOf(device), expected);
    ASSERT_EQ(device.Primitives().size(), expected.size()); // nothing but lines
    for (const auto& p : device.Primitives())
        EXPECT_EQ(p.Color, clPurple);
}

// The edge names in Style8TopRight and Style9LeftBottom are the edges left out. Style 8 has
// verticals at 10, 15 and 20 but none at 25, and horizontals at 27 and 34 but none at 20. Where an
// edge is missing, the crossing lines stop one pixel short of it: the verticals start at 21
// instead of 20.
INSTANTIATE_TEST_SUITE_P(
    Styles, CellGridDrawLines,
    testing::Values(
        TDrawnLinesCase{"NoStyle", std::nullopt, {10, 15, 20, 25}, 20, 35, {20, 27, 34}, 10, 26},
        // Style 0 draws the inner lines only.
        TDrawnLinesCase{"Style0", 0, {15, 20}, 21, 34, {27}, 11, 25},
        TDrawnLinesCase{"Style8TopRight", 8, {10, 15, 20}, 21, 35, {27, 34}, 10, 25},
        TDrawnLinesCase{"Style9LeftBottom", 9, {15, 20, 25}, 20, 34, {20, 27}, 11, 26},
        TDrawnLinesCase{"Style11", 11, {10, 15, 20, 25}, 20, 35, {20, 27, 34}, 10, 26},
        TDrawnLinesCase{"StyleMinus1",
                        static_cast<std::uint8_t>(-1),
                        {10, 15, 20, 25},
                        20,
                        35,
                        {20, 27, 34},
                        10,
                        26}),
    [](const testing::TestParamInfo<TDrawnLinesCase>& info) { return info.param.Name; });

TEST_F(CellGridDraw, DrawLinesUsesThePenAndChangesNothing)
{
    TCellGrid(35, 60, 16, 16, 13, 20).DrawLines(Canvas);
    // 16 columns need 17 verticals and 16 rows need 17 horizontals, 34 in all. The bottom one lies
    // at y = 60 + 16 * 20 = 380 and ends one past the right edge, at x = 35 + 16 * 13 + 1 = 244,
    // the pen position expected below.
    EXPECT_EQ(LinesOf(Device).size(), 34u);
    for (const auto& p : Device.Primitives())
        EXPECT_EQ(p.Color, clNavy);
    ExpectPenAndFontKept();
    EXPECT_EQ(Canvas.Brush.Color, clOlive);
    // The pen rests where the last line, the bottom one, ended.
    EXPECT_EQ(Canvas.PenPos(), (TPoint{244, 380}));
}

// One label per cell, given as (index into the text, column, row).
struct TLabelCase {
    const char* Name;
    std::int16_t OriginX, OriginY, Columns, Rows, ColumnWidth, RowHeight;
    std::string Text;
    std::vector<std::vector<int>> Labels;
};

void PrintTo(const TLabelCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Numbers the cells of a single column (down) or a single row: label 2 is {2, 0, 2} going down and
// {2, 2, 0} going across.
std::vector<std::vector<int>> LabelsAlong(int count, bool down)
{
    std::vector<std::vector<int>> labels;
    for (int i = 0; i < count; ++i)
        labels.push_back(down ? std::vector<int>{i, 0, i} : std::vector<int>{i, i, 0});
    return labels;
}

// Text runs along each row before going down. In the 2 x 3 case the cell at column 1, row 2 gets
// index 2 * 2 + 1 = 5, the "f" of "abcdefgh"; "g" and "h" are left over and must not be drawn.
std::vector<std::vector<int>> LabelsRowByRow(int columns, int rows)
{
    std::vector<std::vector<int>> labels;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            labels.push_back({r * columns + c, c, r});
    return labels;
}

std::string Printable(int count)
{
    std::string text;
    // Cycles through the 94 visible ASCII characters from '!' to '~', so index 94 is '!' again.
    // The space is left out, which gives every cell a visible label.
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('!' + i % 94);
    return text;
}

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// testing::Test base beside the one from CellGridDraw.
class CellGridDrawLabels : public CellGridDraw, public testing::WithParamInterface<TLabelCase> {};

TEST_P(CellGridDrawLabels, LinesThenOneCharacterPerCell)
{
    const TLabelCase& c = GetParam();
    const TCellGrid grid(c.OriginX, c.OriginY, c.Columns, c.Rows, c.ColumnWidth, c.RowHeight);
    // Records the lines alone on a second device, which tells how many primitives come before the
    // labels without repeating the line geometry here.
    TRecordingDevice linesOnly;
    TCanvas linesCanvas(&linesOnly);
    linesCanvas.Pen.Color = clNavy;
    grid.DrawLines(linesCanvas);

    grid.DrawLabels(Canvas, c.Text);

    // The lines come first, exactly as DrawLines draws them.
    const auto& primitives = Device.Primitives();
    const std::size_t lineCount = linesOnly.Primitives().size();
    // Has to be an ASSERT: the loop below indexes primitives up to lineCount.
    ASSERT_EQ(primitives.size(), lineCount + c.Labels.size());
    EXPECT_EQ(LinesOf(Device), LinesOf(linesOnly));
    for (std::size_t i = 0; i < lineCount; ++i)
        EXPECT_EQ(primitives[i].Kind, TKind::Line);

    // Each character stands 3 right of and 4 below the corner of its cell. In OneColumn, at (22,
    // 60) with rows of 20, the "1" goes to (25, 84).
    std::vector<TPlacedText> expected;
    for (const auto& label : c.Labels)
        expected.push_back({std::string(1, c.Text[label[0]]),
                            c.OriginX + 3 + label[1] * c.ColumnWidth,
                            c.OriginY + 4 + label[2] * c.RowHeight});
    EXPECT_EQ(TextsOf(Device), expected);
    for (const auto& text : Device.Texts()) {
        // "MS Sans Serif" at the canvas's height, black on the button face.
        EXPECT_EQ(text.Font, (TFontSpec{TFontFamily::Sans, 11}));
        EXPECT_EQ(text.Color, 0x000000u);
        // The brush holds the system colour clBtnFace, while the device records the RGB value it
        // stands for.
        EXPECT_EQ(text.Background, 0xF0F0F0u);
    }

    // The brush and font colours stay as the labels needed them, but the font name is back to the
    // caller's although the text was drawn in another font. Code that draws after DrawLabels has
    // to set its own colours.
    EXPECT_EQ(Canvas.Brush.Color, clBtnFace);
    EXPECT_EQ(Canvas.Font.Color, clBlack);
    EXPECT_EQ(Canvas.Font.Name, "Fixedsys");
    EXPECT_EQ(Canvas.Pen.Color, clNavy);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CellGridDrawLabels,
    testing::Values(
        // The main window's headers.
        TLabelCase{"OneColumn", 22, 60, 1, 16, 13, 20, "0123456789ABCDEF", LabelsAlong(16, true)},
        TLabelCase{"OneRow", 35, 40, 16, 1, 13, 20, "0123456789ABCDEF", LabelsAlong(16, false)},
        TLabelCase{"OneCell", 100, 100, 1, 1, 10, 10, "XYZ", {{0, 0, 0}}},
        TLabelCase{"Square", 35, 60, 16, 16, 13, 20, Printable(256), LabelsRowByRow(16, 16)},
        TLabelCase{"TwoByThree", 5, 5, 2, 3, 9, 11, "abcdefgh", LabelsRowByRow(2, 3)},
        // Fewer than two rows counts as one row, even none.
        TLabelCase{"NoRows", 5, 5, 3, 0, 9, 11, "abcdef", LabelsAlong(3, false)}),
    [](const testing::TestParamInfo<TLabelCase>& info) { return info.param.Name; });

TEST_F(CellGridDraw, DrawLabelsStopsAtTheEndOfAShortText)
{
    // Sixteen cells but four characters: the labels end with the text and nothing is read past it.
    // They stand 13 apart from x = 35 + 3 = 38, all at y = 40 + 4 = 44.
    TCellGrid(35, 40, 16, 1, 13, 20, 9).DrawLabels(Canvas, "0123");
    const std::vector<TPlacedText> expected{
        {"0", 38, 44}, {"1", 51, 44}, {"2", 64, 44}, {"3", 77, 44}};
    EXPECT_EQ(TextsOf(Device), expected);
    EXPECT_EQ(Canvas.Font.Name, "Fixedsys");
}

// The interior leaves out the grid lines. Cell (3, 2) has its corner at (35 + 3 * 13, 60 + 2 * 20)
// = (74, 100), so its interior starts at (75, 101) and ends before the next lines at 87 and 120.
// Column 17, row -1 follows the same sum, to (257, 41), with no clamping.
TEST_F(CellGridDraw, DrawCellFillsOrFramesTheInterior)
{
    const TCellGrid grid(35, 60, 16, 16, 13, 20);
    grid.DrawCell(Canvas, 3, 2, clRed, true);
    grid.DrawCell(Canvas, 3, 2, clPurple, false);
    // Outside the grid: drawn where the column and row put it.
    grid.DrawCell(Canvas, 17, -1, clBlack, false);

    const auto& p = Device.Primitives();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Kind, TKind::Fill);
    EXPECT_EQ(p[0].Rect, (TRect{75, 101, 87, 120}));
    EXPECT_EQ(p[0].Color, clRed);
    EXPECT_EQ(p[1].Kind, TKind::Frame);
    EXPECT_EQ(p[1].Rect, (TRect{75, 101, 87, 120}));
    EXPECT_EQ(p[1].Color, clPurple);
    EXPECT_EQ(p[2].Kind, TKind::Frame);
    EXPECT_EQ(p[2].Rect, (TRect{257, 41, 269, 60}));

    // Frames take their colour from the brush as fills do, so it keeps the colour of the last
    // call, while the pen stays as it was.
    EXPECT_EQ(Canvas.Brush.Color, clBlack);
    ExpectPenAndFontKept();
    EXPECT_EQ(Canvas.PenPos(), (TPoint{7, 9}));
}

struct TFillCase {
    const char* Name;
    bool Filled;
    std::vector<std::uint64_t> Counts; // 2 x 2, row-major
    std::vector<TColor> Colors;
};

void PrintTo(const TFillCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CellGridFillCells : public CellGridDraw, public testing::WithParamInterface<TFillCase> {};

TEST_P(CellGridFillCells, ColoursEachCellByWhetherItsCountIsZero)
{
    const TFillCase& c = GetParam();
    const TCellGrid grid(10, 10, 2, 2, 8, 6);
    // FillCells gets a bare pointer and no length, so the array must hold one count for each cell,
    // here 2 * 2.
    grid.FillCells(Canvas, clWhite, clPurple, c.Filled, c.Counts.data());

    // Row by row, the order of the counts: the second rectangle is column 1 of row 0, starting at
    // x = 10 + 8 + 1 = 19.
    const TRect rects[] = {{11, 11, 18, 16}, {19, 11, 26, 16}, {11, 17, 18, 22}, {19, 17, 26, 22}};
    const auto& p = Device.Primitives();
    ASSERT_EQ(p.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].Kind, c.Filled ? TKind::Fill : TKind::Frame) << "cell " << i;
        EXPECT_EQ(p[i].Rect, rects[i]) << "cell " << i;
        EXPECT_EQ(p[i].Color, c.Colors[i]) << "cell " << i;
    }
    EXPECT_EQ(Canvas.Brush.Color, c.Colors.back());
    ExpectPenAndFontKept();
}

constexpr TColor W = clWhite, P = clPurple;

// The low 32 bits of 1ull << 32 are all zero, so a count cut to 32 bits would turn that cell
// white. 4'000'000'000 would be negative as a signed 32-bit number and fail a test for greater
// than zero.
INSTANTIATE_TEST_SUITE_P(
    Counts, CellGridFillCells,
    testing::Values(TFillCase{"AllZero", true, {0, 0, 0, 0}, {W, W, W, W}},
                    // Only zero or not counts; a count above 32 bits is not zero.
                    TFillCase{"Mixed", true, {0, 1, 4'000'000'000, 1ull << 32}, {W, P, P, P}},
                    TFillCase{"Framed", false, {1, 0, 0, 4'000'000'000}, {P, W, W, P}},
                    TFillCase{"LastZero", true, {1, 1, 1, 0}, {P, P, P, W}}),
    [](const testing::TestParamInfo<TFillCase>& info) { return info.param.Name; });

struct TDiagonalCase {
    const char* Name;
    std::int16_t Columns, Rows;
    std::uint8_t Diagonal;
    bool Filled;
    // The order matters, since the test compares the diagonal cell by cell; it runs from the top
    // row down in both directions.
    std::vector<TPoint> Cells; // (column, row) in the order filled
};

void PrintTo(const TDiagonalCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CellGridDiagonal : public CellGridDraw, public testing::WithParamInterface<TDiagonalCase> {};

TEST_P(CellGridDiagonal, FillCellsThenTheDiagonalAlwaysFilled)
{
    const TDiagonalCase& c = GetParam();
    const TCellGrid grid(20, 30, c.Columns, c.Rows, 7, 9);
    // With zero counts all cells come out white, so a black primitive can come from the diagonal
    // alone.
    const std::vector<std::uint64_t> counts(static_cast<std::size_t>(c.Columns) * c.Rows, 0);
    grid.FillCellsWithDiagonal(Canvas, clWhite, clPurple, c.Filled, counts.data(), c.Diagonal,
                               clBlack);

    const auto& p = Device.Primitives();
    const std::size_t cellCount = counts.size();
    ASSERT_EQ(p.size(), cellCount + c.Cells.size());
    for (std::size_t i = 0; i < cellCount; ++i) {
        EXPECT_EQ(p[i].Kind, c.Filled ? TKind::Fill : TKind::Frame);
        EXPECT_EQ(p[i].Color, clWhite);
    }
    // The diagonal is painted over cells already drawn, so its fills come after all of theirs, and
    // they stay fills even when the cells are framed.
    for (std::size_t i = 0; i < c.Cells.size(); ++i) {
        const auto& d = p[cellCount + i];
        EXPECT_EQ(d.Kind, TKind::Fill);
        EXPECT_EQ(d.Color, clBlack);
        EXPECT_EQ(d.Rect, grid.CellRect(static_cast<std::int16_t>(c.Cells[i].X),
                                        static_cast<std::int16_t>(c.Cells[i].Y)));
    }
    // The diagonal colour is set whatever the diagonal number.
    EXPECT_EQ(Canvas.Brush.Color, clBlack);
    ExpectPenAndFontKept();
}

// The diagonal is as long as the shorter side. In Up5x3 that is 3, so it starts at column 2, not
// at the last column 4, and goes to column 0. Numbers 0 and 3 name no diagonal and add no fills.
INSTANTIATE_TEST_SUITE_P(
    Diagonals, CellGridDiagonal,
    testing::Values(TDiagonalCase{"Down3x5", 3, 5, 1, true, {{0, 0}, {1, 1}, {2, 2}}},
                    TDiagonalCase{"Up3x5", 3, 5, 2, true, {{2, 0}, {1, 1}, {0, 2}}},
                    // The leading square of a wide grid.
                    TDiagonalCase{"Up5x3", 5, 3, 2, false, {{2, 0}, {1, 1}, {0, 2}}},
                    TDiagonalCase{"DownFramed8x8",
                                  8,
                                  8,
                                  1,
                                  false,
                                  {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
                    TDiagonalCase{"Diagonal0", 3, 5, 0, true, {}},
                    TDiagonalCase{"Diagonal3", 3, 5, 3, true, {}}),
    [](const testing::TestParamInfo<TDiagonalCase>& info) { return info.param.Name; });

TEST_F(CellGridDraw, DiagonalOfAGridWithoutRowsDrawsNothing)
{
    // No cell exists to read a count for; the single element just gives the call a valid pointer.
    const std::uint64_t counts[1] = {0};
    TCellGrid(20, 30, 3, 0, 7, 9)
        .FillCellsWithDiagonal(Canvas, clWhite, clPurple, true, counts, 1, clBlack);
    // A grid without rows ends up with no diagonal either, though number 1 is valid. DrawLabels
    // differs here: it treats no rows as one row.
    EXPECT_TRUE(Device.Primitives().empty());
    EXPECT_EQ(Canvas.Brush.Color, clOlive); // as FillCells left it: untouched
}

// The extended layout's pair tables: 8 x 8 cells of 8 x 8 at (255, 40),
// right edge 319, bottom edge 104.
struct TCaptionCase {
    const char* Name;
    std::int16_t Column, Row;
    std::string ColumnText, RowText;
    // The only coordinates that vary with the cell: row captions move in y and column captions in
    // x, so the other four positions are constants in the test.
    int ColumnX, RowY;
};

void PrintTo(const TCaptionCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CellGridCaptions : public CellGridDraw, public testing::WithParamInterface<TCaptionCase> {};

TEST_P(CellGridCaptions, WritesTheClampedCellBesideTheGrid)
{
    const TCaptionCase& c = GetParam();
    TCellGrid(255, 40, 8, 8, 8, 8).DrawCaptions(Canvas, c.Column, c.Row, clRed);

    // The row number goes left then right of the grid, the column number above then below. For
    // cell (5, 2) the column text starts at the cell's left line, 255 + 5 * 8 = 295, and the row
    // text two above its top line, 40 + 2 * 8 - 2 = 54.
    const std::vector<TPlacedText> expected{{c.RowText, 247, c.RowY},
                                            {c.RowText, 321, c.RowY},
                                            {c.ColumnText, c.ColumnX, 27},
                                            {c.ColumnText, c.ColumnX, 105}};
    EXPECT_EQ(TextsOf(Device), expected);
    EXPECT_EQ(Device.Primitives().size(), 4u);
    for (const auto& text : Device.Texts()) {
        EXPECT_EQ(text.Font, (TFontSpec{TFontFamily::Sans, 11}));
        EXPECT_EQ(text.Color, clRed);
        EXPECT_EQ(text.Background, 0xF0F0F0u);
    }

    EXPECT_EQ(Canvas.Brush.Color, clBtnFace);
    // Unlike the font name, the caption colour stays in the font after the call, and the brush
    // keeps the button face.
    EXPECT_EQ(Canvas.Font.Color, clRed);
    EXPECT_EQ(Canvas.Font.Name, "Fixedsys");
    EXPECT_EQ(Canvas.Pen.Color, clNavy);
    EXPECT_EQ(Canvas.PenPos(), (TPoint{7, 9}));
}

// Clamping applies to both the text and its place: column 99 becomes 7, written at 255 + 7 * 8 =
// 311. The last case takes the ends of the 16-bit range, where a product with the cell size would
// no longer fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellGridCaptions,
    testing::Values(TCaptionCase{"Inside", 5, 2, "5", "2", 295, 54},
                    TCaptionCase{"ColumnBelowZero", -3, 2, "0", "2", 255, 54},
                    TCaptionCase{"ColumnPastTheEnd", 99, 2, "7", "2", 311, 54},
                    TCaptionCase{"RowBelowZero", 5, -1, "5", "0", 295, 38},
                    TCaptionCase{"RowPastTheEnd", 5, 8, "5", "7", 295, 94},
                    TCaptionCase{"BothFarOut", -32768, 32767, "0", "7", 255, 94}),
    [](const testing::TestParamInfo<TCaptionCase>& info) { return info.param.Name; });

TEST_F(CellGridDraw, CaptionsOfAWideGridUseTwoDigits)
{
    // The captions keep their distance from the edges whatever the number of digits: the right one
    // at 10 + 20 * 4 + 2 = 92, the lower one at 30 + 12 * 4 + 1 = 79. The left one starts one
    // column width before the grid, at 10 - 4 = 6.
    TCellGrid(10, 30, 20, 12, 4, 4).DrawCaptions(Canvas, 13, 11, clBlack);
    const std::vector<TPlacedText> expected{
        {"11", 6, 72}, {"11", 92, 72}, {"13", 62, 21}, {"13", 62, 79}};
    EXPECT_EQ(TextsOf(Device), expected);
}

} // namespace
