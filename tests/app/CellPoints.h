#pragma once
// Client points inside the main window's cells, from its geometry written
// out plainly (byte grid from (35, 60), cells 13 x 20; the pair tables'
// cells 8 x 8 from (255, 40), (335, 40), (255, 120) and (335, 120)), as an
// oracle independent of the grids the window builds.
#include "platform/Types.h"

inline TPoint ByteCell(int c, int r)
{
    return {35 + 13 * c + 6, 60 + 20 * r + 10};
}
inline TPoint RowHeaderCell(int r)
{
    return {28, 60 + 20 * r + 10};
}
inline TPoint ColumnHeaderCell(int c)
{
    return {35 + 13 * c + 6, 50};
}
inline TPoint BitCell(int b)
{
    return {11, 60 + 40 * b + 20};
}
inline TPoint PairCell(int table, int c, int r)
{
    const int x = table % 2 == 0 ? 255 : 335;
    const int y = table < 2 ? 40 : 120;
    return {x + 8 * c + 4, y + 8 * r + 4};
}
