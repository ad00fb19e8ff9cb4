#pragma once
// The tables a form draws on its surface, told to Microsoft Active
// Accessibility: the window's client object answers WM_GETOBJECT with its
// child windows, then one table per grid (ROLE_SYSTEM_TABLE), its rows
// (ROLE_SYSTEM_ROW) and their cells (ROLE_SYSTEM_CELL), named from the
// form's description of them (TAccessibleTables). Every move of the
// keyboard's cell is told as EVENT_OBJECT_FOCUS with the cell's child id of
// the client object, so a screen reader speaks the one cell reached.
#include <memory>

#include "platform/Accessible.h"

#include <windows.h>

struct TWin32AccessibleState;

class TWin32AccessibleTables {
public:
    explicit TWin32AccessibleTables(HWND window);
    // Objects a screen reader still holds answer as gone from then on.
    ~TWin32AccessibleTables();
    TWin32AccessibleTables(const TWin32AccessibleTables&) = delete;
    TWin32AccessibleTables& operator=(const TWin32AccessibleTables&) = delete;

    void SetSource(TAccessibleTables* source);
    void Changed();
    void Focus(int table, int column, int row);
    // WM_GETOBJECT: true with result set when the question is the client
    // object's and the form has tables; otherwise the window's default.
    bool Answer(WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The client object's child id of a cell: above every index of its
    // direct children. Columns and rows below 256.
    static LONG CellChildId(int table, int column, int row)
    {
        return static_cast<LONG>(((table + 1) << 16) | (row << 8) | column);
    }

private:
    std::shared_ptr<TWin32AccessibleState> State_;
};
