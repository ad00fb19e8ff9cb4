#pragma once
// What a screen reader is told of the tables of cells a form draws on its
// surface: the form describes them, the backend tells the platform's
// accessibility interface.
#include <string>

#include "platform/Types.h"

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
};
