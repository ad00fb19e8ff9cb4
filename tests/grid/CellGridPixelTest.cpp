// The main window's grids drawn on the Qt raster device, checked pixel by
// pixel around each grid: lines where they belong and nothing elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "grid/CellGrid.h"
#include "platform/qt/RasterDevice.h"
#include "tests/grid/GridTestSupport.h"

namespace {

constexpr TColor Background = 0xF0F0F0;

// A straight run of pixels, both ends included.
struct TRun {
    int At, From, To;
};

struct TGridLinesCase {
    const char* Name;
    std::function<TCellGrid()> Grid;
    std::vector<TRun> Verticals;   // x, y from, y to
    std::vector<TRun> Horizontals; // y, x from, x to
};

void PrintTo(const TGridLinesCase& c, std::ostream* os)
{
    *os << c.Name;
}

std::vector<TRun> Runs(int first, int step, int count, int from, int to)
{
    std::vector<TRun> runs;
    for (int k = 0; k < count; ++k)
        runs.push_back({first + k * step, from, to});
    return runs;
}

bool Covers(const std::vector<TRun>& runs, int at, int along)
{
    for (const TRun& run : runs)
        if (run.At == at && along >= run.From && along <= run.To)
            return true;
    return false;
}

class CellGridPixels : public testing::TestWithParam<TGridLinesCase> {};

TEST_P(CellGridPixels, LinesCoverExactlyTheirPixels)
{
    const TGridLinesCase& c = GetParam();
    const TCellGrid grid = c.Grid();
    TRasterDevice device(300, 420);
    TCanvas canvas(&device);
    canvas.Pen.Color = clBlack;
    grid.DrawLines(canvas);

    // A margin of a few pixels around the grid shows any line that overshoots.
    for (int y = grid.OriginY - 4; y <= grid.BottomEdge + 4; ++y)
        for (int x = grid.OriginX - 4; x <= grid.RightEdge + 4; ++x) {
            const bool line = Covers(c.Verticals, x, y) || Covers(c.Horizontals, y, x);
            ASSERT_EQ(device.PixelAt(x, y), line ? clBlack : Background)
                << "at (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, CellGridPixels,
    testing::Values(
        // Every line, each reaching the far edge line's own pixel.
        TGridLinesCase{"ByteGrid", [] { return TCellGrid(35, 60, 16, 16, 13, 20); },
                       Runs(35, 13, 17, 60, 380), Runs(60, 20, 17, 35, 243)},
        // Style 9: no left line at x = 35, no bottom line at y = 60.
        TGridLinesCase{"ColumnHeader", [] { return TCellGrid(35, 40, 16, 1, 13, 20, 9); },
                       Runs(48, 13, 16, 40, 59), Runs(40, 20, 1, 36, 243)},
        // Style 8: no top line at y = 60, no right line at x = 35.
        TGridLinesCase{"RowHeader", [] { return TCellGrid(22, 60, 1, 16, 13, 20, 8); },
                       Runs(22, 13, 1, 61, 380), Runs(80, 20, 16, 22, 34)}),
    [](const testing::TestParamInfo<TGridLinesCase>& info) { return info.param.Name; });

TEST(CellGridPixelsFill, CellFillsAndFramesStayInsideTheLines)
{
    const TCellGrid grid(35, 60, 16, 16, 13, 20);
    TRasterDevice device(300, 420);
    TCanvas canvas(&device);
    grid.DrawLines(canvas);
    std::vector<std::uint64_t> counts(256);
    for (std::size_t v = 0; v < counts.size(); ++v)
        counts[v] = v % 3;
    grid.FillCells(canvas, clWhite, clPurple, true, counts.data());
    grid.DrawCell(canvas, 4, 5, clRed, false);

    for (int y = 58; y <= 382; ++y)
        for (int x = 33; x <= 245; ++x) {
            const bool inside = x >= 35 && x <= 243 && y >= 60 && y <= 380;
            const bool line = inside && ((x - 35) % 13 == 0 || (y - 60) % 20 == 0);
            TColor expected = Background;
            if (line) {
                expected = clBlack;
            } else if (inside) {
                const int c = (x - 35) / 13, r = (y - 60) / 20;
                const TRect cell =
                    grid.CellRect(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r));
                const bool border =
                    x == cell.Left || x == cell.Right - 1 || y == cell.Top || y == cell.Bottom - 1;
                if (c == 4 && r == 5 && border)
                    expected = clRed;
                else
                    expected = counts[r * 16 + c] != 0 ? clPurple : clWhite;
            }
            ASSERT_EQ(device.PixelAt(x, y), expected) << "at (" << x << ", " << y << ")";
        }
}

TEST(CellGridPixelsCaptions, RedrawingInTheBackgroundColourRemovesCaptions)
{
    const TCellGrid grid(255, 40, 8, 8, 8, 8);
    TRasterDevice device(360, 140);
    TCanvas canvas(&device);
    grid.DrawCaptions(canvas, 5, 2, clRed);

    // The glyphs land inside the four text cells and nowhere else.
    const TSize extent = device.TextExtent("2", {TFontFamily::Sans, 11});
    const TRect cells[] = {{247, 54, 247 + extent.Width, 54 + extent.Height},
                           {321, 54, 321 + extent.Width, 54 + extent.Height},
                           {295, 27, 295 + extent.Width, 27 + extent.Height},
                           {295, 105, 295 + extent.Width, 105 + extent.Height}};
    int inkInside[4] = {};
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 360; ++x) {
            if (device.PixelAt(x, y) == Background)
                continue;
            bool inCell = false;
            for (int i = 0; i < 4; ++i)
                if (x >= cells[i].Left && x < cells[i].Right && y >= cells[i].Top &&
                    y < cells[i].Bottom) {
                    ++inkInside[i];
                    inCell = true;
                }
            ASSERT_TRUE(inCell) << "ink at (" << x << ", " << y << ")";
        }
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(inkInside[i], 0) << "caption " << i;

    grid.DrawCaptions(canvas, 5, 2, clBtnFace);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 360; ++x)
            ASSERT_EQ(device.PixelAt(x, y), Background) << "at (" << x << ", " << y << ")";
}

} // namespace
