#pragma once
// The keyboard cursor: a cell of the window that the arrow keys move over,
// standing in for the pointer. Its cells are the places the pointer can stop
// on, and what it gives at a cell is what the pointer gives there: the
// window drives the pointer tracking with the cell's point. This unit
// decides, from the window's state alone, which grids there are, where
// their cells lie and where a key takes the cursor; it draws nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "app/TolvaneState.h"
#include "platform/Classes.h"
#include "platform/Types.h"

// The grids of the cursor, in the order it visits them.
enum TCursorGrid : std::uint8_t {
    cgPath,         // the path strip's components, one row, while a file is loaded
    cgByteGrid,     // 16 x 16, the byte values
    cgColumnHeader, // 16 x 1, the columns' sums
    cgRowHeader,    // 1 x 16, the rows' sums
    cgBitGrid,      // 1 x 8
    cgBothNeither,  // the four pair tables, 8 x 8, in the extended layout
    cgClearSet,
    cgDifferSame,
    cgAtLeastOne,
    cgHistogram, // 2 x 128, in the extended layout: the left frame's bars 00..7F, the right one's
};

struct TCursorCell {
    TCursorGrid Grid = cgByteGrid;
    int Column = 0, Row = 0;
    friend bool operator==(const TCursorCell&, const TCursorCell&) = default;
};

struct TCursorGridShape {
    TCursorGrid Grid = cgByteGrid;
    int Columns = 0, Rows = 0;
    friend bool operator==(const TCursorGridShape&, const TCursorGridShape&) = default;
};

// What the pointer gives at a cell: the two status texts, and the path the
// strip would show (the full path away from the strip).
struct TCellTexts {
    std::string LeftText, RightText, PathText;
};

class TKeyboardCursor {
public:
    explicit TKeyboardCursor(const TTolvaneState& state) : State_(state) {}

    // The grids shown now, in the cursor's order. The pointer reaches only
    // what lies inside the client area, clientWidth pixels wide.
    std::vector<TCursorGridShape> Grids(int clientWidth) const;
    // The cell lies in a shown grid and the pointer can stop on it (a pair
    // table's diagonal is no place it stops on).
    bool IsCell(const TCursorCell& cell, int clientWidth) const;
    // Where the cursor starts: the byte 00.
    static TCursorCell Start() { return {}; }
    // The client pixel the pointer would be at for the cell. A histogram
    // bar's is its byte value's cell, which marks that bar.
    TPoint PointOf(const TCursorCell& cell) const;
    // Where the cell lies on the window, for a screen reader.
    TRect CellRect(const TCursorCell& cell, int clientWidth) const;
    // The focus frame of the cell: inside it, clear of the grid lines and
    // of the one-pixel frames of a selection.
    TRect FrameOf(const TCursorCell& cell, int clientWidth) const;
    // The cell a cursor key takes the cursor to from a cell of a shown grid:
    // Right and Left in reading order, on to the next grid after the last
    // cell and back to the previous one before the first; Down and Up along
    // the column, on to the next grid's top row and back to the previous
    // grid's bottom row; Home and End a grid's first and last cell; Tab and
    // Shift+Tab the first cell of the next and the previous grid, round from
    // the last grid to the first. Where there is no cell to go to, the cell
    // itself.
    TCursorCell Move(const TCursorCell& from, std::uint16_t key, TShiftState shift,
                     int clientWidth) const;
    // The cell itself when it is one, else the same place made one: inside
    // its grid when that is still shown, the start when it is not.
    TCursorCell Valid(const TCursorCell& cell, int clientWidth) const;
    // What the pointer tracking gives at the cell, asked without changing
    // anything of the window's state or drawing anything.
    TCellTexts TextsOf(const TCursorCell& cell) const;

    // The grid's name, as a screen reader reads it.
    static const char* GridName(TCursorGrid grid);

    // The cursor itself: where it is, whether it is shown, whether its frame
    // is on the surface now and where.
    TCursorCell Cell;
    bool Shown = false;
    bool FrameDrawn = false;
    TRect DrawnFrame;

private:
    // The path strip's components the pointer can reach: the first and the
    // number of them, and component k's pixels.
    struct TPathSlices {
        int First = 0, Count = 0;
    };
    TPathSlices PathSlices(int clientWidth) const;
    // Component k's pixels on the strip that the pointer reaches, right excluded.
    void PathSliceSpan(int k, int clientWidth, int& left, int& right) const;
    const TCellGrid* GridOf(TCursorGrid grid) const;
    bool Reachable(const TCursorCell& cell) const;
    const TTolvaneState& State_;
};
