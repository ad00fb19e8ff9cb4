// The windows as a screen reader sees them through Qt's accessibility
// interface: roles of the main window, the About box and the two status
// bars, and the status bars' names as the pointer moves. Their change events
// need a live accessibility bridge, which the offscreen platform does not
// have; the test under X with AT-SPI (tests/x11) listens for them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "tests/app/MainWindowFixture.h"
#include "tests/support/qt/QtAccess.h"

namespace {

namespace fs = std::filesystem;

// Every interface below root with the role, in the order of the tree.
void Collect(QAccessibleInterface* root, QAccessible::Role role,
             std::vector<QAccessibleInterface*>& found)
{
    // The recursion below hands on whatever child(i) returns, so a null child ends here instead of
    // being dereferenced.
    if (!root)
        return;
    // A match is stored before its children are visited, and siblings follow in index order. The
    // tests index the result and compare whole lists, so they depend on this order.
    if (root->role() == role)
        found.push_back(root);
    for (int i = 0; i < root->childCount(); ++i)
        Collect(root->child(i), role, found);
}

// The table of that name below root.
QAccessibleInterface* Collect1(QAccessibleInterface* root, const QString& name)
{
    std::vector<QAccessibleInterface*> tables;
    Collect(root, QAccessible::Table, tables);
    // The first table with the name wins, and no match gives nullptr. The caller that looks up
    // "Byte values" uses the result unchecked, so that name has to exist by then.
    for (QAccessibleInterface* table : tables)
        if (table->text(QAccessible::Name) == name)
            return table;
    return nullptr;
}

class TAccessibilityTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(QtAccess::Window(*Form)));
        Application->ProcessMessages();
    }
    QAccessibleInterface* Interface(const TControl& control)
    {
        return QAccessible::queryAccessibleInterface(QtAccess::Widget(control));
    }
};

TEST_F(TAccessibilityTest, WindowsAreAFrameAndADialog)
{
    QAccessibleInterface* main = Interface(*Form);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->role(), QAccessible::Window);
    EXPECT_EQ(main->text(QAccessible::Name), "Tolvane");

    ASSERT_NE(AboutBox, nullptr);
    QAccessibleInterface* about = Interface(*AboutBox);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->role(), QAccessible::Dialog);
    EXPECT_EQ(about->text(QAccessible::Name), "Version Information");
    // Its controls are still what Qt makes of them.
    QAccessibleInterface* ok = Interface(*AboutBox->OKButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->role(), QAccessible::Button);
}

TEST_F(TAccessibilityTest, TheTwoStatusBarsAreFoundByRoleAndNamedByTheirTexts)
{
    std::vector<QAccessibleInterface*> bars;
    Collect(Interface(*Form), QAccessible::StatusBar, bars);
    // This has to be fatal, because the lines below index both entries.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], Interface(*Form->LeftStatusBar));
    EXPECT_EQ(bars[1], Interface(*Form->RightStatusBar));
    EXPECT_EQ(bars[0]->parent(), Interface(*Form)->child(0)); // on the client surface

    // The process id in the name keeps test programs running at the same time from writing each
    // other's file.
    const fs::path path = fs::temp_directory_path() /
                          ("tolvane-accessibility-" + std::to_string(::getpid()) + ".bin");
    // The stream is a temporary, destroyed at the end of this statement, so the three bytes are
    // flushed and closed before the form opens the file.
    std::ofstream(path, std::ios::binary) << "AAB";
    Form->OpenTheSelectedFile(path.string());
    // Removed before the assertion, so a failed load leaves nothing behind. The texts checked
    // below therefore come from what the form counted, not from the file.
    fs::remove(path);
    ASSERT_TRUE(Form->FileLoaded);

    // Over the byte 41, then the byte 42, then nowhere.
    QWidget* surface = QtAccess::Surface(*Form);
    // Cells are 13 by 20 pixels from (35, 60): (54 - 35) / 13 is column 1 and (150 - 60) / 20 is
    // row 4, which is byte 41. Moving 13 pixels right to x = 67 gives column 2, byte 42.
    QTest::mouseMove(surface, QPoint(54, 150));
    Application->ProcessMessages();
    EXPECT_EQ(bars[0]->text(QAccessible::Name), "The byte 41 appears 2 times.");
    EXPECT_EQ(bars[1]->text(QAccessible::Name), "0100 0001");

    QTest::mouseMove(surface, QPoint(67, 150));
    Application->ProcessMessages();
    EXPECT_EQ(bars[0]->text(QAccessible::Name), "The byte 42 appears 1 time.");
    EXPECT_EQ(bars[1]->text(QAccessible::Name), "0100 0010");

    QTest::mouseMove(surface, QPoint(240, 30)); // no cell there
    Application->ProcessMessages();
    EXPECT_EQ(bars[0]->text(QAccessible::Name), "");
    EXPECT_EQ(bars[1]->text(QAccessible::Name), "");
}

TEST_F(TAccessibilityTest, TheGridsAreTablesAndTheKeyboardCursorsCellIsTheFocusedOne)
{
    const fs::path path = fs::temp_directory_path() /
                          ("tolvane-accessibility-" + std::to_string(::getpid()) + ".bin");
    std::ofstream(path, std::ios::binary) << "AAB";
    Form->OpenTheSelectedFile(path.string());
    fs::remove(path);
    ASSERT_TRUE(Form->FileLoaded);

    const auto tables = [&] {
        std::vector<QAccessibleInterface*> found;
        Collect(Interface(*Form), QAccessible::Table, found);
        std::vector<std::tuple<QString, int, int>> shown;
        for (QAccessibleInterface* table : found) {
            EXPECT_EQ(table->parent(), Interface(*Form)->child(0)); // the surface
            QAccessibleTableInterface* cells = table->tableInterface();
            EXPECT_NE(cells, nullptr);
            if (cells)
                shown.emplace_back(table->text(QAccessible::Name), cells->columnCount(),
                                   cells->rowCount());
        }
        return shown;
    };
    using TTable = std::tuple<QString, int, int>;
    const int parts = Form->PathParts;
    EXPECT_EQ(tables(), (std::vector<TTable>{{"Path", parts, 1},
                                             {"Byte values", 16, 16},
                                             {"Columns (low nibble)", 16, 1},
                                             {"Rows (high nibble)", 1, 16},
                                             {"Bit positions", 1, 8}}));

    // The keys go to the surface, which has the keyboard; the cell they
    // reach is the focused one, named as the left status bar reads.
    QWidget* window = QtAccess::Window(*Form);
    QWidget* surface = QtAccess::Surface(*Form);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(surface->hasFocus());
    QAccessibleInterface* surfaceInterface = Interface(*Form)->child(0);
    const auto focusedCell = [&]() -> QAccessibleInterface* {
        QAccessibleInterface* focus = surfaceInterface->focusChild();
        return focus && focus->tableCellInterface() ? focus : nullptr;
    };
    EXPECT_EQ(focusedCell(), nullptr);
    std::vector<QAccessibleInterface*> bars;
    Collect(Interface(*Form), QAccessible::StatusBar, bars);
    ASSERT_EQ(bars.size(), 2u);
    struct TStep {
        Qt::Key Key;
        const char* Table;
        int Column, Row;
        const char* Name; // the left status text, or the pattern when that is empty
        const char* Left;
        const char* Right;
    };
    const std::vector<TStep> steps{
        {Qt::Key_Down, "Byte values", 0, 0, "0000 0000", "", "0000 0000"},
        {Qt::Key_End, "Byte values", 15, 15, "1111 1111", "", "1111 1111"},
        {Qt::Key_Home, "Byte values", 0, 0, "0000 0000", "", "0000 0000"},
        {Qt::Key_Down, "Byte values", 0, 1, "0001 0000", "", "0001 0000"},
        {Qt::Key_Down, "Byte values", 0, 2, "0010 0000", "", "0010 0000"},
        {Qt::Key_Down, "Byte values", 0, 3, "0011 0000", "", "0011 0000"},
        {Qt::Key_Down, "Byte values", 0, 4, "0100 0000", "", "0100 0000"},
        {Qt::Key_Right, "Byte values", 1, 4, "The byte 41 appears 2 times.",
         "The byte 41 appears 2 times.", "0100 0001"},
        {Qt::Key_Tab, "Columns (low nibble)", 0, 0, "xxxx 0000", "", "xxxx 0000"},
        {Qt::Key_Right, "Columns (low nibble)", 1, 0, "This column contains 2 bytes.",
         "This column contains 2 bytes.", "xxxx 0001"},
        {Qt::Key_Backtab, "Byte values", 0, 0, "0000 0000", "", "0000 0000"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        QTest::keyClick(surface, step.Key,
                        step.Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        Application->ProcessMessages();
        EXPECT_TRUE(surface->hasFocus());
        QAccessibleInterface* focused = focusedCell();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->text(QAccessible::Name), step.Name);
        // The header tables' cells are headers; the others plain cells.
        EXPECT_EQ(focused->role(), std::string(step.Table) == "Columns (low nibble)"
                                       ? QAccessible::ColumnHeader
                                       : QAccessible::Cell);
        EXPECT_TRUE(focused->state().focused);
        EXPECT_EQ(focused->parent()->text(QAccessible::Name), step.Table);
        ASSERT_NE(focused->tableCellInterface(), nullptr);
        EXPECT_EQ(focused->tableCellInterface()->columnIndex(), step.Column);
        EXPECT_EQ(focused->tableCellInterface()->rowIndex(), step.Row);
        EXPECT_EQ(bars[0]->text(QAccessible::Name), step.Left);
        EXPECT_EQ(bars[1]->text(QAccessible::Name), step.Right);
    }
    // With Alt or Ctrl the cursor's keys are left to others: the cursor stays.
    for (const Qt::KeyboardModifier modifier : {Qt::AltModifier, Qt::ControlModifier})
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End}) {
            SCOPED_TRACE(testing::Message() << "modifier " << modifier << ", key " << key);
            QTest::keyClick(surface, key, modifier);
            Application->ProcessMessages();
            QAccessibleInterface* focused = focusedCell();
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->parent()->text(QAccessible::Name), "Byte values");
            EXPECT_EQ(focused->tableCellInterface()->columnIndex(), 0);
            EXPECT_EQ(focused->tableCellInterface()->rowIndex(), 0);
            EXPECT_EQ(bars[1]->text(QAccessible::Name), "0000 0000");
        }
    // Where a cell lies, for a screen reader's magnifier or review cursor.
    QAccessibleInterface* byte41 =
        Collect1(Interface(*Form), "Byte values")->tableInterface()->cellAt(4, 1);
    EXPECT_EQ(byte41->rect(), QRect(surface->mapToGlobal(QPoint(49, 141)), QSize(12, 19)));
    EXPECT_EQ(byte41->text(QAccessible::Description), "0100 0001");
    EXPECT_FALSE(byte41->state().focused);
    // Its row and column are headed by the header tables' cells, by which a
    // screen reader names the header where it changes.
    const auto names = [](const QList<QAccessibleInterface*>& cells) {
        std::vector<std::pair<QString, QString>> found;
        for (QAccessibleInterface* cell : cells)
            found.emplace_back(cell->parent()->text(QAccessible::Name),
                               cell->text(QAccessible::Name));
        return found;
    };
    using TNamed = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(names(byte41->tableCellInterface()->rowHeaderCells()),
              (TNamed{{"Rows (high nibble)", "This row contains 3 bytes."}}));
    EXPECT_EQ(names(byte41->tableCellInterface()->columnHeaderCells()),
              (TNamed{{"Columns (low nibble)", "This column contains 2 bytes."}}));
    QAccessibleInterface* byte10 =
        Collect1(Interface(*Form), "Byte values")->tableInterface()->cellAt(1, 0);
    EXPECT_EQ(names(byte10->tableCellInterface()->rowHeaderCells()),
              (TNamed{{"Rows (high nibble)", "0001 xxxx"}}));
    // A header table's cells head their own column or row, and no other.
    QAccessibleInterface* column1 =
        Collect1(Interface(*Form), "Columns (low nibble)")->tableInterface()->cellAt(0, 1);
    EXPECT_EQ(column1->role(), QAccessible::ColumnHeader);
    EXPECT_TRUE(column1->tableCellInterface()->rowHeaderCells().isEmpty());
    EXPECT_EQ(column1->tableCellInterface()->columnHeaderCells(),
              QList<QAccessibleInterface*>{column1});
    QAccessibleInterface* row4 =
        Collect1(Interface(*Form), "Rows (high nibble)")->tableInterface()->cellAt(4, 0);
    EXPECT_EQ(row4->role(), QAccessible::RowHeader);
    EXPECT_EQ(row4->tableCellInterface()->rowHeaderCells(), QList<QAccessibleInterface*>{row4});
    EXPECT_TRUE(row4->tableCellInterface()->columnHeaderCells().isEmpty());
    EXPECT_EQ(byte41->role(), QAccessible::Cell);

    // The wide layout's tables.
    QtAccess::Action(*Form->Extension)->trigger();
    WaitForPaint(*Form);
    EXPECT_EQ(tables(), (std::vector<TTable>{{"Path", parts, 1},
                                             {"Byte values", 16, 16},
                                             {"Columns (low nibble)", 16, 1},
                                             {"Rows (high nibble)", 1, 16},
                                             {"Bit positions", 1, 8},
                                             {"Both set / neither set", 8, 8},
                                             {"One clear, the other set", 8, 8},
                                             {"Different / same", 8, 8},
                                             {"At least one set / at least one clear", 8, 8},
                                             {"Histogram", 2, 128}}));
    // The pointer takes the cursor away: no cell is focused. (Where no
    // other test leaves it, so that the move is one.)
    QTest::mouseMove(surface, QPoint(236, 33));
    Application->ProcessMessages();
    EXPECT_FALSE(Form->KeyboardCursor.Shown);
    EXPECT_EQ(focusedCell(), nullptr);
}

// A screen reader walks a table's cells by index, row after row: cell
// (column c, row r) of a table C columns wide is child r * C + c.
TEST_F(TAccessibilityTest, ATablesCellsAreCountedRowAfterRow)
{
    QtAccess::Action(*Form->Extension)->trigger();
    WaitForPaint(*Form);
    const struct {
        const char* Table;
        int Columns, Column, Row;
    } cases[] = {
        {"Byte values", 16, 1, 4},           {"Byte values", 16, 15, 0},
        {"Byte values", 16, 0, 15},          {"Rows (high nibble)", 1, 0, 5},
        {"Columns (low nibble)", 16, 9, 0},  {"Histogram", 2, 1, 3},
        {"Both set / neither set", 8, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " " + std::to_string(c.Column) + "," +
                     std::to_string(c.Row));
        QAccessibleInterface* table = Collect1(Interface(*Form), c.Table);
        ASSERT_NE(table, nullptr);
        QAccessibleInterface* cell = table->tableInterface()->cellAt(c.Row, c.Column);
        ASSERT_NE(cell, nullptr);
        const int index = c.Row * c.Columns + c.Column;
        EXPECT_EQ(table->indexOfChild(cell), index);
        EXPECT_EQ(table->child(index), cell);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c.Column);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), c.Row);
    }
}

} // namespace
