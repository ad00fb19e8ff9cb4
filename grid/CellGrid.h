#pragma once
#include <cstdint>
#include <string>

#include "platform/Canvas.h"

// One rectangular grid of equal cells on a canvas: its lines (optionally
// leaving out outer lines), one label per cell, cell fills from counts, a
// diagonal, single framed or filled cells, captions beside the grid, and the
// hit test. The geometry is fixed at construction; no operation changes it.
//
// Vertical line k (0..Columns) lies at x = OriginX + k * ColumnWidth,
// horizontal line k (0..Rows) at y = OriginY + k * RowHeight. Cell (c, r)
// lies between lines c, c + 1 and r, r + 1; its interior is
// (OriginX + c*ColumnWidth + 1, OriginY + r*RowHeight + 1,
//  OriginX + (c+1)*ColumnWidth, OriginY + (r+1)*RowHeight), right and bottom
// excluded. Per-cell arrays are row-major: entry r * Columns + c.
class TCellGrid {
public:
    // Edge flag bits: the outer line left out.
    static constexpr std::uint8_t efLeft = 128;
    static constexpr std::uint8_t efTop = 64;
    static constexpr std::uint8_t efRight = 32;
    static constexpr std::uint8_t efBottom = 16;

    TCellGrid(std::int16_t originX, std::int16_t originY, std::int16_t columns, std::int16_t rows,
              std::int16_t columnWidth, std::int16_t rowHeight);
    // EdgeStyle 0..10 leaves out outer lines (0: all four, 1 left, 2 right,
    // 3 top, 4 bottom, 5 left+right, 6 top+bottom, 7 left+top, 8 top+right,
    // 9 left+bottom, 10 right+bottom); any other value leaves out none.
    TCellGrid(std::int16_t originX, std::int16_t originY, std::int16_t columns, std::int16_t rows,
              std::int16_t columnWidth, std::int16_t rowHeight, std::uint8_t edgeStyle);

    // Construction steps, in this order.
    void SetGeometry(std::int16_t originX, std::int16_t originY, std::int16_t columns,
                     std::int16_t rows, std::int16_t columnWidth, std::int16_t rowHeight);
    void SetEdgeStyle(std::uint8_t edgeStyle);
    void UpdateLineRanges();

    // Vertical lines left to right, then horizontal lines top to bottom, with
    // the canvas's pen. Leaves the canvas unchanged.
    void DrawLines(TCanvas& canvas) const;
    // The lines, then one character of text per cell ("MS Sans Serif", clBlack
    // on clBtnFace). Leaves brush clBtnFace, font colour clBlack, font name restored.
    void DrawLabels(TCanvas& canvas, const std::string& text) const;
    // True when (x, y) lies strictly inside a cell's interior; then writes the
    // row and column to the outputs given. On a line or outside: false, and
    // no output is written.
    bool HitTest(int x, int y, std::int16_t* columnOut = nullptr,
                 std::int16_t* rowOut = nullptr) const;
    // Fills or frames one cell's interior in color; leaves brush color.
    void DrawCell(TCanvas& canvas, std::int16_t column, std::int16_t row, TColor color,
                  bool filled) const;
    // Colours every cell by whether its count is 0; counts has Rows * Columns
    // entries. Leaves the brush in the last cell's colour.
    void FillCells(TCanvas& canvas, TColor zeroColor, TColor nonZeroColor, bool filled,
                   const std::uint64_t* counts) const;
    // FillCells, then fills diagonal 1 (top-left down to the right) or
    // 2 (top-right of the leading square down to the left) in diagonalColor.
    void FillCellsWithDiagonal(TCanvas& canvas, TColor zeroColor, TColor nonZeroColor, bool filled,
                               const std::uint64_t* counts, std::uint8_t diagonal,
                               TColor diagonalColor) const;
    // Writes the (clamped) cell's row number left and right of the grid and
    // its column number above and below it. Leaves brush clBtnFace, font
    // colour fontColor, font name restored.
    void DrawCaptions(TCanvas& canvas, std::int16_t column, std::int16_t row,
                      TColor fontColor) const;

    // The interior rectangle of a cell, right and bottom excluded.
    TRect CellRect(std::int16_t column, std::int16_t row) const;

    std::int16_t OriginX = 0;
    std::int16_t OriginY = 0;
    std::int16_t RightEdge = 0;
    std::int16_t BottomEdge = 0;
    std::int16_t TotalWidth = 0;
    std::int16_t TotalHeight = 0;
    std::int16_t HLineLeft = 0;
    std::int16_t VLineTop = 0;
    std::int16_t HLineRight = 0;
    std::int16_t VLineBottom = 0;
    std::int16_t Columns = 0;
    std::int16_t Rows = 0;
    std::int16_t ColumnWidth = 0;
    std::int16_t RowHeight = 0;
    std::int16_t FirstVLine = 0;
    std::int16_t EndVLine = 0;
    std::int16_t FirstHLine = 0;
    std::int16_t EndHLine = 0;
    std::uint8_t EdgeFlags = 0;
};
