// The main window's grids drawn on the canvas devices (the recording device
// and the backend's: Qt's raster device, or GDI on Windows), checked pixel by
// pixel around each grid: lines where they belong and nothing elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ContractDevice.h"
#include "grid/CellGrid.h"
#include "platform/recording/RecordingDevice.h"
#include "tests/grid/GridTestSupport.h"

namespace {

constexpr TColor Background = 0xF0F0F0;

template <class TDevice> std::unique_ptr<TDevice> MakeDevice(int width, int height);

template <> std::unique_ptr<TRecordingDevice> MakeDevice(int width, int height)
{
    return std::make_unique<TRecordingDevice>(width, height, Background);
}

template <> std::unique_ptr<TBackendDevice> MakeDevice(int width, int height)
{
    return MakeBackendDevice(width, height, Background);
}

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

// The first pixel of the box (both corners included) that is not what
// expected(x, y) says, or empty when all are.
std::string FirstWrongPixel(const TCanvasDevice& device, int left, int top, int right, int bottom,
                            const std::function<TColor(int, int)>& expected)
{
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (device.PixelAt(x, y) != expected(x, y)) {
                std::ostringstream text;
                text << "at (" << x << ", " << y << "): " << std::hex << device.PixelAt(x, y)
                     << " instead of " << expected(x, y);
                return text.str();
            }
    return "";
}

template <class TDevice> class CellGridPixels : public testing::Test {
};

struct TDeviceNames {
    template <class T> static std::string GetName(int)
    {
        return std::is_same_v<T, TRecordingDevice> ? "Recording" : BackendDeviceName;
    }
};

using TDevices = testing::Types<TRecordingDevice, TBackendDevice>;
TYPED_TEST_SUITE(CellGridPixels, TDevices, TDeviceNames);

TYPED_TEST(CellGridPixels, LinesCoverExactlyTheirPixels)
{
    const TGridLinesCase cases[] = {
        // Every line, each reaching the far edge line's own pixel.
        {"ByteGrid", [] { return TCellGrid(35, 60, 16, 16, 13, 20); }, Runs(35, 13, 17, 60, 380),
         Runs(60, 20, 17, 35, 243)},
        // Style 9: no left line at x = 35, no bottom line at y = 60.
        {"ColumnHeader", [] { return TCellGrid(35, 40, 16, 1, 13, 20, 9); },
         Runs(48, 13, 16, 40, 59), Runs(40, 20, 1, 36, 243)},
        // Style 8: no top line at y = 60, no right line at x = 35.
        {"RowHeader", [] { return TCellGrid(22, 60, 1, 16, 13, 20, 8); }, Runs(22, 13, 1, 61, 380),
         Runs(80, 20, 16, 22, 34)},
    };
    for (const TGridLinesCase& c : cases) {
        const TCellGrid grid = c.Grid();
        auto device = MakeDevice<TypeParam>(300, 420);
        TCanvas canvas(device.get());
        canvas.Pen.Color = clBlack;
        grid.DrawLines(canvas);
        // A margin of a few pixels around the grid shows any line that overshoots.
        EXPECT_EQ(FirstWrongPixel(*device, grid.OriginX - 4, grid.OriginY - 4, grid.RightEdge + 4,
                                  grid.BottomEdge + 4,
                                  [&](int x, int y) {
                                      const bool line =
                                          Covers(c.Verticals, x, y) || Covers(c.Horizontals, y, x);
                                      return line ? clBlack : Background;
                                  }),
                  "")
            << c.Name;
    }
}

TYPED_TEST(CellGridPixels, CellFillsAndFramesStayInsideTheLines)
{
    const TCellGrid grid(35, 60, 16, 16, 13, 20);
    auto device = MakeDevice<TypeParam>(300, 420);
    TCanvas canvas(device.get());
    grid.DrawLines(canvas);
    std::vector<std::uint64_t> counts(256);
    for (std::size_t v = 0; v < counts.size(); ++v)
        counts[v] = v % 3;
    grid.FillCells(canvas, clWhite, clPurple, true, counts.data());
    grid.DrawCell(canvas, 4, 5, clRed, false);

    EXPECT_EQ(FirstWrongPixel(*device, 33, 58, 245, 382,
                              [&](int x, int y) {
                                  const bool inside = x >= 35 && x <= 243 && y >= 60 && y <= 380;
                                  const bool line =
                                      inside && ((x - 35) % 13 == 0 || (y - 60) % 20 == 0);
                                  if (line)
                                      return clBlack;
                                  if (!inside)
                                      return Background;
                                  const int c = (x - 35) / 13, r = (y - 60) / 20;
                                  const TRect cell = grid.CellRect(static_cast<std::int16_t>(c),
                                                                   static_cast<std::int16_t>(r));
                                  const bool border = x == cell.Left || x == cell.Right - 1 ||
                                                      y == cell.Top || y == cell.Bottom - 1;
                                  if (c == 4 && r == 5 && border)
                                      return clRed;
                                  return counts[r * 16 + c] != 0 ? clPurple : clWhite;
                              }),
              "");
}

// Glyphs are the backend device's alone: the recording device paints only
// the text cells.
TEST(CellGridPixelsCaptions, RedrawingInTheBackgroundColourRemovesCaptions)
{
    const TCellGrid grid(255, 40, 8, 8, 8, 8);
    auto device = MakeDevice<TBackendDevice>(360, 140);
    TCanvas canvas(device.get());
    grid.DrawCaptions(canvas, 5, 2, clRed);

    // The glyphs land inside the four text cells and nowhere else.
    const TSize extent = device->TextExtent("2", {TFontFamily::Sans, 11});
    const TRect cells[] = {{247, 54, 247 + extent.Width, 54 + extent.Height},
                           {321, 54, 321 + extent.Width, 54 + extent.Height},
                           {295, 27, 295 + extent.Width, 27 + extent.Height},
                           {295, 105, 295 + extent.Width, 105 + extent.Height}};
    int inkInside[4] = {};
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 360; ++x) {
            if (device->PixelAt(x, y) == Background)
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
    EXPECT_EQ(FirstWrongPixel(*device, 0, 0, 359, 139, [](int, int) { return Background; }), "");
}

} // namespace
