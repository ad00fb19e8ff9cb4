// The picture of an analysis: corner square, path, bit column, headers, byte
// grid and, in the extended layout, the pair tables, histogram and totals.
#include <cinttypes>
#include <cstdio>

#include "app/TolvaneState.h"

namespace {

const char* const HeaderLabels = "0123456789ABCDEF";

// "%llu" writes every 64-bit count exactly, also from 2,147,483,648 on.
std::string CountLine(const char* prefix, std::uint64_t count, const char* singular,
                      const char* plural)
{
    // The longest prefix used here has 14 characters and a 64-bit count at most 20 digits, so 35
    // with the terminator fit.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%" PRIu64, prefix, count);
    // Zero takes the singular as well: 0 and 1 give " bit set", 2 gives " bits set".
    return std::string(buffer) + (count < 2 ? singular : plural);
}

} // namespace

void TTolvaneState::PaintAnalysis(TCanvas& canvas) const
{
    canvas.Brush.Color = clBlack;
    canvas.FillRect(
        {GridLeft(), GridTop(), GridLeft() + CellWidth() + 1, GridTop() + CellHeight() + 1});

    canvas.Brush.Color = clBtnFace;
    if (FileLoaded) {
        // The font name stays "Fixedsys": the path strip is redrawn later
        // without setting it.
        canvas.Font.Color = clBlack;
        canvas.Font.Name = "Fixedsys";
        canvas.TextOut(PathLeft(), PathTop(), PathText);
    }

    BitGrid->DrawLines(canvas);
    // The colours here and for the byte grid must match those in AddCriterionCell and
    // SelectionSteps, which give single cells their olive, purple or white back when a selection
    // ends.
    BitGrid->FillCells(canvas, clWhite, clOlive, true, BitCounts.data());

    RowHeader->DrawLabels(canvas, HeaderLabels);
    ColumnHeader->DrawLabels(canvas, HeaderLabels);

    ByteGrid->DrawLines(canvas);
    ByteGrid->FillCells(canvas, clWhite, clPurple, true, ByteCounts.data());

    if (Extended) {
        for (int table = 0; table < 4; ++table) {
            const TCellGrid& grid = PairGrid(table);
            grid.DrawLines(canvas);
            grid.FillCellsWithDiagonal(canvas, clWhite, clOlive, true, &PairCounts[table][0][0], 1,
                                       clBlack);
        }

        // The 128 bar rows start one pixel below frameTop; 130 adds a one-pixel border above and
        // below them.
        const int frameTop = PanelTop() + 2 * PanelStep() + PairCellSize() - 1;
        TRect frame{PanelLeft() - 1, frameTop, PanelLeft() + BarMaxLength() + 1, frameTop + 130};
        for (int pass = 0; pass < 2; ++pass) {
            canvas.Brush.Color = clWhite;
            canvas.FillRect(frame);
            canvas.Brush.Color = clBlack;
            canvas.FrameRect(frame);
            // The same distance separates x1 from PanelLeft below, so that the second half's bars
            // start inside the second frame.
            const int step = BarMaxLength() + 2 * PairCellSize();
            frame = {frame.Left + step, frame.Top, frame.Right + step, frame.Bottom};
        }

        if (FileLoaded) {
            canvas.Brush.Color = clBtnFace;
            // The totals need another font for a moment; the path strip counts on the name set
            // above, so it is put back.
            const std::string fontName = canvas.Font.Name;
            canvas.Font.Name = "MS Sans Serif";
            canvas.TextOut(250, 350, CountLine("This file has ", BitsSet, " bit set", " bits set"));
            canvas.TextOut(250, 363,
                           CountLine("and ", BitsClear, " bit not set.", " bits not set."));
            canvas.Font.Name = fontName;

            const TColor penColor = canvas.Pen.Color;
            canvas.Pen.Color = BarColor();
            const int y0 = PanelTop() + 2 * PanelStep() + PairCellSize();
            const int x1 = PanelLeft() + BarMaxLength() + 2 * PairCellSize();
            // Values 0 to 127 go to the left frame and 128 to 255 to the right, one pixel row
            // each: value 130 starts at x1 on row y0 + 2, level with value 2.
            for (int v = 0; v < 256; ++v) {
                if (ByteCounts[v] == 0)
                    continue;
                const int x = v < 128 ? PanelLeft() : x1;
                const int y = y0 + v % 128;
                canvas.MoveTo(x, y);
                canvas.LineTo(x + BarLengths[v], y);
            }
            canvas.Pen.Color = penColor;
        }
    }

    // Comes last, as the grids filled above would otherwise cover the red cells.
    if (SelectionShown)
        DrawSelection(canvas);
}
