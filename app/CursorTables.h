#pragma once
// The keyboard cursor's grids as a screen reader is told of them: one table
// per grid, named after it, its cells named by the texts the status bars
// give for them.
#include <functional>

#include "app/KeyboardCursor.h"
#include "platform/Accessible.h"

class TCursorTables : public TAccessibleTables {
public:
    // clientWidth gives the window's client width when asked.
    TCursorTables(TKeyboardCursor& cursor, std::function<int()> clientWidth)
        : Cursor_(cursor), ClientWidth_(std::move(clientWidth))
    {
    }
    int TableCount() override;
    std::string TableName(int table) override;
    int ColumnCount(int table) override;
    int RowCount(int table) override;
    TRect TableRect(int table) override;
    TRect CellRect(int table, int column, int row) override;
    // The left status text, or where that is empty (a count of 0) the right
    // one; on the path strip the path shown there, which Enter copies.
    std::string CellName(int table, int column, int row) override;
    // The right status text, none where the name is that text already; on
    // the path strip the left one, the file's size.
    std::string CellDescription(int table, int column, int row) override;
    // A byte value's row is headed by its cell of the row header (the high
    // nibble), its column by that of the column header (the low nibble);
    // the header tables' cells head their own rows and columns.
    TAccessibleCell RowHeaderCell(int table, int column, int row) override;
    TAccessibleCell ColumnHeaderCell(int table, int column, int row) override;

    // The table of a grid shown now, -1 when it is not shown.
    int TableOf(TCursorGrid grid);

private:
    bool Shape(int table, TCursorGridShape& shape);
    TKeyboardCursor& Cursor_;
    std::function<int()> ClientWidth_;
};
