#pragma once
// The tables a form draws on its surface, told to Qt's accessibility
// interface: each an accessible table of accessible cells, children of the
// surface after its widgets, named from the form's description of them
// (TAccessibleTables). The cell that has the keyboard is the focused one.
#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/Accessible.h"

// The tables of one surface: made when first asked for and made anew
// whenever the form says they changed, so that a screen reader asks for
// names again instead of keeping those of another analysis. The interfaces
// are registered with Qt's accessibility cache and taken out of it here.
class TAccessibleSurfaceTables {
public:
    explicit TAccessibleSurfaceTables(QWidget* surface) : Surface(surface) {}
    ~TAccessibleSurfaceTables();
    TAccessibleSurfaceTables(const TAccessibleSurfaceTables&) = delete;
    TAccessibleSurfaceTables& operator=(const TAccessibleSurfaceTables&) = delete;

    void SetSource(TAccessibleTables* source);
    void Changed();
    void Focus(int table, int column, int row);

    int Count() const;
    // Table i's interface, nullptr when there is none.
    QAccessibleInterface* Table(int index) const;
    int IndexOf(const QAccessibleInterface* table) const;
    // The surface's own interface.
    QAccessibleInterface* SurfaceInterface() const;
    // Client pixels as screen pixels.
    QRect ToScreen(const TRect& rect) const;

    TAccessibleTables* Source = nullptr;
    QPointer<QWidget> Surface;
    int FocusTable = -1, FocusColumn = 0, FocusRow = 0;

private:
    void Clear(bool tell);
    mutable std::vector<QAccessible::Id> Tables_; // 0: not made yet
};

class TSurfaceWidget;
// The accessible interface of a form's surface: its widgets as children,
// then its tables.
QAccessibleInterface* MakeAccessibleSurface(TSurfaceWidget* surface);
