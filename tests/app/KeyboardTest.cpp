// The keyboard cursor of the main window on the headless backend: where the
// keys take it, checked against what the pointer gives over the same cell
// (the pointer tracking is the oracle); its frame, gone without a trace when
// the pointer moves; Enter and Space as a double click; the grids as tables
// for a screen reader; F1 and Esc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clipbrd.h"
#include "platform/recording/RecordingBackend.h"
#include "platform/recording/RecordingPeers.h"
#include "tests/app/CellPoints.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/StateFixture.h"

namespace {

// A point in path component k of a strip of the given width and parts.
TPoint PathComponent(int k, int pathWidth, int parts)
{
    return {61 + k * (pathWidth / parts) + 1, 15};
}

class TKeyboardTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // Bytes 00 and FF once, 41 twice, 42 once.
        File = WriteTempFile("keys.bin", {0x41, 0x41, 0x42, 0x00, 0xFF});
        Fresh(false);
    }
    // A new window with the file open, in the layout asked for, the pointer
    // resting where it finds nothing.
    void Fresh(bool extended)
    {
        NewForm();
        Form->OpenTheSelectedFile(File);
        ASSERT_TRUE(Form->FileLoaded) << testing::PrintToString(MessageTexts());
        Parts = Form->PathParts;
        if (extended)
            Switch();
        Peer().MovePointer(240, 30);
    }
    void TearDown() override
    {
        TMainWindowTest::TearDown();
        std::filesystem::remove(File);
    }
    TRecordingFormPeer& Peer() { return RecordingPeerOf(*Form); }
    std::string Shown(const TStatusBar& bar) { return RecordingPeerOf(bar).Text; }
    void Press(const std::vector<TShortCut>& keys)
    {
        for (TShortCut key : keys)
            EXPECT_TRUE(Peer().PressKey(key)) << "key " << key << " was not taken";
    }
    void Switch()
    {
        Peer().ClickMenuItem(*Form->Extension);
        WaitForPaint(*Form);
    }
    // Everything the pointer tracking leaves behind: both status texts, the
    // marker's and the captions' state and the path shown.
    struct TTracked {
        std::string Left, Right, Path;
        bool MarkerUsed;
        int Marked;
        std::array<bool, 4> Captions;
        int CaptionColumn, CaptionRow;
        bool operator==(const TTracked&) const = default;
        friend void PrintTo(const TTracked& t, std::ostream* os)
        {
            *os << "\"" << t.Left << "\" | \"" << t.Right << "\", path \"" << t.Path
                << "\", marker " << t.MarkerUsed << "/" << t.Marked << ", captions "
                << t.Captions[0] << t.Captions[1] << t.Captions[2] << t.Captions[3] << " at "
                << t.CaptionColumn << "," << t.CaptionRow;
        }
    };
    TTracked Tracked()
    {
        return {Shown(*Form->LeftStatusBar),
                Shown(*Form->RightStatusBar),
                Form->PathText,
                Form->MarkerUsed,
                Form->LastMarkedValue,
                Form->CaptionShown,
                Form->CaptionColumn,
                Form->CaptionRow};
    }

    std::string File;
    int Parts = 0;
};

constexpr TShortCut Left = vkLeft, Right = vkRight, Up = vkUp, Down = vkDown, Home = vkHome,
                    End = vkEnd, Tab = vkTab, BackTab = scShift + vkTab;

struct TKeyCase {
    const char* Name;
    bool Extended;
    std::vector<TShortCut> Keys;
    // Where the pointer gives the same, and the grid and cell a screen
    // reader is told have the keyboard (tables counted from the path's).
    std::function<TPoint(int parts)> Point;
    int Table, Column, Row;
    const char* Left; // the left status text, where a case names it
};

TEST_F(TKeyboardTest, KeysTakeTheCursorWhereThePointerGivesTheSameTexts)
{
    const auto at = [](TPoint p) { return [p](int) { return p; }; };
    // Standard: path 0, bytes 1, columns 2, rows 3, bits 4; extended:
    // pairs 5 to 8, histogram 9.
    const std::vector<TKeyCase> cases{
        {"the first key shows the byte 00",
         false,
         {Right},
         at(ByteCell(0, 0)),
         1,
         0,
         0,
         "The byte 00 appears 1 time."},
        {"then moves along the row", false, {Right, Right}, at(ByteCell(1, 0)), 1, 1, 0, ""},
        {"down a column", false, {Down, Down, Down}, at(ByteCell(0, 2)), 1, 0, 2, ""},
        {"reading order goes on to the next row",
         false,
         {Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right,
          Right, Right, Right, Right, Right},
         at(ByteCell(1, 1)),
         1,
         1,
         1,
         ""},
        {"row 4, column 1 is the byte 41",
         false,
         {Down, Down, Down, Down, Down, Right},
         at(ByteCell(1, 4)),
         1,
         1,
         4,
         "The byte 41 appears 2 times."},
        {"End is the byte FF",
         false,
         {Right, End},
         at(ByteCell(15, 15)),
         1,
         15,
         15,
         "The byte FF appears 1 time."},
        {"past the last byte, the columns",
         false,
         {Right, End, Right},
         at(ColumnHeaderCell(0)),
         2,
         0,
         0,
         "This column contains 1 byte."},
        {"down from the bottom row, the same column",
         false,
         {Right, End, Down},
         at(ColumnHeaderCell(15)),
         2,
         15,
         0,
         "This column contains 1 byte."},
        {"up from the columns, the bottom row",
         false,
         {Right, End, Down, Up},
         at(ByteCell(15, 15)),
         1,
         15,
         15,
         "The byte FF appears 1 time."},
        {"Tab to the columns", false, {Right, Tab}, at(ColumnHeaderCell(0)), 2, 0, 0, ""},
        {"Tab twice to the rows",
         false,
         {Right, Tab, Tab, Down, Down, Down, Down},
         at(RowHeaderCell(4)),
         3,
         0,
         4,
         "This row contains 3 bytes."},
        {"Tab thrice to the bits",
         false,
         {Right, Tab, Tab, Tab},
         at(BitCell(0)),
         4,
         0,
         0,
         "The bit # 0 is set in 1 byte."},
        {"End of the bits",
         false,
         {Right, Tab, Tab, Tab, End},
         at(BitCell(7)),
         4,
         0,
         7,
         "The bit # 7 is set in 3 bytes."},
        {"no cell after the last one",
         false,
         {Right, Tab, Tab, Tab, End, Right, Down},
         at(BitCell(7)),
         4,
         0,
         7,
         ""},
        {"Tab after the last grid goes round to the path",
         false,
         {Right, Tab, Tab, Tab, Tab},
         [](int parts) { return PathComponent(0, 204, parts); },
         0,
         0,
         0,
         "This file contains 5 bytes."},
        {"Shift+Tab back to the path",
         false,
         {Right, BackTab},
         [](int parts) { return PathComponent(0, 204, parts); },
         0,
         0,
         0,
         ""},
        {"left of the first byte, the path's last component",
         false,
         {Right, Left},
         [](int parts) { return PathComponent(parts - 1, 204, parts); },
         0,
         -1,
         0,
         ""},
        {"up from the top row, the path",
         false,
         {Right, Up},
         [](int parts) { return PathComponent(0, 204, parts); },
         0,
         0,
         0,
         ""},
        {"along the path",
         false,
         {Right, BackTab, Right},
         [](int parts) { return PathComponent(1, 204, parts); },
         0,
         1,
         0,
         ""},
        {"Home in the path",
         false,
         {Right, Left, Home},
         [](int parts) { return PathComponent(0, 204, parts); },
         0,
         0,
         0,
         ""},
        {"the first pair cell off the diagonal",
         true,
         {Right, Tab, Tab, Tab, Tab},
         at(PairCell(0, 1, 0)),
         5,
         1,
         0,
         "1 byte has neither of the bits 0 and 1 set."},
        {"down over the diagonal",
         true,
         {Right, Tab, Tab, Tab, Tab, Down},
         at(PairCell(0, 1, 2)),
         5,
         1,
         2,
         ""},
        {"End of a pair table",
         true,
         {Right, Tab, Tab, Tab, Tab, End},
         at(PairCell(0, 6, 7)),
         5,
         6,
         7,
         "1 byte has the bits 6 and 7 both set."},
        {"on to the next pair table",
         true,
         {Right, Tab, Tab, Tab, Tab, End, Right},
         at(PairCell(1, 1, 0)),
         6,
         1,
         0,
         ""},
        {"the last pair table",
         true,
         {Right, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Down},
         at(PairCell(3, 1, 2)),
         8,
         1,
         2,
         ""},
        {"the histogram's first bar is the byte 00",
         true,
         {Right, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab},
         at(ByteCell(0, 0)),
         9,
         0,
         0,
         "The byte 00 appears 1 time."},
        {"down the left frame",
         true,
         {Right, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Down, Down, Down},
         at(ByteCell(3, 0)),
         9,
         0,
         3,
         ""},
        {"across to the right frame",
         true,
         {Right, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Right},
         at(ByteCell(0, 8)),
         9,
         1,
         0,
         ""},
        {"End of the histogram is the byte FF",
         true,
         {Right, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab, End},
         at(ByteCell(15, 15)),
         9,
         1,
         127,
         "The byte FF appears 1 time."},
        {"from the histogram round to the path",
         true,
         {Right, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab},
         [](int parts) { return PathComponent(0, 364, parts); },
         0,
         0,
         0,
         ""},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh(c.Extended);
        Press(c.Keys);
        const TTracked byKeys = Tracked();
        EXPECT_TRUE(Form->KeyboardCursor.Shown);
        const int column = c.Column < 0 ? Form->PathParts - 1 : c.Column;
        EXPECT_EQ(Peer().Focus, (std::array<int, 3>{c.Table, column, c.Row}));
        if (*c.Left) {
            EXPECT_EQ(byKeys.Left, c.Left);
        }
        // The pointer over the same cell gives the same.
        const TPoint point = c.Point(Parts);
        Peer().MovePointer(point.X, point.Y);
        EXPECT_EQ(Tracked(), byKeys);
        EXPECT_FALSE(Form->KeyboardCursor.Shown);
    }
}

// Ctrl and Alt with the cursor's keys, and Shift with any but Tab, are left
// to others: the key is not taken and neither the cursor nor the texts change.
TEST_F(TKeyboardTest, CtrlAltAndShiftLeaveTheCursorKeysToOthers)
{
    Press({Right, Down});
    const TTracked before = Tracked();
    const TCursorCell cell = Form->KeyboardCursor.Cell;
    for (TShortCut key : {scAlt + vkRight, scAlt + vkDown, scAlt + vkUp, scAlt + vkLeft,
                          scAlt + vkHome, scAlt + vkEnd, scAlt + vkTab, scCtrl + vkRight,
                          scCtrl + vkDown, scCtrl + vkTab, scShift + vkRight, scShift + vkEnd}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Peer().PressKey(key));
        EXPECT_EQ(Form->KeyboardCursor.Cell, cell);
        EXPECT_EQ(Tracked(), before);
    }
}

// The whole client surface, pixel by pixel.
std::vector<TColor> Picture(const TRecordingFormPeer& peer, int width, int height)
{
    std::vector<TColor> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(peer.Device.PixelAt(x, y));
    return pixels;
}

TEST_F(TKeyboardTest, TheFrameIsDrawnInsideTheCellAndGoesWithoutATraceWhenThePointerMoves)
{
    struct TFrameCase {
        const char* Name;
        bool Extended;
        std::vector<TShortCut> Keys, AwayAndBack;
        TRect Frame; // the cell's inside less one pixel all round
    };
    const std::vector<TFrameCase> cases{
        {"byte 00", false, {Right}, {Right, Left}, {37, 62, 47, 79}},
        {"byte 41",
         false,
         {Right, Down, Down, Down, Down, Right},
         {Right, Left},
         {50, 142, 60, 159}},
        {"bit 7", false, {Right, Tab, Tab, Tab, End}, {Up, Down}, {9, 342, 15, 379}},
        {"a pair cell", true, {Right, Tab, Tab, Tab, Tab}, {Right, Left}, {265, 42, 270, 47}},
        {"a histogram bar, around its row",
         true,
         {Right, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Down},
         {Right, Left},
         {255, 208, 319, 211}},
    };
    for (const TFrameCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh(c.Extended);
        // Where the pointer rests, nothing is drawn for it.
        const int width = Form->ClientWidth(), height = Form->ClientHeight();
        const std::vector<TColor> before = Picture(Peer(), width, height);
        Press(c.Keys);
        Press(c.AwayAndBack); // the frame it left is gone
        const std::vector<TColor> framed = Picture(Peer(), width, height);
        const TRect& r = c.Frame;
        int changed = 0, wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                const bool border =
                    x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom &&
                    (x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1);
                // Outside the frame only the pointer tracking's own feedback
                // (the marker, the captions) may differ.
                if (border && (x + y) % 2 == 0) {
                    ++changed;
                    wrong += framed[i] != (before[i] ^ 0xFFFFFFu) ? 1 : 0;
                } else if (!c.Extended) {
                    wrong += framed[i] != before[i] ? 1 : 0;
                }
            }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(wrong, 0);
        // The pointer moves where nothing is: the picture is what it was,
        // pixel for pixel, in the standard layout (the wide one keeps the
        // marker's traces as the pointer leaves them).
        Peer().MovePointer(241, 31);
        EXPECT_FALSE(Form->KeyboardCursor.Shown);
        if (!c.Extended) {
            EXPECT_EQ(Picture(Peer(), width, height), before);
        }
        // A pointer event where the pointer already is moves nothing.
        Press({Right});
        Peer().MovePointer(241, 31);
        EXPECT_TRUE(Form->KeyboardCursor.Shown);
    }
}

TEST_F(TKeyboardTest, ARepaintKeepsTheCursorAndASwitchTakesItOutOfAVanishedGrid)
{
    Press({Right, Right});
    const TRect frame{50, 62, 60, 79}; // byte 01
    const TColor dot = Peer().Device.PixelAt(frame.Left, frame.Top + 1);
    Form->Repaint();
    EXPECT_TRUE(Form->KeyboardCursor.Shown);
    EXPECT_EQ(Peer().Device.PixelAt(frame.Left, frame.Top + 1), dot);
    // Widening keeps it where it is, and paints it anew.
    Switch();
    EXPECT_TRUE(Form->KeyboardCursor.Shown);
    EXPECT_EQ(Peer().Device.PixelAt(frame.Left, frame.Top + 1), dot);
    Press({Tab, Tab, Tab, Tab});
    EXPECT_EQ(Form->KeyboardCursor.Cell.Grid, cgBothNeither);
    // Narrowing takes the pair tables away: the cursor goes too, and the
    // next key shows it at the byte 00.
    Switch();
    EXPECT_FALSE(Form->KeyboardCursor.Shown);
    Press({Down});
    EXPECT_EQ(Form->KeyboardCursor.Cell, (TCursorCell{cgByteGrid, 0, 0}));
    EXPECT_EQ(Shown(*Form->LeftStatusBar), "The byte 00 appears 1 time.");
}

TEST_F(TKeyboardTest, EnterAndSpaceDoWhatADoubleClickOnTheCellDoes)
{
    // Not before the cursor is shown.
    EXPECT_FALSE(Peer().PressKey(vkReturn));
    // Bit 0: the values 80 to FF are framed; again, the frames go.
    Press({Right, Tab, Tab, Tab, vkReturn});
    EXPECT_TRUE(Form->SelectionShown);
    EXPECT_EQ(Form->SelectionKind, skBitSet);
    EXPECT_EQ(Form->SelectionFirst, 0);
    const TPoint ff{36 + 13 * 15, 61 + 20 * 15}; // byte FF's outermost inside pixel
    EXPECT_EQ(Peer().Device.PixelAt(ff.X, ff.Y), clRed);
    EXPECT_EQ(Peer().Device.PixelAt(8, 61), clRed);               // the bit cell's own
    EXPECT_EQ(Peer().Device.PixelAt(10, 62), clOlive ^ 0xFFFFFF); // the cursor inside it
    Press({vkSpace});
    EXPECT_FALSE(Form->SelectionShown);
    EXPECT_EQ(Peer().Device.PixelAt(ff.X, ff.Y), clPurple);
    EXPECT_EQ(Peer().Device.PixelAt(8, 61), clOlive);
    EXPECT_EQ(Peer().Device.PixelAt(10, 62), clOlive ^ 0xFFFFFF);

    // A pair cell selects its criterion; a byte cell leaves it.
    Switch();
    Press({Tab, vkReturn});
    EXPECT_EQ(Form->SelectionKind, skNeitherSet);
    EXPECT_EQ(Form->SelectionFirst, 1);
    EXPECT_EQ(Form->SelectionSecond, 0);
    Press({Tab, Tab, Tab, Tab, Tab, Tab, vkReturn}); // the path, through the histogram
    Press({Right, Down, vkReturn});                  // a byte cell
    EXPECT_TRUE(Form->SelectionShown);
    EXPECT_EQ(Form->SelectionKind, skNeitherSet);
}

TEST_F(TKeyboardTest, EnterOnThePathCopiesThePathShown)
{
    Press({Right, Left}); // the last component
    const std::string name = std::filesystem::path(File).filename().string();
    EXPECT_EQ(Form->PathText, name);
    Press({vkReturn});
    EXPECT_EQ(RecordingBackend().ClipboardText(), name);
    Press({Home, vkReturn});
    EXPECT_EQ(RecordingBackend().ClipboardText(), File);
    EXPECT_FALSE(Form->SelectionShown);
}

TEST_F(TKeyboardTest, TheGridsAreTablesNamedByTheirCaptionsAndTheirCellsByTheStatusTexts)
{
    Switch();
    TAccessibleTables* tables = Peer().Tables;
    ASSERT_EQ(tables, &Form->CursorTables);
    struct TTable {
        std::string Name;
        int Columns, Rows;
        bool operator==(const TTable&) const = default;
    };
    std::vector<TTable> shown;
    for (int t = 0; t < tables->TableCount(); ++t)
        shown.push_back({tables->TableName(t), tables->ColumnCount(t), tables->RowCount(t)});
    const std::vector<TTable> expected{
        {"Path", Parts, 1},
        {"Byte values", 16, 16},
        {"Columns (low nibble)", 16, 1},
        {"Rows (high nibble)", 1, 16},
        {"Bit positions", 1, 8},
        {"Both set / neither set", 8, 8},
        {"One clear, the other set", 8, 8},
        {"Different / same", 8, 8},
        {"At least one set / at least one clear", 8, 8},
        {"Histogram", 2, 128},
    };
    EXPECT_EQ(shown, expected);

    // Asking changes nothing the pointer tracking keeps.
    Peer().MovePointer(ByteCell(2, 4).X, ByteCell(2, 4).Y);
    const TTracked before = Tracked();
    const int changes = Peer().TablesChanged;
    struct TCell {
        int Table, Column, Row;
        std::string Name, Description;
    };
    const std::string name = std::filesystem::path(File).filename().string();
    const std::vector<TCell> cells{
        {1, 1, 4, "The byte 41 appears 2 times.", "0100 0001"},
        {1, 3, 4, "0100 0011", ""}, // a count of 0: the pattern alone, said once
        {2, 1, 0, "This column contains 2 bytes.", "xxxx 0001"},
        {4, 0, 7, "The bit # 7 is set in 3 bytes.", "xxxx xxx1"},
        {5, 6, 7, "1 byte has the bits 6 and 7 both set.", "xxxx xx11"},
        {5, 6, 6, "", ""}, // the diagonal
        {9, 1, 127, "The byte FF appears 1 time.", "1111 1111"},
        {0, 0, 0, File, "This file contains 5 bytes."},
        {0, Parts - 1, 0, name, "This file contains 5 bytes."},
    };
    for (const TCell& c : cells) {
        EXPECT_EQ(tables->CellName(c.Table, c.Column, c.Row), c.Name) << c.Name;
        EXPECT_EQ(tables->CellDescription(c.Table, c.Column, c.Row), c.Description) << c.Name;
    }
    // A byte value's headers are the header tables' cells, which head
    // their own row or column; other cells have none.
    struct THeaders {
        int Table, Column, Row;
        TAccessibleCell RowHeader, ColumnHeader;
    };
    for (const THeaders& c : std::vector<THeaders>{{1, 1, 4, {3, 0, 4}, {2, 1, 0}},
                                                   {1, 15, 0, {3, 0, 0}, {2, 15, 0}},
                                                   {2, 1, 0, {}, {2, 1, 0}},
                                                   {3, 0, 4, {3, 0, 4}, {}},
                                                   {4, 0, 7, {}, {}},
                                                   {5, 6, 7, {}, {}},
                                                   {0, 0, 0, {}, {}}}) {
        EXPECT_EQ(tables->RowHeaderCell(c.Table, c.Column, c.Row), c.RowHeader)
            << c.Table << " " << c.Column << " " << c.Row;
        EXPECT_EQ(tables->ColumnHeaderCell(c.Table, c.Column, c.Row), c.ColumnHeader)
            << c.Table << " " << c.Column << " " << c.Row;
    }
    EXPECT_EQ(Tracked(), before);
    EXPECT_EQ(Peer().TablesChanged, changes);
    EXPECT_EQ(tables->CellRect(1, 1, 4), (TRect{49, 141, 61, 160}));
    EXPECT_EQ(tables->TableRect(4), (TRect{8, 61, 16, 380}));

    // A new file and a switch say so; the narrow window has no pair tables.
    Form->OpenTheSelectedFile(File);
    EXPECT_GT(Peer().TablesChanged, changes);
    Switch();
    EXPECT_EQ(tables->TableCount(), 5);
}

TEST_F(TKeyboardTest, F1AsksForTheHelpAsCtrlHDoes)
{
    std::vector<std::string> asked;
    TestSeams().Help = [&](const std::string&, const std::string& name, int command, long) {
        asked.push_back(name + " " + std::to_string(command));
    };
    Press({vkF1, scCtrl + 'H'});
    EXPECT_EQ(asked, (std::vector<std::string>{"Tolvane.hlp 3", "Tolvane.hlp 3"}));
}

} // namespace
