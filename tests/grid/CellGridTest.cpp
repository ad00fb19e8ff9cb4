// Geometry, edge styles, line ranges and the hit test: integer work that
// needs no canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "grid/CellGrid.h"
#include "tests/grid/GridTestSupport.h"

namespace {

// The main window's byte table: 16 x 16 cells of 13 x 20 at (35, 60).
TCellGrid ByteGrid()
{
    return TCellGrid(35, 60, 16, 16, 13, 20);
}

TEST(CellGridGeometry, DerivesEdgesAndCellInteriors)
{
    const TCellGrid grid = ByteGrid();
    EXPECT_EQ(grid.TotalWidth, 208);
    EXPECT_EQ(grid.TotalHeight, 320);
    EXPECT_EQ(grid.RightEdge, 243);
    EXPECT_EQ(grid.BottomEdge, 380);
    EXPECT_EQ(grid.EdgeFlags, 0);

    // Interiors fill the space between a cell's lines: 12 x 19 pixels here.
    EXPECT_EQ(grid.CellRect(0, 0), (TRect{36, 61, 48, 80}));
    EXPECT_EQ(grid.CellRect(3, 2), (TRect{75, 101, 87, 120}));
    EXPECT_EQ(grid.CellRect(15, 15), (TRect{231, 361, 243, 380}));
    // Cells beyond the grid are computed the same way, not clamped.
    EXPECT_EQ(grid.CellRect(17, -1), (TRect{257, 41, 269, 60}));
}

TEST(CellGridGeometry, EveryEdgeStyleMapsToItsFlags)
{
    struct TCase {
        int Style;
        std::uint8_t Flags;
    };
    const TCase cases[] = {{0, 240}, {1, 128}, {2, 32},  {3, 64},  {4, 16},  {5, 160},
                           {6, 80},  {7, 192}, {8, 96},  {9, 144}, {10, 48}, {11, 0},
                           {12, 0},  {16, 0},  {128, 0}, {240, 0}, {255, 0}};
    for (const TCase& c : cases) {
        const TCellGrid grid(0, 0, 2, 2, 5, 5, static_cast<std::uint8_t>(c.Style));
        EXPECT_EQ(grid.EdgeFlags, c.Flags) << "style " << c.Style;
    }
}

// A 3 x 2 grid of 5 x 7 cells at (10, 20): right edge 25, bottom edge 34.
struct TLineRangeCase {
    const char* Name;
    std::optional<std::uint8_t> Style; // none: the constructor without a style
    std::int16_t FirstVLine, EndVLine, FirstHLine, EndHLine;
    std::int16_t HLineLeft, HLineRight, VLineTop, VLineBottom;
};

void PrintTo(const TLineRangeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CellGridLineRanges : public testing::TestWithParam<TLineRangeCase> {};

TEST_P(CellGridLineRanges, FollowTheLeftOutEdges)
{
    const TLineRangeCase& c = GetParam();
    const TCellGrid grid =
        c.Style ? TCellGrid(10, 20, 3, 2, 5, 7, *c.Style) : TCellGrid(10, 20, 3, 2, 5, 7);
    EXPECT_EQ(grid.FirstVLine, c.FirstVLine);
    EXPECT_EQ(grid.EndVLine, c.EndVLine);
    EXPECT_EQ(grid.FirstHLine, c.FirstHLine);
    EXPECT_EQ(grid.EndHLine, c.EndHLine);
    EXPECT_EQ(grid.HLineLeft, c.HLineLeft);
    EXPECT_EQ(grid.HLineRight, c.HLineRight);
    EXPECT_EQ(grid.VLineTop, c.VLineTop);
    EXPECT_EQ(grid.VLineBottom, c.VLineBottom);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, CellGridLineRanges,
    testing::Values(
        // Every line drawn: the crossing lines end one past the edge.
        TLineRangeCase{"NoStyle", std::nullopt, 0, 4, 0, 3, 10, 26, 20, 35},
        // Style 0 leaves out all four outer lines.
        TLineRangeCase{"Style0", 0, 1, 3, 1, 2, 11, 25, 21, 34},
        TLineRangeCase{"Style1Left", 1, 1, 4, 0, 3, 11, 26, 20, 35},
        TLineRangeCase{"Style6TopBottom", 6, 0, 4, 1, 2, 10, 26, 21, 34},
        TLineRangeCase{"Style8TopRight", 8, 0, 3, 1, 3, 10, 25, 21, 35},
        TLineRangeCase{"Style9LeftBottom", 9, 1, 4, 0, 2, 11, 26, 20, 34},
        TLineRangeCase{"Style11", 11, 0, 4, 0, 3, 10, 26, 20, 35},
        TLineRangeCase{"StyleMinus1", static_cast<std::uint8_t>(-1), 0, 4, 0, 3, 10, 26, 20, 35}),
    [](const testing::TestParamInfo<TLineRangeCase>& info) { return info.param.Name; });

struct THitCase {
    int X, Y;
    bool Hit;
    std::int16_t Column, Row;
};

void PrintTo(const THitCase& c, std::ostream* os)
{
    *os << "(" << c.X << ", " << c.Y << ")";
}

class CellGridHitTest : public testing::TestWithParam<THitCase> {};

TEST_P(CellGridHitTest, FindsTheCellWhoseInteriorHoldsThePoint)
{
    const THitCase& c = GetParam();
    // Outputs start at values no hit produces, so a write on a miss shows.
    std::int16_t column = -7, row = -9;
    ASSERT_EQ(ByteGrid().HitTest(c.X, c.Y, &column, &row), c.Hit);
    EXPECT_EQ(column, c.Hit ? c.Column : -7);
    EXPECT_EQ(row, c.Hit ? c.Row : -9);
}

INSTANTIATE_TEST_SUITE_P(
    ByteGrid, CellGridHitTest,
    testing::Values(THitCase{36, 61, true, 0, 0},    // first interior pixel
                    THitCase{47, 79, true, 0, 0},    // last interior pixel of the cell
                    THitCase{48, 70, false, 0, 0},   // on an inner vertical line
                    THitCase{100, 80, false, 0, 0},  // on an inner horizontal line
                    THitCase{35, 70, false, 0, 0},   // on the left edge
                    THitCase{243, 70, false, 0, 0},  // on the right edge
                    THitCase{100, 60, false, 0, 0},  // on the top edge
                    THitCase{100, 380, false, 0, 0}, // on the bottom edge
                    THitCase{20, 70, false, 0, 0},   // left of the grid
                    THitCase{100, 400, false, 0, 0}, // below the grid
                    THitCase{75, 81, true, 3, 1},    // column and row differ
                    THitCase{242, 379, true, 15, 15}));

TEST(CellGridHitTest, AgreesWithTheCellInteriorsAtEveryPixel)
{
    const TCellGrid grid = ByteGrid();
    for (int y = 55; y <= 385; ++y) {
        for (int x = 30; x <= 248; ++x) {
            std::optional<TPoint> expected;
            for (std::int16_t r = 0; r < 16 && !expected; ++r)
                for (std::int16_t c = 0; c < 16 && !expected; ++c) {
                    const TRect cell = grid.CellRect(c, r);
                    if (x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom)
                        expected = TPoint{c, r};
                }
            std::int16_t column = -1, row = -1;
            const bool hit = grid.HitTest(x, y, &column, &row);
            ASSERT_EQ(hit, expected.has_value()) << "at (" << x << ", " << y << ")";
            if (hit) {
                ASSERT_EQ((TPoint{column, row}), *expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(CellGridHitTest, OutputsAreOptional)
{
    const TCellGrid grid = ByteGrid();
    std::int16_t row = -1;
    EXPECT_TRUE(grid.HitTest(75, 81, nullptr, &row));
    EXPECT_EQ(row, 1);

    std::int16_t column = -1;
    EXPECT_TRUE(grid.HitTest(75, 81, &column));
    EXPECT_EQ(column, 3);

    EXPECT_TRUE(grid.HitTest(75, 81));
    EXPECT_FALSE(grid.HitTest(48, 81));
    EXPECT_FALSE(grid.HitTest(48, 81, nullptr, &row));
    EXPECT_EQ(row, 1);
}

TEST(CellGridHitTest, LeftOutLinesStillBoundTheGrid)
{
    // The headers leave out outer lines, yet a point on such a line is in no
    // cell: the same hits as the grid with every line.
    struct TCase {
        TCellGrid Styled, Plain;
    };
    const TCase cases[] = {
        {TCellGrid(35, 40, 16, 1, 13, 20, 9), TCellGrid(35, 40, 16, 1, 13, 20)},
        {TCellGrid(22, 60, 1, 16, 13, 20, 8), TCellGrid(22, 60, 1, 16, 13, 20)},
        {TCellGrid(10, 10, 4, 3, 6, 6, 0), TCellGrid(10, 10, 4, 3, 6, 6)},
    };
    for (const TCase& c : cases) {
        for (int y = c.Plain.OriginY - 2; y <= c.Plain.BottomEdge + 2; ++y)
            for (int x = c.Plain.OriginX - 2; x <= c.Plain.RightEdge + 2; ++x) {
                std::int16_t styledColumn = -1, styledRow = -1, plainColumn = -1, plainRow = -1;
                const bool styledHit = c.Styled.HitTest(x, y, &styledColumn, &styledRow);
                const bool plainHit = c.Plain.HitTest(x, y, &plainColumn, &plainRow);
                ASSERT_EQ(styledHit, plainHit) << "at (" << x << ", " << y << ")";
                ASSERT_EQ(styledColumn, plainColumn);
                ASSERT_EQ(styledRow, plainRow);
            }
        // The left edge of each grid is a boundary even where it is not drawn.
        EXPECT_FALSE(c.Styled.HitTest(c.Styled.OriginX, c.Styled.OriginY + 3));
        EXPECT_TRUE(c.Styled.HitTest(c.Styled.OriginX + 1, c.Styled.OriginY + 1));
    }
}

} // namespace
