// The real main window on Qt's offscreen platform: its construction, its
// commands through the menu, shortcuts and drops, the layouts, and what the
// surface shows after painting, pointer movement and double clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QtTest/QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "app/About.h"
#include "app/Tolvane.h"
#include "platform/Clipbrd.h"
#include "platform/ShellApi.h"
#include "tests/PlatformTest.h"
#include "tests/support/qt/QtAccess.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh, shown and active window in Form, with modal dialogs and help calls
// caught by seams and recorded in Modal and Help. Files made with File live in Dir, which goes
// away with the test. The helpers at the end send real Qt events or dispatch messages and then let
// the application process them, so a test can read the window's state right after the call.
class TFormTest : public TPlatformTest {
protected:
    void SetUp() override
    {
        TPlatformTest::SetUp();
        Application->Title = "Tolvane Help File";
        // The about box is a global made only when there is none yet, and TearDown does not delete
        // it, so a test must not expect a new one.
        if (!AboutBox)
            AboutBox = new TAboutBox(Application);
        // A modal form is recorded and answered with mrOk at once; without this a test that opens
        // one would wait for a user.
        TestSeams().ShowModal = [this](TForm& form) {
            Modal.push_back(&form);
            return mrOk;
        };
        TestSeams().Help = [this](const std::string& resolved, const std::string& asked,
                                  int command, long) {
            Help.push_back({resolved, asked, command});
        };
        // The process number in the name keeps test processes that run at the same time out of
        // each other's files. The clipboard test builds this same name again for its expected
        // text, so both must change together.
        Dir = fs::temp_directory_path() / ("tolvane-form-tests-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        // The pointer rests away from the window unless a test puts it there.
        QCursor::setPos(QPoint(5000, 5000));
        Form = std::make_unique<TTolvaneForm>(Application);
        Form->Show();
        QWidget* window = QtAccess::Window(*Form);
        window->activateWindow();
        // Exposure comes first, then activation: Qt runs a window's shortcuts only while that
        // window is active, so Key would do nothing otherwise. A failure here is fatal, and the
        // test body is then skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        // The window is destroyed before its files are removed and before the base class tears
        // down the platform it was built on.
        Form.reset();
        fs::remove_all(Dir);
        TPlatformTest::TearDown();
    }

    // Writes the bytes in binary mode and returns the full path. The stream is closed on return,
    // so the content is on disk before the window opens it.
    std::string File(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const fs::path path = Dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Reads the drawn picture, not the form's data, so a check through Pixel also proves that the
    // painting took place.
    TColor Pixel(int x, int y) { return Form->Canvas().Device()->PixelAt(x, y); }
    QWidget* Surface() { return QtAccess::Surface(*Form); }
    QAction* ActionOf(const char* item) { return QtAccess::Action(*Form->Find<TMenuItem>(item)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(QtAccess::Window(*Form), key, modifiers);
        Application->ProcessMessages();
    }
    void MoveTo(int x, int y)
    {
        QTest::mouseMove(Surface(), QPoint(x, y));
        Application->ProcessMessages();
    }
    // The system cursor is moved as well as the event's position, so code that asks for the cursor
    // and code that reads the event agree on the place. No pointer movement is sent, so a test
    // that needs a hover first must call MoveTo itself.
    void DoubleClick(int x, int y)
    {
        QCursor::setPos(Surface()->mapToGlobal(QPoint(x, y)));
        QTest::mouseDClick(Surface(), Qt::LeftButton, {}, QPoint(x, y));
        Application->ProcessMessages();
    }
    // The layout switch through its menu item, and the paint it asks for.
    void Switch()
    {
        ActionOf("Extension")->trigger();
        WaitForPaint(*Form);
    }
    // Hands the form a drop message directly, past Qt's drag and drop; the route through Qt's own
    // events has its test in DroppedNamesAreTakenByteForByte.
    void Drop(const std::vector<std::string>& paths)
    {
        TMessage message{WM_DROPFILES, MakeDrop(paths), 0, 0};
        Form->Dispatch(message);
    }

    struct THelp {
        std::string Resolved, Asked;
        int Command;
    };
    std::vector<TForm*> Modal;
    std::vector<THelp> Help;
    fs::path Dir;
    std::unique_ptr<TTolvaneForm> Form;
};

TEST_F(TFormTest, ConstructionFixesTheLayoutValuesFromTheWindowsSize)
{
    EXPECT_EQ(Form->Width(), 255);
    EXPECT_EQ(Form->Height(), 450);
    // The frame takes 6 pixels of the width (255 - 249) and 44 of the height (450 - 406). The
    // pixel positions in the tests below count from the client area, not from the window.
    EXPECT_EQ(Form->ClientWidth(), 249);
    EXPECT_EQ(Form->ClientHeight(), 406);
    EXPECT_EQ(Form->StandardWidth(), 255);
    EXPECT_EQ(Form->PathWidth, 204);
    EXPECT_EQ(Form->LayoutHeight(), 448);
    EXPECT_EQ(Form->StatusSplit(), 188);
    EXPECT_EQ(Form->Caption(), "Tolvane");
    EXPECT_FALSE(Form->FileLoaded);
    EXPECT_FALSE(Form->Extended);
    // Index 0 is the most significant bit. The status texts and the bit column number the bits the
    // same way, so "bit 0" means mask 128 throughout.
    EXPECT_EQ(Form->BitMasks(), (std::array<std::uint8_t, 8>{128, 64, 32, 16, 8, 4, 2, 1}));
}

TEST_F(TFormTest, MenuBarCaptionsShortcutsAndHints)
{
    QStringList titles;
    for (QAction* action : QtAccess::MenuBar(*Form)->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"File(&F)", "Extension(&E)", "Help(&H)"}));
    struct TItem {
        const char* Name;
        const char* Text;
        QKeySequence Keys;
    };
    // The names are those of the form's components, looked up with Find, so renaming one breaks
    // the lookup here even when the visible text stays the same.
    for (const TItem& item :
         {TItem{"FileOpenItem", "Open(&O)...", QKeySequence(Qt::CTRL | Qt::Key_O)},
          TItem{"FileDisplayReset", "Reset(&R)...", QKeySequence(Qt::CTRL | Qt::Key_R)},
          TItem{"FileExitItem", "Exit(&X)", QKeySequence()},
          TItem{"HelpAboutItem", "Version number(&V)", QKeySequence(Qt::CTRL | Qt::Key_V)},
          TItem{"HelpSystem", "Show help(&H)", QKeySequence(Qt::CTRL | Qt::Key_H)}}) {
        EXPECT_EQ(ActionOf(item.Name)->text().toStdString(), item.Text);
        EXPECT_EQ(ActionOf(item.Name)->shortcut(), item.Keys) << item.Name;
    }
    EXPECT_FALSE(ActionOf("FileOpenItem")->icon().isNull());
    EXPECT_FALSE(ActionOf("FileDisplayReset")->icon().isNull());
    // The menu item's tip and the tool button's hint differ in the case of one letter, so they are
    // separate texts and each is checked by itself.
    EXPECT_EQ(ActionOf("FileDisplayReset")->statusTip().toStdString(), "Reset display");
    EXPECT_EQ(Form->Find<TToolButton>("ToolButton2")->EffectiveHint(), "Reset Display");
    auto* button =
        qobject_cast<QToolButton*>(QtAccess::Widget(*Form->Find<TToolButton>("ToolButton2")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip().toStdString(), "Reset Display");
}

TEST_F(TFormTest, OpenThroughCtrlOAndTheDialogThenCancelKeepsIt)
{
    const std::string path = File("aab.bin", {0x41, 0x41, 0x42});
    // The seam stands in for the file dialog: returning true means a file was chosen, false that
    // the user cancelled. It refers to the local path by reference, so it must not be called after
    // this test has ended.
    TestSeams().OpenDialog = [&](TOpenDialog& dialog) {
        EXPECT_EQ(dialog.Filter, "*.*");
        dialog.FileName = path;
        return true;
    };
    Key(Qt::Key_O);
    ASSERT_TRUE(Form->FileLoaded);
    EXPECT_EQ(Form->FileSize, 3u);
    EXPECT_EQ(Form->FullPath, path);
    // Cells are 13 by 20 pixels from (35, 60), with the low hex digit as the column and the high
    // one as the row. For 0x41 that gives x = 35 + 13 + 6 = 54 and y = 60 + 80 + 10 = 150, near
    // the middle of the cell.
    EXPECT_EQ(Pixel(35 + 13 * 1 + 6, 60 + 20 * 4 + 10), clPurple); // 0x41
    EXPECT_EQ(Pixel(35 + 13 * 3 + 6, 60 + 20 * 4 + 10), clWhite);  // 0x43
    EXPECT_TRUE(Messages.empty());

    // A cancelled dialog has to leave the loaded file, its path and the picture as they were.
    TestSeams().OpenDialog = [](TOpenDialog&) { return false; };
    ActionOf("FileOpenItem")->trigger();
    EXPECT_TRUE(Form->FileLoaded);
    EXPECT_EQ(Form->FullPath, path);
    EXPECT_EQ(Pixel(35 + 13 * 1 + 6, 60 + 20 * 4 + 10), clPurple);
}

TEST_F(TFormTest, WhatCannotBeAnalysedSaysSoAndLeavesNoFile)
{
    const std::string good = File("good.bin", {1, 2, 3});
    const std::string fifo = (Dir / "fifo").string();
    // A plain open of a FIFO for reading waits until someone writes to it, and /dev/zero never
    // ends. Both would hang the test if the form tried to read them like an ordinary file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& bad :
         {(Dir / "missing").string(), Dir.string(), fifo, std::string("/dev/zero")}) {
        // A good file is loaded before each bad one, so the empty path and the zero count of byte
        // 1 below show that the failure cleared something.
        Form->OpenTheSelectedFile(good);
        ASSERT_TRUE(Form->FileLoaded);
        Messages.clear();
        Drop({bad});
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"This file cannot be opened."}) << bad;
        EXPECT_FALSE(Form->FileLoaded) << bad;
        EXPECT_EQ(Form->ByteCounts[1], 0u);
        EXPECT_EQ(Form->FullPath, "");
    }
}

TEST_F(TFormTest, DropAnalysesTheFirstFileWholeHoweverLongItsName)
{
    // The three files hold different bytes, so the counts tell which of them was read: FF once,
    // and 00 not at all.
    const std::string first = File("first.bin", {0xFF});
    const std::string second = File("second.bin", {0x00});
    Drop({first, second, File("third.bin", {0x10})});
    EXPECT_EQ(Form->FullPath, first);
    EXPECT_EQ(Form->ByteCounts[0xFF], 1u);
    EXPECT_EQ(Form->ByteCounts[0x00], 0u);

    fs::path deep = Dir;
    // Twelve folders of 40 letters, each with its separator, add 492 characters, and
    // "/long-name.bin" adds 14. The path therefore passes 500 whatever the temporary folder is,
    // while each added name stays short enough for common file systems.
    for (int i = 0; i < 12; ++i)
        deep /= std::string(40, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const std::string longPath = (deep / "long-name.bin").string();
    ASSERT_GT(longPath.size(), 500u);
    std::ofstream(longPath, std::ios::binary) << "xyz";
    Drop({longPath});
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Form->FullPath, longPath);
    EXPECT_EQ(Form->FileSize, 3u);
    // A path has one part more than it has slashes, because the empty text before the leading
    // slash counts too: "/tmp/x" has 3 parts.
    EXPECT_EQ(Form->PathParts,
              static_cast<int>(std::count(longPath.begin(), longPath.end(), '/')) + 1);
    // The strip of such a path can be hovered anywhere.
    for (int x = 62; x < 249; x += 7)
        MoveTo(x, 15);
    // The text now in the status bar comes from the last hover of the loop, at x = 244, still on
    // the strip.
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "This file contains 3 bytes.");
}

TEST_F(TFormTest, ResetKeepsTheTotalsButEndsTheAnalysis)
{
    // 0x0F and 0xF0 have four bits set each, which makes the 8 expected after the Reset. The size
    // and the bit total survive it, while the count of each byte and the cells are cleared.
    Form->OpenTheSelectedFile(File("x.bin", {0x0F, 0xF0}));
    Key(Qt::Key_R);
    EXPECT_FALSE(Form->FileLoaded);
    EXPECT_EQ(Form->FileSize, 2u);
    EXPECT_EQ(Form->BitsSet, 8u);
    EXPECT_EQ(Form->ByteCounts[0x0F], 0u);
    EXPECT_EQ(Pixel(35 + 13 * 0xF + 6, 60 + 10), clWhite);
}

TEST_F(TFormTest, AboutHelpAndExit)
{
    Key(Qt::Key_V);
    ASSERT_EQ(Modal.size(), 1u);
    EXPECT_EQ(Modal[0], AboutBox);
    EXPECT_EQ(AboutBox->Caption(), "Version Information");
    EXPECT_EQ(AboutBox->Version->Caption, "Version 1.1");

    // The folder set here must not survive: the help command puts the bare file name back before
    // it asks for help.
    Application->HelpFile = "/somewhere/else/Tolvane.hlp";
    Key(Qt::Key_H);
    ASSERT_EQ(Help.size(), 1u);
    EXPECT_EQ(Help[0].Asked, "Tolvane.hlp");
    EXPECT_EQ(Help[0].Command, 3);
    EXPECT_EQ(Application->HelpFile, "Tolvane.hlp");
    // The build puts the help file beside the program's tests' sibling, the program.
    Key(Qt::Key_H);
    EXPECT_EQ(Help.size(), 2u);

    ASSERT_TRUE(Form->Visible());
    // Closing is checked through Visible and after the messages are processed, as the form object
    // itself stays alive until TearDown.
    ActionOf("FileExitItem")->trigger();
    Application->ProcessMessages();
    EXPECT_FALSE(Form->Visible());
}

TEST_F(TFormTest, LayoutSwitchesMoveTheStatusBarsAndKeepTheHeight)
{
    const int left = Form->Left(), top = Form->Top();
    Switch();
    EXPECT_TRUE(Form->Extended);
    // The wide layout adds 160 pixels to the window, the client area and the path strip alike: 255
    // to 415, 249 to 409 and 204 to 364. The height and the top left corner do not move.
    EXPECT_EQ(Form->Width(), 415);
    EXPECT_EQ(Form->Height(), 450);
    EXPECT_EQ(Form->ClientWidth(), 409);
    EXPECT_EQ(Form->Left(), left);
    EXPECT_EQ(Form->Top(), top);
    EXPECT_EQ(Form->LeftStatusBar->Width(), 348);
    // A gap of 2 pixels lies between the bars (348 to 350), and the right one ends at the client's
    // edge: 350 + 59 = 409.
    EXPECT_EQ(Form->RightStatusBar->Left(), 350);
    EXPECT_EQ(Form->RightStatusBar->Width(), 59);
    EXPECT_EQ(Form->PathWidth, 364);
    // The item's caption names the layout that the next click leads to, not the one now shown.
    EXPECT_EQ(ActionOf("Extension")->text(), QStringLiteral("Standard(S)"));

    Switch();
    EXPECT_FALSE(Form->Extended);
    EXPECT_EQ(Form->Width(), 255);
    EXPECT_EQ(Form->Height(), 450);
    EXPECT_EQ(Form->LeftStatusBar->Width(), 188);
    EXPECT_EQ(Form->RightStatusBar->Left(), 190);
    EXPECT_EQ(Form->RightStatusBar->Width(), 59);
    EXPECT_EQ(Form->PathWidth, 204);
    EXPECT_EQ(ActionOf("Extension")->text(), QStringLiteral("Extension(E)"));

    Switch();
    // The second switch to the wide layout does not give the numbers of the first: the left bar is
    // 346 instead of 348 and the right one 61 instead of 59. The form carries this over from
    // switch to switch, so the number of switches made before a check matters.
    EXPECT_EQ(Form->LeftStatusBar->Width(), 346);
    EXPECT_EQ(Form->RightStatusBar->Left(), 348);
    EXPECT_EQ(Form->RightStatusBar->Width(), 61);
    EXPECT_EQ(Form->RightStatusBar->Left() + Form->RightStatusBar->Width(), 409);
    EXPECT_EQ(Form->Height(), 450);

    // Opening a file and Reset keep the layout.
    Form->OpenTheSelectedFile(File("k.bin", {7}));
    Key(Qt::Key_R);
    EXPECT_TRUE(Form->Extended);
    EXPECT_EQ(Form->Width(), 415);
}

TEST_F(TFormTest, ManySwitchesLeaveTheLeftBarWithNoWidthAndTheWindowWorking)
{
    // Each switch to the wide layout takes 2 pixels from the left status bar;
    // from the 175th on its width is 0 or less.
    for (int k = 1; k <= 176; ++k) {
        // The handler is called directly, not through Switch, so none of these 352 rounds waits
        // for a paint. Each pair of calls goes to the wide layout and back.
        Form->ExtensionClick(Form->Extension);
        Form->ExtensionClick(Form->Extension);
    }
    Form->ExtensionClick(Form->Extension);
    // This is the 177th switch to the wide layout, so the form's own width is 350 - 354 = -4. The
    // Qt widget below it cannot be narrower than 0, which is why the two are checked apart.
    EXPECT_EQ(Form->LeftStatusBar->Width(), 350 - 2 * 177);
    EXPECT_EQ(Form->RightStatusBar->Left() + Form->RightStatusBar->Width(), 409);
    EXPECT_EQ(QtAccess::Widget(*Form->LeftStatusBar)->width(), 0);
    Application->ProcessMessages();
    MoveTo(35 + 6, 60 + 10);
    // The bit pattern of a cell is shown even though no file is loaded.
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "0000 0000");
    EXPECT_EQ(Form->Height(), 450);
}

TEST_F(TFormTest, TheSurfaceShowsGridLinesCellsAndBitsWhereTheGeometrySays)
{
    Form->OpenTheSelectedFile(File("ab.bin", {0x41, 0x42, 0x42}));
    // Seventeen lines bound the 16 columns, the last at 35 + 16 * 13 = 243. The rows follow in the
    // same way, ending at 60 + 16 * 20 = 380.
    for (int x = 35; x <= 243; x += 13)
        for (int y : {60, 61, 200, 380})
            EXPECT_EQ(Pixel(x, y), clBlack) << x << "," << y;
    for (int y = 60; y <= 380; y += 20)
        for (int x : {35, 36, 150, 243})
            EXPECT_EQ(Pixel(x, y), clBlack) << x << "," << y;
    // One pixel beyond the last line in each direction is no longer black, so the grid neither
    // runs over nor has thicker lines at its edge.
    EXPECT_NE(Pixel(244, 100), clBlack);
    EXPECT_NE(Pixel(100, 381), clBlack);
    // All 256 cells are checked, as a byte drawn in the wrong cell would leave the right one white
    // and colour another.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(Pixel(35 + 13 * (v % 16) + 6, 60 + 20 * (v / 16) + 10),
                  v == 0x41 || v == 0x42 ? clPurple : clWhite)
            << v;
    // The bit column has eight cells of 40 pixels with the most significant bit on top. 0x41 sets
    // cells 1 and 7 and 0x42 sets cells 1 and 6, so exactly 1, 6 and 7 are olive.
    for (int bit = 0; bit < 8; ++bit) // 0100 0001 and 0100 0010
        EXPECT_EQ(Pixel(12, 60 + 40 * bit + 20), bit == 1 || bit >= 6 ? clOlive : clWhite) << bit;
}

TEST_F(TFormTest, TheWideLayoutIsPaintedAfterTheSwitch)
{
    Form->OpenTheSelectedFile(File("ff.bin", {0xFF}));
    EXPECT_EQ(Pixel(22, 40), clBlack);
    EXPECT_EQ(Pixel(35 + 13 * 15 + 6, 60 + 20 * 15 + 10), clPurple);
    Switch();
    EXPECT_EQ(Pixel(254, 250), clBlack); // frame F1
    EXPECT_EQ(Pixel(399, 250), clBlack); // frame F2's right line
    // The bars of bytes 0 to 127 start at x = 255 and those of 128 to 255 at x = 335, one pixel
    // row for each byte from y = 208. Byte 255 is the last of the second half: 208 + 127 = 335.
    EXPECT_EQ(Pixel(335, 335), clNavy);  // the one bar of 255
    EXPECT_EQ(Pixel(398, 335), clNavy);
    EXPECT_EQ(Pixel(255 + 4, 40 + 4), clBlack); // a diagonal cell
    EXPECT_EQ(Form->Canvas().Font.Name, "Fixedsys");
    Switch();
    EXPECT_EQ(Form->ClientWidth(), 249);
    EXPECT_EQ(Pixel(35 + 13 * 15 + 6, 60 + 20 * 15 + 10), clPurple);
}

TEST_F(TFormTest, PointerMovementFillsTheStatusBarsAndMarksTheBar)
{
    Form->OpenTheSelectedFile(File("p.bin", {0x0A, 0x0A, 0x0A, 0x80}));
    // Column A of row 0, so x = 35 + 130 + 6 = 171 and y = 70.
    MoveTo(35 + 13 * 0xA + 6, 60 + 10);
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "The byte 0A appears 3 times.");
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "0000 1010");
    EXPECT_EQ(QtAccess::Widget(*Form->LeftStatusBar)->accessibleName().toStdString(),
              "The byte 0A appears 3 times.");
    MoveTo(240, 30); // between the path and the headers: nothing
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "");

    Switch();
    MoveTo(35 + 6, 60 + 20 * 8 + 10); // 0x80
    // Byte 0x80 is the first of the right half, at (335, 208), and 0x0A is the eleventh of the
    // left half, at y = 208 + 10 = 218. Moving from one to the other must turn the old bar navy
    // again, so that a single bar is marked.
    EXPECT_EQ(Pixel(335, 208), clRed);
    MoveTo(35 + 13 * 0xA + 6, 60 + 10); // 0x0A
    EXPECT_EQ(Pixel(335, 208), clNavy);
    EXPECT_EQ(Pixel(255, 218), clRed);
    MoveTo(255 + 8 * 1 + 4, 40 + 8 * 0 + 4); // BothNeitherGrid column 1, row 0: neither
    // Bits 0 and 1 are the two highest. They are both clear in 0x0A (0000 1010), which occurs 3
    // times, while 0x80 has bit 0 set and is not counted.
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "3 bytes have neither of the bits 0 and 1 set.");
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "00xx xxxx");
}

TEST_F(TFormTest, DoubleClicksFrameTheSelectionAndCopyThePath)
{
    const std::string path = File("sel.bin", {0x01, 0x80});
    Form->OpenTheSelectedFile(path);
    // A double click on a cell of the bit column frames bytes that have this bit, and a second one
    // on the same cell takes the frames away. 0x80 has bit 0 and 0x00 does not, so the corner of
    // the first cell is red and that of the other stays white.
    DoubleClick(11, 80); // bit 0
    EXPECT_TRUE(Form->SelectionShown);
    // The frame lies just inside the grid line, one pixel from the corner. The middle of the cell
    // keeps the colour that tells whether the byte occurs.
    EXPECT_EQ(Pixel(35 + 1, 60 + 20 * 8 + 1), clRed); // 0x80's frame
    EXPECT_EQ(Pixel(35 + 6, 60 + 20 * 8 + 10), clPurple);
    EXPECT_EQ(Pixel(35 + 1, 60 + 1), clWhite);
    // Painting keeps the frames; a layout switch too.
    Form->Repaint();
    EXPECT_EQ(Pixel(35 + 1, 60 + 20 * 8 + 1), clRed);
    Switch();
    EXPECT_EQ(Pixel(35 + 1, 60 + 20 * 8 + 1), clRed);
    DoubleClick(11, 80);
    EXPECT_FALSE(Form->SelectionShown);
    // Without the frame the corner shows the cell's own fill again, purple because 0x80 is in the
    // file.
    EXPECT_EQ(Pixel(35 + 1, 60 + 20 * 8 + 1), clPurple);

    // The path strip: the text shown is copied, in both layouts.
    DoubleClick(100, 15);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), path);
    // The strip starts at x = 61, so this is 2 pixels before its right end and falls in the part
    // of the file name. The hover has to come before the double click, as it changes the text
    // shown and that text is what gets copied.
    const int tail = 61 + Form->PathWidth - 2;
    MoveTo(tail, 15);
    DoubleClick(tail, 15);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "sel.bin");
    Switch();
    // The wide strip, one slice per component of the temporary path
    // (however deep the temporary folder lies): the second slice copies the
    // path after its leading "/", the one before the file's the test
    // folder with the file.
    ASSERT_GE(Form->PathParts, 3);
    // The strip is divided evenly, with the remainder dropped. A width of 204 and a path of 4
    // parts give slices of 51, and component 1 is then hovered at 61 + 51 + 5 = 117.
    const int slice = Form->PathWidth / Form->PathParts;
    for (const auto& [component, copied] :
         {std::pair{1, path.substr(1)},
          {Form->PathParts - 2, "tolvane-form-tests-" + std::to_string(::getpid()) + "/sel.bin"}}) {
        MoveTo(61 + component * slice + 5, 15);
        DoubleClick(61 + component * slice + 5, 15);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied) << component;
    }
    MoveTo(62, 15);
    DoubleClick(62, 15);
    // The first slice stands for the empty part before the leading slash, so it copies the path
    // from its very beginning.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), path);
    // Double clicks on the strip copy only; they must not switch the selection frames on.
    EXPECT_FALSE(Form->SelectionShown);
}

// The path goes to the system's clipboard as text in UTF-8, as every other
// program reads it: "café" is "café", and a name that is not UTF-8 is never
// taken for another name that is.
TEST_F(TFormTest, TheCopiedPathIsUtf8TextOnTheSystemClipboard)
{
    // The first name holds é as the two bytes of UTF-8, the second as the single byte E9, which is
    // not valid UTF-8 before a dot. Reading the second as Latin-1 would make both names look the
    // same on the clipboard.
    const struct {
        const char* Name;
        bool Utf8;
    } cases[] = {{"caf\xc3\xa9.bin", true}, {"caf\xe9.bin", false}};
    Switch(); // the wide layout: the whole strip inside the window
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Form->OpenTheSelectedFile(File(c.Name, {1}));
        ASSERT_TRUE(Form->FileLoaded) << "this file system takes no such name";
        const int slice = Form->PathWidth / Form->PathParts;
        // The middle of the strip would copy folders too; 5 pixels into the last slice the text is
        // the file name alone.
        const int last = 61 + (Form->PathParts - 1) * slice + 5;
        MoveTo(last, 15);
        DoubleClick(last, 15);
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        if (c.Utf8)
            EXPECT_EQ(text, QStringLiteral(u"caf\u00e9.bin"));
        else
            EXPECT_NE(text, QStringLiteral(u"caf\u00e9.bin"));
        // For the name that is not UTF-8 it is left open what replaces the bad byte, but the
        // characters around it must come through.
        EXPECT_TRUE(text.startsWith(u"caf") && text.endsWith(u".bin")) << text.toStdString();
    }
}

TEST_F(TFormTest, AClipboardThatRefusesSaysSoAndChangesNothing)
{
    Form->OpenTheSelectedFile(File("c.bin", {1}));
    // A known text is put on the clipboard before the seam starts to refuse, so that an emptied or
    // half written clipboard would show at the end.
    Clipboard()->SetTextBuf("before");
    TestSeams().Clipboard = [](const std::string&) { return false; };
    DoubleClick(100, 15);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Cannot open clipboard"});
    TestSeams().Clipboard = nullptr;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
    EXPECT_TRUE(Form->FileLoaded);
}

TEST_F(TFormTest, TheWindowStaysWhereItWasMovedAcrossLayoutSwitches)
{
    QWidget* window = QtAccess::Window(*Form);
    // Placed by the platform, it stays where it opened.
    const QPoint opened = window->pos();
    EXPECT_EQ(Form->Left(), opened.x());
    EXPECT_EQ(Form->Top(), opened.y());
    Switch();
    Switch();
    EXPECT_EQ(window->pos(), opened);
    // The window is moved through Qt, as a user would drag it, and not through the form. The form
    // learns of it from the events processed next, and its Left and Top must then follow.
    window->move(300, 100);
    Application->ProcessMessages();
    EXPECT_EQ(Form->Left(), 300);
    EXPECT_EQ(Form->Top(), 100);
    for (int k = 0; k < 6; ++k) {
        Switch();
        EXPECT_EQ(window->pos(), QPoint(300, 100)) << "switch " << k;
        // The loop starts in the standard layout, so the even rounds end in the wide one.
        EXPECT_EQ(Form->Width(), k % 2 == 0 ? 415 : 255);
    }
    // Moved again in the wide layout, it stays there on the way back.
    Switch();
    // Six switches have led back to the standard layout, and the one just made leads to the wide
    // one, so this move happens there.
    window->move(40, 300);
    Application->ProcessMessages();
    Switch();
    EXPECT_EQ(window->pos(), QPoint(40, 300));
    EXPECT_EQ(Form->Left(), 40);
    EXPECT_EQ(Form->Top(), 300);
}

TEST_F(TFormTest, AFractionalPointerPositionIsThePixelThatContainsIt)
{
    Form->OpenTheSelectedFile(File("zeros.bin", {0, 0}));
    // QTest::mouseMove takes whole pixels only, so the event is built by hand. sendEvent delivers
    // it before it returns, and the texts can be read at once.
    const auto moveExactly = [&](QPointF position) {
        QMouseEvent event(QEvent::MouseMove, position, Surface()->mapToGlobal(position),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Surface(), &event);
        return std::pair(Form->LeftStatusBar->SimpleText(), Form->RightStatusBar->SimpleText());
    };
    // 47.6 lies in the last pixel of cell 00 (the next line is at 48); 35.6
    // lies on the grid's left line, not in cell 00 beside it.
    for (const double x : {47.6, 35.6}) {
        // The position has to be cut down, not rounded: 47.6 would round to 48, the next grid
        // line, and 35.6 to 36, inside cell 00. The texts are kept before MoveTo replaces them.
        const auto fractional = moveExactly(QPointF(x, 70.5));
        MoveTo(static_cast<int>(x), 70);
        EXPECT_EQ(fractional.first, Form->LeftStatusBar->SimpleText()) << x;
        EXPECT_EQ(fractional.second, Form->RightStatusBar->SimpleText()) << x;
    }
    // The comparison above would also pass if both ways were wrong alike, so the two places are
    // checked against the text itself: inside the cell at 47, not at 35.
    EXPECT_EQ(moveExactly(QPointF(47.6, 70.5)).first, "The byte 00 appears 2 times.");
    EXPECT_NE(moveExactly(QPointF(35.6, 70.5)).first, "The byte 00 appears 2 times.");
}

TEST_F(TFormTest, DroppedNamesAreTakenByteForByte)
{
    // The file's URI as a file manager writes it: every byte outside the
    // unreserved characters percent-encoded.
    const auto uriOf = [](const std::string& path) {
        std::string uri = "file://";
        // The bytes are taken as unsigned because isalnum is undefined for negative values, and a
        // signed E9 would print more than two digits.
        for (const unsigned char c : path) {
            if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
                uri += static_cast<char>(c);
            } else {
                // Room for the percent sign, two digits and the closing zero: C3 becomes "%C3".
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                uri += escaped;
            }
        }
        return uri;
    };
    // "100%25.bin" is the name as it stands on disk and becomes "100%2525.bin" in the URI.
    // Decoding it twice would look for "100%.bin".
    const std::vector<std::string> names{
        "plain.bin", "caf\xC3\xA9.bin", "caf\xE9.bin", "100%25.bin", "with two spaces.bin",
    };
    for (const std::string& name : names) {
        // The file's only byte is the length of its name, 9 for "plain.bin", which is the count
        // checked after the drop.
        const std::string path = File(name, {static_cast<unsigned char>(name.size())});
        // In a text/uri-list a line that starts with # is a comment and lines end with CR LF. The
        // list is set as raw data so that no QUrl encodes the name anew.
        const std::string list = "# dropped\r\n" + uriOf(path) + "\r\n";
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"),
                     QByteArray(list.data(), static_cast<qsizetype>(list.size())));
        // Qt delivers a drop only to the window that took the drag's entry.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(QtAccess::Window(*Form), &enter);
        ASSERT_TRUE(enter.isAccepted()) << name;
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(QtAccess::Window(*Form), &drop);
        EXPECT_TRUE(Messages.empty()) << name;
        EXPECT_TRUE(Form->FileLoaded) << name;
        EXPECT_EQ(Form->FullPath, path) << name;
        EXPECT_EQ(Form->ByteCounts[name.size()], 1u) << name;
        Messages.clear();
    }
}

TEST_F(TFormTest, AFailedOpenShowsTheClearedWindow)
{
    Form->Repaint();
    // A deep copy, so that painting done later in the window cannot change the picture kept for
    // the comparison.
    const QImage cleared = QtAccess::SurfaceImage(*Form).copy();
    Form->OpenTheSelectedFile(File("a.bin", {0x41}));
    // The loaded file must visibly change the picture, or the equality at the end would prove
    // nothing.
    ASSERT_EQ(Pixel(35 + 13 * 1 + 6, 60 + 20 * 4 + 10), clPurple);
    ASSERT_NE(QtAccess::SurfaceImage(*Form), cleared);
    Form->OpenTheSelectedFile((Dir / "missing").string());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"This file cannot be opened."});
    EXPECT_EQ(Pixel(35 + 13 * 1 + 6, 60 + 20 * 4 + 10), clWhite);
    EXPECT_EQ(QtAccess::SurfaceImage(*Form), cleared);
}

TEST_F(TFormTest, StatusTextsFollowEveryChangeOfTheAnalysis)
{
    // The pointer rests on the cell of 0x29 (row 2, column 9).
    const QPoint cell(35 + 13 * 9 + 6, 60 + 20 * 2 + 10);
    const std::string many = File("many.bin", std::vector<unsigned char>(13, 0x29));
    const std::string few = File("few.bin", std::vector<unsigned char>(4, 0x29));
    // What a fresh pointer event at the same place says.
    const auto fresh = [&] {
        MoveTo(cell.x(), cell.y());
        return std::pair(Form->LeftStatusBar->SimpleText(), Form->RightStatusBar->SimpleText());
    };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        std::string Left; // empty: whatever the fresh event says
    };
    // The changes are stored as functions and refer to the locals of this test; each runs once,
    // after the first file has been loaded and hovered again.
    const std::vector<TCase> cases{
        {"open", [&] { Form->OpenTheSelectedFile(few); }, "The byte 29 appears 4 times."},
        {"drop", [&] { Drop({few}); }, "The byte 29 appears 4 times."},
        {"reset", [&] { Key(Qt::Key_R); }, ""},
        {"failed open", [&] { Form->OpenTheSelectedFile((Dir / "missing").string()); }, ""},
    };
    for (const TCase& c : cases) {
        Form->OpenTheSelectedFile(many);
        // The cursor is placed for the form, which asks for it when the analysis changes without
        // any pointer event. MoveTo then sends the event that fills the texts the first time.
        QCursor::setPos(Surface()->mapToGlobal(cell));
        MoveTo(cell.x(), cell.y());
        ASSERT_EQ(Form->LeftStatusBar->SimpleText(), "The byte 29 appears 13 times.");
        c.Change();
        // The texts are kept before fresh sends a new event, as that event would correct a stale
        // text and hide it.
        const std::pair texts(Form->LeftStatusBar->SimpleText(),
                              Form->RightStatusBar->SimpleText());
        if (!c.Left.empty()) {
            EXPECT_EQ(texts.first, c.Left) << c.Name;
        }
        EXPECT_NE(texts.first, "The byte 29 appears 13 times.") << c.Name;
        EXPECT_EQ(texts, fresh()) << c.Name;
    }

    // With the pointer elsewhere both texts are emptied.
    Form->OpenTheSelectedFile(many);
    QCursor::setPos(Surface()->mapToGlobal(cell));
    MoveTo(cell.x(), cell.y());
    // Only the cursor moves here, to a place left of the surface, and no event tells the form. The
    // open that follows must find out by itself that nothing is under the pointer.
    QCursor::setPos(Surface()->mapToGlobal(QPoint(-50, 10)));
    Form->OpenTheSelectedFile(few);
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "");
}

} // namespace

namespace {

// The red pixels of the picture: the marker, the pair captions and the
// selection frames are the only red there is.
int RedPixels(const TTolvaneForm& form)
{
    // Counts pure red alone, so a blended or slightly different shade would not be found.
    const QImage image = QtAccess::SurfaceImage(form);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixel(x, y) == qRgb(255, 0, 0);
    return red;
}

QPoint Centre(const TRect& rect)
{
    return {(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
}

} // namespace

// After an open, a Reset or a failed open only the two status texts follow
// the pointer's place; the path strip, the marker and the captions stay as
// the change left them until the pointer moves.
TEST_F(TFormTest, TheRefreshAfterAChangeSetsTheTextsAndDrawsNothing)
{
    const std::string file = File("text.txt", {'A', 'A', 'B'});
    enum TWhere { wPath, wPair, wByte };
    struct TCase {
        const char* Name;
        bool Extended;
        TWhere Where;
        std::function<void()> Change;
    };
    const std::vector<TCase> cases{
        {"open on the path strip", false, wPath, [&] { Form->OpenTheSelectedFile(file); }},
        {"Reset on a pair cell", true, wPair, [&] { Key(Qt::Key_R); }},
        {"failed open on a pair cell", true, wPair,
         [&] { Form->OpenTheSelectedFile((Dir / "missing").string()); }},
        {"open on a byte cell", true, wByte, [&] { Form->OpenTheSelectedFile(file); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The layout carries over from one case to the next, so it is switched only where the case
        // needs the other one.
        if (Form->Extended != c.Extended)
            Switch();
        Form->OpenTheSelectedFile(file);
        // The strip can reach past the client area: 61 + 204 = 265, while the standard client is
        // 249 wide. The smaller of the two less 5 gives 244, still on the strip and inside the
        // window.
        const QPoint point =
            c.Where == wPath
                ? QPoint(std::min<int>(Form->PathLeft() + Form->PathWidth, Form->ClientWidth()) - 5,
                         Form->PathTop() + 10)
            : c.Where == wPair ? Centre(Form->PairGrid(0).CellRect(1, 0))
                               : Centre(Form->ByteGrid->CellRect(1, 4));
        QCursor::setPos(Surface()->mapToGlobal(point));
        MoveTo(point.x(), point.y());
        c.Change();
        // The picture is counted only after the paint that the change asked for, so red drawn late
        // would be seen too.
        WaitForPaint(*Form);
        const std::pair texts(Form->LeftStatusBar->SimpleText(),
                              Form->RightStatusBar->SimpleText());
        // In the wide layout the hover before the change has drawn red, so a count of 0 shows that
        // the change removed it and that its refresh of the texts did not draw it again.
        EXPECT_EQ(RedPixels(*Form), 0) << "no marker, no captions";
        // The hover had shortened the strip to the part under the pointer; the change puts the
        // whole path back.
        EXPECT_EQ(Form->PathText, Form->FullPath) << "the whole path";
        // This comes last because a pointer event draws the marker and shortens the path again.
        MoveTo(point.x(), point.y());
        EXPECT_EQ(texts,
                  std::pair(Form->LeftStatusBar->SimpleText(), Form->RightStatusBar->SimpleText()))
            << "the texts a pointer event there gives";
    }
}

// After a layout switch the texts are those of the pointer's place in the
// new layout; a pair cell's pattern does not outlive its table.
TEST_F(TFormTest, TheTextsFollowALayoutSwitch)
{
    Form->OpenTheSelectedFile(File("aab.bin", {'A', 'A', 'B'}));
    Switch();
    const QPoint pair = Centre(Form->PairGrid(0).CellRect(1, 0));
    QCursor::setPos(Surface()->mapToGlobal(pair));
    MoveTo(pair.x(), pair.y());
    // A pattern has to be showing first, or the empty texts after the switch would prove nothing.
    ASSERT_NE(Form->RightStatusBar->SimpleText(), "");
    Switch(); // the pair tables are gone, and the pointer is off the window
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "");

    const QPoint byte = Centre(Form->ByteGrid->CellRect(1, 4));
    // The cursor is set without a MoveTo, so the texts below can come only from the switch looking
    // up what now lies under the pointer: column 1 of row 4, byte 0x41.
    QCursor::setPos(Surface()->mapToGlobal(byte));
    Switch();
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "The byte 41 appears 2 times.");
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "0100 0001");
}

// A menu that closes with no command chosen takes its item's hint back.
TEST_F(TFormTest, AMenuThatClosesTakesItsHintBack)
{
    QMenu* file = ActionOf("File1")->menu();
    ASSERT_NE(file, nullptr);
    // popup returns at once, where exec would wait until the menu is closed.
    file->popup(QtAccess::Window(*Form)->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    ActionOf("FileOpenItem")->hover();
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "Open File");
    // Hiding the menu ends it with no action triggered, the case in which no command would replace
    // the hint.
    file->hide();
    Application->ProcessMessages();
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");
}
