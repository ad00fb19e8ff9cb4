/*
 * Answers a screen reader's questions by turning a table number into one of the keyboard cursor's
 * grids. Shape looks the number up afresh from Grids at the current client width, so a number
 * holds only for the layout of the moment: the byte values are table 1 while a path component is
 * in reach and table 0 otherwise. The cell methods check column and row against that shape before
 * they ask the cursor for a rectangle or texts, and answer empty for a place that does not exist.
 */
#include "app/CursorTables.h"

#include <algorithm>

bool TCursorTables::Shape(int table, TCursorGridShape& shape)
{
    const std::vector<TCursorGridShape> grids = Cursor_.Grids(ClientWidth_());
    if (table < 0 || table >= static_cast<int>(grids.size()))
        return false;
    shape = grids[static_cast<std::size_t>(table)];
    return true;
}

int TCursorTables::TableCount()
{
    return static_cast<int>(Cursor_.Grids(ClientWidth_()).size());
}

int TCursorTables::TableOf(TCursorGrid grid)
{
    const std::vector<TCursorGridShape> grids = Cursor_.Grids(ClientWidth_());
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (grids[i].Grid == grid)
            return static_cast<int>(i);
    return -1;
}

std::string TCursorTables::TableName(int table)
{
    TCursorGridShape shape;
    return Shape(table, shape) ? TKeyboardCursor::GridName(shape.Grid) : "";
}

int TCursorTables::ColumnCount(int table)
{
    TCursorGridShape shape;
    return Shape(table, shape) ? shape.Columns : 0;
}

int TCursorTables::RowCount(int table)
{
    TCursorGridShape shape;
    return Shape(table, shape) ? shape.Rows : 0;
}

TRect TCursorTables::CellRect(int table, int column, int row)
{
    TCursorGridShape shape;
    // The cursor's CellRect checks no bounds itself, so a bad column or row has to stop here.
    if (!Shape(table, shape) || column < 0 || row < 0 || column >= shape.Columns ||
        row >= shape.Rows)
        return {};
    return Cursor_.CellRect({shape.Grid, column, row}, ClientWidth_());
}

TRect TCursorTables::TableRect(int table)
{
    TCursorGridShape shape;
    if (!Shape(table, shape))
        return {};
    // Two opposite corners span the table. In the histogram they are bar 00 and bar FF, so the
    // rectangle takes in the gap between the two frames.
    const TRect first = CellRect(table, 0, 0);
    const TRect last = CellRect(table, shape.Columns - 1, shape.Rows - 1);
    return {std::min(first.Left, last.Left), std::min(first.Top, last.Top),
            std::max(first.Right, last.Right), std::max(first.Bottom, last.Bottom)};
}

std::string TCursorTables::CellName(int table, int column, int row)
{
    TCursorGridShape shape;
    if (!Shape(table, shape) || column < 0 || row < 0 || column >= shape.Columns ||
        row >= shape.Rows)
        return {};
    const TCellTexts texts = Cursor_.TextsOf({shape.Grid, column, row});
    if (shape.Grid == cgPath)
        return texts.PathText;
    return texts.LeftText.empty() ? texts.RightText : texts.LeftText;
}

std::string TCursorTables::CellDescription(int table, int column, int row)
{
    TCursorGridShape shape;
    if (!Shape(table, shape) || column < 0 || row < 0 || column >= shape.Columns ||
        row >= shape.Rows)
        return {};
    const TCellTexts texts = Cursor_.TextsOf({shape.Grid, column, row});
    if (shape.Grid == cgPath)
        return texts.LeftText;
    // A count of 0 names the cell by its pattern already: said once.
    return texts.LeftText.empty() ? std::string() : texts.RightText;
}

TAccessibleCell TCursorTables::RowHeaderCell(int table, int column, int row)
{
    TCursorGridShape shape;
    if (!Shape(table, shape) || column < 0 || column >= shape.Columns || row < 0 ||
        row >= shape.Rows)
        return {};
    // Byte 3A lies at column 10, row 3, and is headed by row 3 of the row header. That is table 2
    // without a path strip and table 3 with one, hence the lookup.
    if (shape.Grid == cgByteGrid)
        return {TableOf(cgRowHeader), 0, row};
    if (shape.Grid == cgRowHeader)
        return {table, column, row};
    return {};
}

TAccessibleCell TCursorTables::ColumnHeaderCell(int table, int column, int row)
{
    TCursorGridShape shape;
    if (!Shape(table, shape) || column < 0 || column >= shape.Columns || row < 0 ||
        row >= shape.Rows)
        return {};
    if (shape.Grid == cgByteGrid)
        return {TableOf(cgColumnHeader), column, 0};
    if (shape.Grid == cgColumnHeader)
        return {table, column, row};
    return {};
}
