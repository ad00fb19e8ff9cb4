/*
 * Presents the tables drawn on a form's surface to a screen reader as a tree of surface, tables
 * and cells. Tables and cells keep only their indexes and ask the form's table source for names,
 * rectangles and counts at each question. Their interfaces are made on first request and
 * registered with Qt; a table keeps the ids of its cells, TAccessibleSurfaceTables those of its
 * tables. SetSource and Changed throw the tables away and reset the focus, so Focus has to be
 * called again after them.
 */
#include "platform/qt/AccessibleTables.h"

#include <QAccessibleWidget>
#include <QWindow>
#include <map>

#include "platform/qt/QtPeers.h"

namespace {

// Declared ahead because a cell refers to its table; the cell methods that look into the table are
// defined after both classes.
class TGridTable;

// One cell of a table.
class TGridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TGridCell(TGridTable& table, int column, int row) : Table_(table), Column_(column), Row_(row) {}
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    // A cell that heads its own column or row is a header.
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    // The object has two interface bases at different addresses, so the pointer must be cast to
    // the one asked for before it becomes a void*.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override { return false; }
    // The cells of the header tables that head this one's column and row,
    // as the form names them: a screen reader reaching the cell speaks the
    // header where it changes.
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return Column_; }
    int rowIndex() const override { return Row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    TGridTable& Table_;
    int Column_, Row_;
};

// One table, its cells made as they are asked for.
class TGridTable : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    TGridTable(const TAccessibleSurfaceTables& tables, int index) : Tables(tables), Index(index) {}
    // Cells refer back to this table, so their interfaces are deleted with it and none outlives
    // it.
    ~TGridTable() override
    {
        for (const auto& [i, id] : Cells_)
            QAccessible::deleteAccessibleInterface(id);
    }
    // Without a source or a surface the counts below read as 0, so cellAt refuses every position
    // and the loops in childAt never reach the source.
    bool isValid() const override { return Tables.Source && Tables.Surface; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return Tables.Surface ? Tables.Surface->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return Tables.SurfaceInterface(); }
    // Children are numbered row by row: with 4 columns, index 9 is row 9 / 4 = 2, column 9 % 4 =
    // 1. The check on columns prevents a division by zero in an empty table; cellAt refuses an
    // index past the end.
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        return columns > 0 ? cellAt(index / columns, index % columns) : nullptr;
    }
    int childCount() const override { return columnCount() * rowCount(); }
    // The inverse of child(): row 2, column 1 with 4 columns gives 2 * 4 + 1 = 9. Null, an
    // interface that is no cell, or a cell of another table gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* cell = dynamic_cast<const TGridCell*>(child);
        if (!cell || cell->table() != this)
            return -1;
        return cell->rowIndex() * columnCount() + cell->columnIndex();
    }
    // Tries the cells row by row against the screen point, asking the source for each rectangle;
    // null when the point is on none of them.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int row = 0; row < rowCount(); ++row)
            for (int column = 0; column < columnCount(); ++column)
                if (Tables.ToScreen(Tables.Source->CellRect(Index, column, row)).contains(x, y))
                    return cellAt(row, column);
        return nullptr;
    }
    // The stored position may lie outside the table; cellAt then returns null.
    QAccessibleInterface* focusChild() const override
    {
        return Tables.FocusTable == Index ? cellAt(Tables.FocusRow, Tables.FocusColumn) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? ToQString(Tables.Source->TableName(Index))
                                                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        return isValid() ? Tables.ToScreen(Tables.Source->TableRect(Index)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !Tables.Surface || !Tables.Surface->isVisible();
        return state;
    }
    // HeaderCell and Focus reach cellAt through tableInterface(), which gets its answer here.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                   : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Gives the same interface for a position as long as the table lives. A new map entry starts
    // as 0, meaning not made yet. The key depends on the column count: key 3 is row 1, column 0
    // with 3 columns, but row 0, column 3 with 4. A change of size therefore has to be followed by
    // Changed(), which drops the table and its keys.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        QAccessible::Id& id = Cells_[row * columnCount() + column];
        if (!id)
            id = QAccessible::registerAccessibleInterface(
                new TGridCell(const_cast<TGridTable&>(*this), column, row));
        return QAccessible::accessibleInterface(id);
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return isValid() ? Tables.Source->ColumnCount(Index) : 0; }
    int rowCount() const override { return isValid() ? Tables.Source->RowCount(Index) : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // A reference, so that a new focus is seen at once; the object referred to deletes its tables
    // in its own destructor.
    const TAccessibleSurfaceTables& Tables;
    const int Index;

private:
    mutable std::map<int, QAccessible::Id> Cells_;
};

// The counts are read anew each time, so a cell beyond a table that has shrunk turns invalid and
// no longer asks the source about itself.
bool TGridCell::isValid() const
{
    return Table_.isValid() && Column_ < Table_.columnCount() && Row_ < Table_.rowCount();
}

QWindow* TGridCell::window() const
{
    return Table_.window();
}

QAccessibleInterface* TGridCell::parent() const
{
    return &Table_;
}

QAccessibleInterface* TGridCell::table() const
{
    return &Table_;
}

// Turns the position named by the source into a list of one cell, or an empty list when no such
// table or cell exists, as with a negative table index. Note that cellAt takes the row first.
QList<QAccessibleInterface*> HeaderCell(const TAccessibleSurfaceTables& tables,
                                        const TAccessibleCell& header)
{
    QAccessibleInterface* table = tables.Table(header.Table);
    QAccessibleInterface* cell =
        table ? table->tableInterface()->cellAt(header.Row, header.Column) : nullptr;
    return cell ? QList<QAccessibleInterface*>{cell} : QList<QAccessibleInterface*>{};
}

QList<QAccessibleInterface*> TGridCell::columnHeaderCells() const
{
    if (!isValid())
        return {};
    const TAccessibleSurfaceTables& tables = Table_.Tables;
    return HeaderCell(tables, tables.Source->ColumnHeaderCell(Table_.Index, Column_, Row_));
}

QList<QAccessibleInterface*> TGridCell::rowHeaderCells() const
{
    if (!isValid())
        return {};
    const TAccessibleSurfaceTables& tables = Table_.Tables;
    return HeaderCell(tables, tables.Source->RowHeaderCell(Table_.Index, Column_, Row_));
}

// A cell is a header when the source names the cell itself as its own header. The column is tried
// first, so a corner cell heading both its column and its row is a ColumnHeader.
QAccessible::Role TGridCell::role() const
{
    if (isValid()) {
        TAccessibleTables& source = *Table_.Tables.Source;
        const TAccessibleCell self{Table_.Index, Column_, Row_};
        if (source.ColumnHeaderCell(Table_.Index, Column_, Row_) == self)
            return QAccessible::ColumnHeader;
        if (source.RowHeaderCell(Table_.Index, Column_, Row_) == self)
            return QAccessible::RowHeader;
    }
    return QAccessible::Cell;
}

QString TGridCell::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    TAccessibleTables& source = *Table_.Tables.Source;
    if (t == QAccessible::Name)
        return ToQString(source.CellName(Table_.Index, Column_, Row_));
    if (t == QAccessible::Description)
        return ToQString(source.CellDescription(Table_.Index, Column_, Row_));
    return {};
}

QRect TGridCell::rect() const
{
    return isValid()
               ? Table_.Tables.ToScreen(Table_.Tables.Source->CellRect(Table_.Index, Column_, Row_))
               : QRect();
}

QAccessible::State TGridCell::state() const
{
    QAccessible::State state;
    state.readOnly = true;
    state.focusable = true;
    const TAccessibleSurfaceTables& tables = Table_.Tables;
    // The stored position alone is not enough: while another widget has the keyboard, no cell
    // reports itself focused.
    state.focused = tables.FocusTable == Table_.Index && tables.FocusColumn == Column_ &&
                    tables.FocusRow == Row_ && tables.Surface && tables.Surface->hasFocus();
    state.invisible = !tables.Surface || !tables.Surface->isVisible();
    return state;
}

// The surface: the controls on it, then its tables.
class TAccessibleSurface : public QAccessibleWidget {
public:
    explicit TAccessibleSurface(TSurfaceWidget* surface)
        : QAccessibleWidget(surface, QAccessible::Client)
    {
    }
    // Read from the widget at each call; when it is null the surface has its controls alone as
    // children.
    TAccessibleSurfaceTables* Tables() const
    {
        return static_cast<TSurfaceWidget*>(widget())->Tables;
    }
    int childCount() const override
    {
        return QAccessibleWidget::childCount() + (Tables() ? Tables()->Count() : 0);
    }
    // Controls come first: with 2 controls and 3 tables, index 3 is table 3 - 2 = 1. Table()
    // returns null past the last one.
    QAccessibleInterface* child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        return Tables() ? Tables()->Table(index - widgets) : nullptr;
    }
    // Tables are looked up first, since the base class knows only widgets; the offset matches the
    // numbering of child().
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (Tables())
            if (const int i = Tables()->IndexOf(child); i >= 0)
                return QAccessibleWidget::childCount() + i;
        return QAccessibleWidget::indexOfChild(child);
    }
    // A control lying over a table wins. For a table the answer stops at the table, whose own
    // childAt finds the cell.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (QAccessibleInterface* control = QAccessibleWidget::childAt(x, y))
            return control;
        for (int i = 0; Tables() && i < Tables()->Count(); ++i)
            if (QAccessibleInterface* table = Tables()->Table(i);
                table && table->rect().contains(x, y))
                return table;
        return nullptr;
    }
    // Leads straight to the focused cell, past its table. With no focused table, or the keyboard
    // elsewhere, the base class looks among the controls.
    QAccessibleInterface* focusChild() const override
    {
        if (Tables() && Tables()->FocusTable >= 0 && widget()->hasFocus())
            if (QAccessibleInterface* table = Tables()->Table(Tables()->FocusTable))
                return table->focusChild();
        return QAccessibleWidget::focusChild();
    }
};

} // namespace

QAccessibleInterface* MakeAccessibleSurface(TSurfaceWidget* surface)
{
    return new TAccessibleSurface(surface);
}

TAccessibleSurfaceTables::~TAccessibleSurfaceTables()
{
    Clear(false);
}

// Deletes the tables made so far, and through their destructor the cells. With tell, each is
// announced before it is deleted, as the event needs an interface that still exists. An id of 0
// belongs to a table nobody asked for.
void TAccessibleSurfaceTables::Clear(bool tell)
{
    for (QAccessible::Id id : Tables_) {
        if (!id)
            continue;
        if (tell && QAccessible::isActive()) {
            QAccessibleEvent gone(QAccessible::accessibleInterface(id),
                                  QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
        QAccessible::deleteAccessibleInterface(id);
    }
    Tables_.clear();
}

// Clear runs before Source is replaced, so a table being announced as gone can still answer
// questions. Events are sent only when the source is taken away, not when another is set.
void TAccessibleSurfaceTables::SetSource(TAccessibleTables* source)
{
    Clear(source == nullptr);
    Source = source;
    FocusTable = -1;
}

// Tables are rebuilt rather than adjusted, as cell keys depend on the old sizes. In the loop
// Table(i) makes the interface its creation event carries; with no screen reader active, that
// waits until one is asked for.
void TAccessibleSurfaceTables::Changed()
{
    Clear(true);
    FocusTable = -1;
    if (!QAccessible::isActive())
        return;
    for (int i = 0; i < Count(); ++i) {
        QAccessibleEvent made(Table(i), QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&made);
    }
}

// The position is stored even when nothing is announced, because focusChild and the cell's state
// read it later. It is stored before the event goes out, so a cell questioned in response already
// finds itself at the focus.
void TAccessibleSurfaceTables::Focus(int table, int column, int row)
{
    FocusTable = table;
    FocusColumn = column;
    FocusRow = row;
    if (!QAccessible::isActive() || table < 0)
        return;
    QAccessibleInterface* tableInterface = Table(table);
    QAccessibleInterface* cell =
        tableInterface ? tableInterface->tableInterface()->cellAt(row, column) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent focus(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

int TAccessibleSurfaceTables::Count() const
{
    return Source && Surface ? Source->TableCount() : 0;
}

// The id list grows only as far as the index asked for, with 0 for tables not made yet: asking for
// table 2 first gives 0, 0 and its id.
QAccessibleInterface* TAccessibleSurfaceTables::Table(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    if (Tables_.size() < static_cast<std::size_t>(index) + 1)
        Tables_.resize(static_cast<std::size_t>(index) + 1, 0);
    QAccessible::Id& id = Tables_[static_cast<std::size_t>(index)];
    if (!id)
        id = QAccessible::registerAccessibleInterface(new TGridTable(*this, index));
    return QAccessible::accessibleInterface(id);
}

// Compares with the tables already made and makes none; anything else, a control for instance,
// gives -1.
int TAccessibleSurfaceTables::IndexOf(const QAccessibleInterface* table) const
{
    for (std::size_t i = 0; i < Tables_.size(); ++i)
        if (Tables_[i] && QAccessible::accessibleInterface(Tables_[i]) == table)
            return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* TAccessibleSurfaceTables::SurfaceInterface() const
{
    return Surface ? QAccessible::queryAccessibleInterface(Surface.data()) : nullptr;
}

// Only the top-left corner is mapped. The size needs no correction, as Right and Bottom are
// excluded: Left 10 and Right 14 give a width of 4.
QRect TAccessibleSurfaceTables::ToScreen(const TRect& rect) const
{
    if (!Surface)
        return {};
    return QRect(Surface->mapToGlobal(QPoint(rect.Left, rect.Top)),
                 QSize(rect.Right - rect.Left, rect.Bottom - rect.Top));
}
