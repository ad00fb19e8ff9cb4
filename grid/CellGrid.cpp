/*
 * Lays out a grid of equal cells in pixels, draws it on a canvas and maps points back to cells.
 * Construction stores the geometry, turns the edge style into flags, and derives from both the
 * line ranges that DrawLines later follows. Fills, frames and the diagonal take their rectangles
 * from CellRect, which stops short of the lines, so cells can be recoloured without redrawing the
 * grid. HitTest applies the same line positions in reverse. The drawing methods are const and
 * change only the canvas, whose brush and font colours they may leave altered.
 */
#include "grid/CellGrid.h"

#include <algorithm>
#include <cstddef>

namespace {

// Edge flags per edge style; styles outside the table leave out no line.
constexpr std::uint8_t EdgeStyleFlags[] = {
    TCellGrid::efLeft | TCellGrid::efTop | TCellGrid::efRight | TCellGrid::efBottom, // 0
    TCellGrid::efLeft,                                                               // 1
    TCellGrid::efRight,                                                              // 2
    TCellGrid::efTop,                                                                // 3
    TCellGrid::efBottom,                                                             // 4
    TCellGrid::efLeft | TCellGrid::efRight,                                          // 5
    TCellGrid::efTop | TCellGrid::efBottom,                                          // 6
    TCellGrid::efLeft | TCellGrid::efTop,                                            // 7
    TCellGrid::efTop | TCellGrid::efRight,                                           // 8
    TCellGrid::efLeft | TCellGrid::efBottom,                                         // 9
    TCellGrid::efRight | TCellGrid::efBottom,                                        // 10
};

// The face every grid text is written in.
const char* const LabelFont = "MS Sans Serif";

} // namespace

TCellGrid::TCellGrid(std::int16_t originX, std::int16_t originY, std::int16_t columns,
                     std::int16_t rows, std::int16_t columnWidth, std::int16_t rowHeight)
{
    SetGeometry(originX, originY, columns, rows, columnWidth, rowHeight);
    // No flag set means that all four outer lines are drawn, the same result as edge style 0xFF
    // would give.
    EdgeFlags = 0;
    UpdateLineRanges();
}

TCellGrid::TCellGrid(std::int16_t originX, std::int16_t originY, std::int16_t columns,
                     std::int16_t rows, std::int16_t columnWidth, std::int16_t rowHeight,
                     std::uint8_t edgeStyle)
{
    SetGeometry(originX, originY, columns, rows, columnWidth, rowHeight);
    // Has to come before UpdateLineRanges, which reads the flags; changing them afterwards would
    // leave the ranges stale.
    SetEdgeStyle(edgeStyle);
    UpdateLineRanges();
}

void TCellGrid::SetGeometry(std::int16_t originX, std::int16_t originY, std::int16_t columns,
                            std::int16_t rows, std::int16_t columnWidth, std::int16_t rowHeight)
{
    OriginX = originX;
    OriginY = originY;
    Columns = columns;
    Rows = rows;
    ColumnWidth = columnWidth;
    RowHeight = rowHeight;
    // The products are computed as int and then narrowed to 16 bits, so sizes and edges must fit
    // in that range. With origin 10 and 16 columns of 12 pixels, TotalWidth is 192 and RightEdge
    // 202.
    TotalWidth = static_cast<std::int16_t>(Columns * ColumnWidth);
    TotalHeight = static_cast<std::int16_t>(Rows * RowHeight);
    RightEdge = static_cast<std::int16_t>(OriginX + TotalWidth);
    BottomEdge = static_cast<std::int16_t>(OriginY + TotalHeight);
}

void TCellGrid::SetEdgeStyle(std::uint8_t edgeStyle)
{
    // The bound check keeps the index inside the table; a style of 11 or more yields no flags, so
    // all outer lines are drawn.
    EdgeFlags = edgeStyle < std::size(EdgeStyleFlags) ? EdgeStyleFlags[edgeStyle] : 0;
}

void TCellGrid::UpdateLineRanges()
{
    // A line that is drawn ends one pixel past its edge, as LineTo leaves out
    // its end point; a left-out edge stops the crossing lines short of it.
    const bool noLeft = (EdgeFlags & efLeft) != 0;
    const bool noTop = (EdgeFlags & efTop) != 0;
    const bool noRight = (EdgeFlags & efRight) != 0;
    const bool noBottom = (EdgeFlags & efBottom) != 0;
    // Leaving out the left edge has two effects: vertical lines start at number 1, and horizontal
    // lines start one pixel further right, so that they leave no dots where the edge would be.
    FirstVLine = noLeft ? 1 : 0;
    HLineLeft = static_cast<std::int16_t>(noLeft ? OriginX + 1 : OriginX);
    FirstHLine = noTop ? 1 : 0;
    VLineTop = static_cast<std::int16_t>(noTop ? OriginY + 1 : OriginY);
    // The end is exclusive. 16 columns need 17 vertical lines, numbers 0 to 16, so EndVLine is 17,
    // or 16 when the right edge is left out.
    EndVLine = static_cast<std::int16_t>(noRight ? Columns : Columns + 1);
    // With RightEdge at 202, an end of 203 makes the last pixel drawn 202, on the edge line
    // itself; an end of 202 stops at 201.
    HLineRight = static_cast<std::int16_t>(noRight ? RightEdge : RightEdge + 1);
    EndHLine = static_cast<std::int16_t>(noBottom ? Rows : Rows + 1);
    VLineBottom = static_cast<std::int16_t>(noBottom ? BottomEdge : BottomEdge + 1);
}

void TCellGrid::DrawLines(TCanvas& canvas) const
{
    // The ranges already account for left-out edges, so no flag is tested here. The loops run in
    // int, as do the coordinates, and a range without lines draws nothing.
    for (int k = FirstVLine; k < EndVLine; ++k) {
        const int x = OriginX + k * ColumnWidth;
        canvas.MoveTo(x, VLineTop);
        canvas.LineTo(x, VLineBottom);
    }
    for (int k = FirstHLine; k < EndHLine; ++k) {
        const int y = OriginY + k * RowHeight;
        canvas.MoveTo(HLineLeft, y);
        canvas.LineTo(HLineRight, y);
    }
}

void TCellGrid::DrawLabels(TCanvas& canvas, const std::string& text) const
{
    DrawLines(canvas);
    canvas.Brush.Color = clBtnFace;
    canvas.Font.Color = clBlack;
    // Only the font name is put back at the end; the brush and font colours set above stay on the
    // canvas.
    const std::string savedName = canvas.Font.Name;
    canvas.Font.Name = LabelFont;

    // A grid of one row or one column takes its labels along that row or
    // column; a grid of several of both takes them row by row.
    const int labelColumns = Columns >= 2 ? Columns : 1;
    const int labelRows = Rows >= 2 ? Rows : 1;
    // Runs on across rows, so that it equals r * labelColumns + c. Once the text is used up, the
    // break skips the increment and each later row stops at its first cell.
    std::size_t index = 0;
    for (int r = 0; r < labelRows; ++r) {
        for (int c = 0; c < labelColumns; ++c, ++index) {
            // A short text labels the cells it reaches and no more.
            if (index >= text.size())
                break;
            // Each label is a single byte of the text, set 3 pixels right of and 4 below the
            // cell's top-left line crossing.
            canvas.TextOut(OriginX + 3 + c * ColumnWidth, OriginY + 4 + r * RowHeight,
                           std::string(1, text[index]));
        }
    }

    canvas.Font.Name = savedName;
}

bool TCellGrid::HitTest(int x, int y, std::int16_t* columnOut, std::int16_t* rowOut) const
{
    // Rejects the outer lines along with everything beyond them, whether or not those lines are
    // drawn. What passes can still lie on an inner line, which the searches below sort out.
    if (x <= OriginX || y <= OriginY || x >= RightEdge || y >= BottomEdge)
        return false;

    // Every line, outer or inner, belongs to no cell, so all tests are strict.
    int row = -1;
    // With OriginY 20 and RowHeight 10, y = 35 falls in row 1 (30 < 35 < 40), while y = 40 is on a
    // line and matches no row.
    for (int r = 0; r < Rows; ++r) {
        if (OriginY + r * RowHeight < y && y < OriginY + (r + 1) * RowHeight) {
            row = r;
            break;
        }
    }
    if (row < 0)
        return false;

    int column = -1;
    for (int c = 0; c < Columns; ++c) {
        if (OriginX + c * ColumnWidth < x && x < OriginX + (c + 1) * ColumnWidth) {
            column = c;
            break;
        }
    }
    if (column < 0)
        return false;

    // Written only after both searches succeed, so a miss in the column cannot leave a row behind.
    // Either pointer may be null.
    if (rowOut)
        *rowOut = static_cast<std::int16_t>(row);
    if (columnOut)
        *columnOut = static_cast<std::int16_t>(column);
    return true;
}

TRect TCellGrid::CellRect(std::int16_t column, std::int16_t row) const
{
    // With origin 10 and width 12, column 2 spans 35 to 46, the right bound excluded: 11 pixels
    // between the lines at 34 and 46. The indexes are not checked, so a cell outside the grid
    // gives a rectangle outside it.
    return {OriginX + column * ColumnWidth + 1, OriginY + row * RowHeight + 1,
            OriginX + (column + 1) * ColumnWidth, OriginY + (row + 1) * RowHeight};
}

void TCellGrid::DrawCell(TCanvas& canvas, std::int16_t column, std::int16_t row, TColor color,
                         bool filled) const
{
    const TRect rect = CellRect(column, row);
    canvas.Brush.Color = color;
    if (filled)
        canvas.FillRect(rect);
    else
        canvas.FrameRect(rect);
}

void TCellGrid::FillCells(TCanvas& canvas, TColor zeroColor, TColor nonZeroColor, bool filled,
                          const std::uint64_t* counts) const
{
    // Advances with the cells in row-major order, so counts must hold at least Rows * Columns
    // entries; they are read without a check.
    std::size_t index = 0;
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c, ++index) {
            const TRect rect = CellRect(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r));
            canvas.Brush.Color = counts[index] != 0 ? nonZeroColor : zeroColor;
            if (filled)
                canvas.FillRect(rect);
            else
                canvas.FrameRect(rect);
        }
    }
}

void TCellGrid::FillCellsWithDiagonal(TCanvas& canvas, TColor zeroColor, TColor nonZeroColor,
                                      bool filled, const std::uint64_t* counts,
                                      std::uint8_t diagonal, TColor diagonalColor) const
{
    // Goes first because the diagonal is painted over the cells it colours.
    FillCells(canvas, zeroColor, nonZeroColor, filled, counts);
    // In a grid that is not square the diagonal covers only the leading n by n cells.
    const int n = std::min<int>(Rows, Columns);
    if (n <= 0)
        return;
    canvas.Brush.Color = diagonalColor;
    // Diagonal cells are filled even when the others are only framed. For n = 16 and k = 3,
    // diagonal 1 takes cell (3, 3) and diagonal 2 cell (12, 3); other values paint none, though
    // the brush has already changed.
    for (int k = 0; k < n; ++k) {
        if (diagonal == 1)
            canvas.FillRect(CellRect(static_cast<std::int16_t>(k), static_cast<std::int16_t>(k)));
        else if (diagonal == 2)
            canvas.FillRect(
                CellRect(static_cast<std::int16_t>(n - 1 - k), static_cast<std::int16_t>(k)));
    }
}

void TCellGrid::DrawCaptions(TCanvas& canvas, std::int16_t column, std::int16_t row,
                             TColor fontColor) const
{
    // The lower bound is applied last, so a grid without columns gives 0 and not -1. With 16
    // columns, 20 becomes 15 and -4 becomes 0.
    const int c = std::max(std::min<int>(column, Columns - 1), 0);
    const int r = std::max(std::min<int>(row, Rows - 1), 0);
    const std::string columnText = std::to_string(c);
    const std::string rowText = std::to_string(r);

    canvas.Brush.Color = clBtnFace;
    const std::string savedName = canvas.Font.Name;
    canvas.Font.Name = LabelFont;
    canvas.Font.Color = fontColor;

    // Both row captions share this height, and both column captions share columnX, so each pair
    // lines up with the chosen cell across the grid.
    const int rowY = OriginY + r * RowHeight - 2;
    const int columnX = OriginX + c * ColumnWidth;
    canvas.TextOut(OriginX - ColumnWidth, rowY, rowText);
    canvas.TextOut(RightEdge + 2, rowY, rowText);
    canvas.TextOut(columnX, OriginY - RowHeight - 5, columnText);
    canvas.TextOut(columnX, BottomEdge + 1, columnText);

    canvas.Font.Name = savedName;
}
