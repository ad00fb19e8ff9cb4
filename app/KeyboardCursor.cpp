/*
 * Works out the cursor's grids, cells and moves from the window's state and the client width,
 * keeping no list of its own. Grids builds the ordered list of what is shown, and IsCell, Valid
 * and Move all judge a cell against it. PointOf turns a cell into a client pixel, which TextsOf
 * hands to the window's pointer tracking, so the keyboard and the pointer give the same texts.
 * PointOf, CellRect and FrameOf check no bounds: a cell that may be out of date after a change of
 * layout has to go through Valid first.
 */
#include "app/KeyboardCursor.h"

#include <algorithm>

namespace {

bool IsPairGrid(TCursorGrid grid)
{
    // Relies on the four pair grids standing together in the enum, from cgBothNeither to
    // cgAtLeastOne.
    return grid >= cgBothNeither && grid <= cgAtLeastOne;
}

TRect Inset(const TRect& r, int by)
{
    return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by};
}

} // namespace

const char* TKeyboardCursor::GridName(TCursorGrid grid)
{
    switch (grid) {
    case cgPath:
        return "Path";
    case cgByteGrid:
        return "Byte values";
    case cgColumnHeader:
        return "Columns (low nibble)";
    case cgRowHeader:
        return "Rows (high nibble)";
    case cgBitGrid:
        return "Bit positions";
    case cgBothNeither:
        return "Both set / neither set";
    case cgClearSet:
        return "One clear, the other set";
    case cgDifferSame:
        return "Different / same";
    case cgAtLeastOne:
        return "At least one set / at least one clear";
    case cgHistogram:
        return "Histogram";
    }
    return "";
}

const TCellGrid* TKeyboardCursor::GridOf(TCursorGrid grid) const
{
    switch (grid) {
    case cgByteGrid:
        return State_.ByteGrid.get();
    case cgColumnHeader:
        return State_.ColumnHeader.get();
    case cgRowHeader:
        return State_.RowHeader.get();
    case cgBitGrid:
        return State_.BitGrid.get();
    case cgBothNeither:
    case cgClearSet:
    case cgDifferSame:
    case cgAtLeastOne:
        // The distance from cgBothNeither is the pair table's index, 0 to 3: cgDifferSame gives 2.
        return &State_.PairGrid(grid - cgBothNeither);
    default:
        // The path strip and the histogram have no cell grid. PointOf and CellRect deal with both
        // before they dereference the result.
        return nullptr;
    }
}

void TKeyboardCursor::PathSliceSpan(int k, int clientWidth, int& left, int& right) const
{
    // The slices of the pointer tracking: PathWidth div PathParts pixels
    // each from PathLeft, the last one to the strip's end; the strip's
    // pixels are those strictly between its ends, inside the client area.
    const int parts = std::max<int>(State_.PathParts, 1);
    // A strip 300 pixels wide with 7 components has slices of 42 pixels; the last one starts at
    // 252 and takes the remainder, 48 pixels. With more components than pixels the quotient would
    // be 0, so it is raised to 1.
    const int slice = std::max(State_.PathWidth / parts, 1);
    const int stripLeft = State_.PathLeft() + 1;
    const int stripRight = std::min(State_.PathLeft() + State_.PathWidth, clientWidth);
    // These bounds must agree with PathStripHit and PathTailAt, or a cell's point would give
    // another component's text.
    left = std::max(State_.PathLeft() + k * slice, stripLeft);
    right = k >= parts - 1 ? stripRight : std::min(State_.PathLeft() + (k + 1) * slice, stripRight);
}

TKeyboardCursor::TPathSlices TKeyboardCursor::PathSlices(int clientWidth) const
{
    TPathSlices slices;
    if (!State_.FileLoaded)
        return slices;
    const int parts = std::max<int>(State_.PathParts, 1);
    bool found = false;
    for (int k = 0; k < parts; ++k) {
        int left = 0, right = 0;
        PathSliceSpan(k, clientWidth, left, right);
        // A slice is empty when it lies past the strip's or the client area's end. With one-pixel
        // slices component 0 is empty too, because the strip's left edge pixel does not count: 150
        // components on 100 pixels give First 1 and Count 99.
        if (left >= right)
            continue;
        if (!found)
            slices.First = k;
        found = true;
        slices.Count = k - slices.First + 1;
    }
    return slices;
}

std::vector<TCursorGridShape> TKeyboardCursor::Grids(int clientWidth) const
{
    std::vector<TCursorGridShape> grids;
    // Columns of this grid count from the first reachable component, so PointOf and CellRect add
    // First back to get the component's number.
    if (const TPathSlices path = PathSlices(clientWidth); path.Count > 0)
        grids.push_back({cgPath, path.Count, 1});
    // The order of these entries is the order in which Move goes from grid to grid, and it also
    // numbers the screen reader's tables.
    grids.push_back({cgByteGrid, 16, 16});
    grids.push_back({cgColumnHeader, 16, 1});
    grids.push_back({cgRowHeader, 1, 16});
    grids.push_back({cgBitGrid, 1, 8});
    if (State_.Extended) {
        for (TCursorGrid grid : {cgBothNeither, cgClearSet, cgDifferSame, cgAtLeastOne})
            grids.push_back({grid, 8, 8});
        grids.push_back({cgHistogram, 2, 128});
    }
    return grids;
}

bool TKeyboardCursor::Reachable(const TCursorCell& cell) const
{
    // A pair table's diagonal would pair a bit with itself; PairCellAt refuses it as well.
    return !IsPairGrid(cell.Grid) || cell.Column != cell.Row;
}

bool TKeyboardCursor::IsCell(const TCursorCell& cell, int clientWidth) const
{
    for (const TCursorGridShape& shape : Grids(clientWidth))
        if (shape.Grid == cell.Grid)
            return cell.Column >= 0 && cell.Column < shape.Columns && cell.Row >= 0 &&
                   cell.Row < shape.Rows && Reachable(cell);
    return false;
}

TCursorCell TKeyboardCursor::Valid(const TCursorCell& cell, int clientWidth) const
{
    if (IsCell(cell, clientWidth))
        return cell;
    for (const TCursorGridShape& shape : Grids(clientWidth))
        if (shape.Grid == cell.Grid) {
            // The nearest place inside the grid may still be on a pair table's diagonal: column 9,
            // row 9 becomes 7, 7. Home then finds the first reachable cell, column 1, row 0.
            TCursorCell inside{cell.Grid, std::clamp(cell.Column, 0, shape.Columns - 1),
                               std::clamp(cell.Row, 0, shape.Rows - 1)};
            if (Reachable(inside))
                return inside;
            return Move({cell.Grid, 0, 0}, vkHome, 0, clientWidth);
        }
    return Start();
}

TPoint TKeyboardCursor::PointOf(const TCursorCell& cell) const
{
    if (cell.Grid == cgPath) {
        // The component's first pixel the pointer reaches; its width is
        // not needed, as every pixel of a slice gives the same.
        const int k = PathSlices(1 << 15).First + cell.Column;
        int left = 0, right = 0;
        PathSliceSpan(k, 1 << 15, left, right);
        return {left, State_.PathTop() + 10};
    }
    if (cell.Grid == cgHistogram) {
        // Column 1, row 5 is value 133, hex 85, whose byte cell is column 5, row 8. Tracking marks
        // a bar from the byte grid, not from the histogram.
        const int value = 128 * cell.Column + cell.Row;
        return PointOf({cgByteGrid, value % 16, value / 16});
    }
    const TRect inside = GridOf(cell.Grid)->CellRect(static_cast<std::int16_t>(cell.Column),
                                                     static_cast<std::int16_t>(cell.Row));
    return {(inside.Left + inside.Right) / 2, (inside.Top + inside.Bottom) / 2};
}

TRect TKeyboardCursor::CellRect(const TCursorCell& cell, int clientWidth) const
{
    if (cell.Grid == cgPath) {
        int left = 0, right = 0;
        PathSliceSpan(PathSlices(clientWidth).First + cell.Column, clientWidth, left, right);
        return {left, State_.PathTop() + 1, right, State_.PathTop() + 19};
    }
    if (cell.Grid == cgHistogram) {
        // The right frame starts one bar length and two pair cells further on, as in DrawBar; each
        // bar is one pixel high.
        const int left = cell.Column == 0 ? State_.PanelLeft()
                                          : State_.PanelLeft() + State_.BarMaxLength() +
                                                2 * State_.PairCellSize();
        const int y = State_.HistogramTop() + cell.Row;
        return {left, y, left + State_.BarMaxLength(), y + 1};
    }
    return GridOf(cell.Grid)->CellRect(static_cast<std::int16_t>(cell.Column),
                                       static_cast<std::int16_t>(cell.Row));
}

TRect TKeyboardCursor::FrameOf(const TCursorCell& cell, int clientWidth) const
{
    const TRect r = CellRect(cell, clientWidth);
    // A one-pixel row has no inside to draw in, so the frame goes around it instead of being
    // inset.
    if (cell.Grid == cgHistogram)
        return {r.Left, r.Top - 1, r.Right, r.Bottom + 1}; // around the bar's row
    if (cell.Grid == cgPath)
        return r;
    return Inset(r, 1);
}

TCursorCell TKeyboardCursor::Move(const TCursorCell& from, std::uint16_t key, TShiftState shift,
                                  int clientWidth) const
{
    const std::vector<TCursorGridShape> grids = Grids(clientWidth);
    const auto at = std::find_if(grids.begin(), grids.end(),
                                 [&](const TCursorGridShape& g) { return g.Grid == from.Grid; });
    // The grid can have gone since the cell was set, as the pair tables do outside the extended
    // layout.
    if (at == grids.end())
        return Start();
    const int index = static_cast<int>(at - grids.begin());
    const int count = static_cast<int>(grids.size());

    // The cells of grid g in reading order, index i from 0.
    const auto cellOf = [&](int g, int i) {
        // In a grid 16 wide, index 17 is column 1, row 1.
        return TCursorCell{grids[g].Grid, i % grids[g].Columns, i / grids[g].Columns};
    };
    const auto size = [&](int g) { return grids[g].Columns * grids[g].Rows; };
    // The first reachable cell from reading index i on in the direction step.
    const auto scan = [&](int g, int i, int step, TCursorCell& found) {
        // When nothing is found, found keeps its value. Move relies on this: to starts as from, so
        // a key with nowhere to go leaves the cursor in place.
        for (; i >= 0 && i < size(g); i += step)
            if (Reachable(cellOf(g, i))) {
                found = cellOf(g, i);
                return true;
            }
        return false;
    };
    // Down column c of grid g from row r on (step 1), or up (step -1).
    const auto scanColumn = [&](int g, int c, int r, int step, TCursorCell& found) {
        // Neighbouring grids differ in width: going down from column 12 of the column header lands
        // in column 0 of the row header.
        c = std::clamp(c, 0, grids[g].Columns - 1);
        for (; r >= 0 && r < grids[g].Rows; r += step) {
            const TCursorCell cell{grids[g].Grid, c, r};
            if (Reachable(cell)) {
                found = cell;
                return true;
            }
        }
        return false;
    };
    const int here = from.Row * grids[index].Columns + from.Column;

    TCursorCell to = from;
    switch (key) {
    case vkRight:
        if (!scan(index, here + 1, 1, to) && index + 1 < count)
            scan(index + 1, 0, 1, to);
        break;
    case vkLeft:
        if (!scan(index, here - 1, -1, to) && index > 0)
            scan(index - 1, size(index - 1) - 1, -1, to);
        break;
    case vkDown:
        // From column 7, row 6 of a pair table the only cell below is on the diagonal, so the scan
        // fails and the cursor goes on to the next grid. The last scan serves a column with no
        // reachable cell.
        if (!scanColumn(index, from.Column, from.Row + 1, 1, to) && index + 1 < count &&
            !scanColumn(index + 1, from.Column, 0, 1, to))
            scan(index + 1, 0, 1, to);
        break;
    case vkUp:
        if (!scanColumn(index, from.Column, from.Row - 1, -1, to) && index > 0 &&
            !scanColumn(index - 1, from.Column, grids[index - 1].Rows - 1, -1, to))
            scan(index - 1, size(index - 1) - 1, -1, to);
        break;
    case vkHome:
        scan(index, 0, 1, to);
        break;
    case vkEnd:
        scan(index, size(index) - 1, -1, to);
        break;
    case vkTab: {
        // Adding count before the remainder keeps the index from going negative: from grid 0 of 4,
        // Shift+Tab gives 3.
        const int next = (shift & ssShift) ? (index + count - 1) % count : (index + 1) % count;
        scan(next, 0, 1, to);
        break;
    }
    default:
        break;
    }
    return to;
}

TCellTexts TKeyboardCursor::TextsOf(const TCursorCell& cell) const
{
    // What the pointer tracking finds at the cell's point; away from the
    // strip, the strip keeps what it shows.
    const TPoint point = PointOf(cell);
    // A histogram bar gets its byte value's texts, since its point lies in the byte grid.
    TPointerTarget target = State_.PointerTargetAt(point.X, point.Y);
    return {std::move(target.LeftText), std::move(target.RightText),
            target.PathTail ? std::move(*target.PathTail) : State_.PathText};
}
