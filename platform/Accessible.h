#pragma once
// What a screen reader is told of the tables of cells a form draws on its
// surface: the form describes them, the backend tells the platform's
// accessibility interface.
#include <string>

#include "platform/Types.h"

// A cell of one of a form's tables; Table -1 for none.
struct TAccessibleCell {
    int Table = -1, Column = 0, Row = 0;
    bool operator==(const TAccessibleCell& other) const
    {
        return Table == other.Table && Column == other.Column && Row == other.Row;
    }
};

// The tables on a form's surface now, in their order. Cells are addressed by
// column and row from 0; rectangles are client pixels, right and bottom
// excluded. Asked at any time between events; answers describe the window
// as it is when asked.
class TAccessibleTables {
public:
    virtual ~TAccessibleTables() = default;
    virtual int TableCount() = 0;
    virtual std::string TableName(int table) = 0;
    virtual int ColumnCount(int table) = 0;
    virtual int RowCount(int table) = 0;
    virtual TRect TableRect(int table) = 0;
    virtual TRect CellRect(int table, int column, int row) = 0;
    virtual std::string CellName(int table, int column, int row) = 0;
    virtual std::string CellDescription(int table, int column, int row) = 0;
    // The cell that heads this cell's row, or its column, as a screen
    // reader names the header of a cell it reaches; none unless the form
    // says so. A cell that heads its own row (column) is a row (column)
    // header.
    virtual TAccessibleCell RowHeaderCell(int table, int column, int row)
    {
        (void)table, (void)column, (void)row;
        return {};
    }
    virtual TAccessibleCell ColumnHeaderCell(int table, int column, int row)
    {
        (void)table, (void)column, (void)row;
        return {};
    }
};
