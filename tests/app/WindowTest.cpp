// The main window itself, built from its description on the headless
// backend: what it shows after construction, and what it does with the
// messages a window system sends (keys, pointer moves, double clicks, drops,
// paints). This program has no Qt in it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "platform/Clipbrd.h"
#include "platform/recording/RecordingBackend.h"
#include "platform/recording/RecordingPeers.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/StateFixture.h"

namespace {

class TWindowTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        TestSeams().ShowModal = [this](TForm& form) {
            Modal.push_back(&form);
            return mrOk;
        };
    }
    TRecordingFormPeer& Peer() { return RecordingPeerOf(*Form); }
    TColor Pixel(int x, int y) { return Peer().Device.PixelAt(x, y); }
    std::string Shown(const TStatusBar& bar) { return RecordingPeerOf(bar).Text; }
    void Switch()
    {
        Peer().ClickMenuItem(*Form->Extension);
        WaitForPaint(*Form);
    }

    std::vector<TForm*> Modal;
};

// The delimiter of the paths the system gives the temporary folder.
#ifdef _WIN32
constexpr char PathDelimiter = '\\';
#else
constexpr char PathDelimiter = '/';
#endif

TPoint ByteCellCentre(int v)
{
    return {35 + 13 * (v % 16) + 6, 60 + 20 * (v / 16) + 10};
}

TEST_F(TWindowTest, TheDescriptionBuildsTheWindowItsMenuAndItsControls)
{
    EXPECT_EQ(Form->Width(), 255);
    EXPECT_EQ(Form->Height(), 450);
    EXPECT_EQ(Form->ClientWidth(), 249);
    EXPECT_EQ(Form->ClientHeight(), 406);
    EXPECT_EQ(Peer().Caption, "Tolvane");
    EXPECT_TRUE(Peer().HasIcon);
    EXPECT_TRUE(Peer().DropsAccepted);
    EXPECT_EQ(Form->StandardWidth(), 255);
    EXPECT_EQ(Form->PathWidth, 204);

    std::vector<std::string> titles;
    for (const TRecordingMenuItemPeer* item : Peer().MenuBar)
        titles.push_back(item->Caption);
    EXPECT_EQ(titles, (std::vector<std::string>{"File(&F)", "Extension(&E)", "Help(&H)"}));
    struct TItem {
        const char* Name;
        const char* Caption;
        TShortCut Key;
        int Image;
    } items[] = {
        {"FileOpenItem", "Open(&O)...", scCtrl + 'O', 7},
        {"FileDisplayReset", "Reset(&R)...", scCtrl + 'R', 6},
        {"N1", "-", 0, -1},
        {"FileExitItem", "Exit(&X)", 0, -1},
        {"HelpAboutItem", "Version number(&V)", scCtrl + 'V', -1},
        {"HelpSystem", "Show help(&H)", scCtrl + 'H', -1},
    };
    for (const TItem& item : items) {
        const TRecordingMenuItemPeer& peer = RecordingPeerOf(*Form->Find<TMenuItem>(item.Name));
        EXPECT_EQ(peer.Caption, item.Caption) << item.Name;
        EXPECT_EQ(peer.Key, item.Key) << item.Name;
        EXPECT_EQ(peer.ImageIndex, item.Image) << item.Name;
    }
    EXPECT_EQ(RecordingPeerOf(*Form->Find<TMenuItem>("FileDisplayReset")).Hint, "Reset display");
    const TRecordingControlPeer& reset = RecordingPeerOf(*Form->Find<TToolButton>("ToolButton2"));
    EXPECT_EQ(reset.ToolTip, "Reset Display");
    EXPECT_EQ(reset.ImageIndex, 6);
    EXPECT_EQ(reset.Bounds, (TRect{28, 2, 51, 24}));
    EXPECT_EQ(RecordingPeerOf(*Form->LeftStatusBar).Bounds, (TRect{0, 383, 188, 402}));
    EXPECT_EQ(RecordingPeerOf(*Form->RightStatusBar).Bounds, (TRect{190, 383, 247, 402}));
}

TEST_F(TWindowTest, CtrlOOpensTheChosenFileAndPaintsIt)
{
    const std::string path = WriteTempFile("window-aab.bin", {0x41, 0x41, 0x42});
    TestSeams().OpenDialog = [&](TOpenDialog& dialog) {
        EXPECT_EQ(dialog.Filter, "*.*");
        dialog.FileName = path;
        return true;
    };
    const int shown = Peer().SurfacesShown;
    EXPECT_TRUE(Peer().PressKey(scCtrl + 'O'));
    ASSERT_TRUE(Form->FileLoaded);
    EXPECT_EQ(Form->FullPath, path);
    EXPECT_EQ(Peer().SurfacesShown, shown + 1); // painted and shown at once
    EXPECT_EQ(Pixel(ByteCellCentre(0x41).X, ByteCellCentre(0x41).Y), clPurple);
    EXPECT_EQ(Pixel(ByteCellCentre(0x43).X, ByteCellCentre(0x43).Y), clWhite);
    // The paint wrote the path at the top.
    bool pathDrawn = false;
    for (const auto& text : Peer().Device.Texts())
        pathDrawn = pathDrawn || (text.Text == path && text.Rect.Left == 61 && text.Rect.Top == 7);
    EXPECT_TRUE(pathDrawn);
    EXPECT_EQ(RecordingBackend().BusyCursor, 0); // shown while counting, gone after
}

TEST_F(TWindowTest, PointerMovesFillTheStatusBarsAndMarkTheHistogram)
{
    Form->OpenTheSelectedFile(WriteTempFile("window-p.bin", {0x0A, 0x0A, 0x0A, 0x80}));
    Peer().MovePointer(ByteCellCentre(0x0A).X, ByteCellCentre(0x0A).Y);
    EXPECT_EQ(Shown(*Form->LeftStatusBar), "The byte 0A appears 3 times.");
    EXPECT_EQ(Shown(*Form->RightStatusBar), "0000 1010");
    Peer().MovePointer(240, 30); // between the path and the headers: nothing
    EXPECT_EQ(Shown(*Form->LeftStatusBar), "");
    EXPECT_EQ(Shown(*Form->RightStatusBar), "");
    Peer().MovePointer(20, 390); // over a status bar: the form hears nothing
    EXPECT_EQ(Shown(*Form->LeftStatusBar), "");

    Switch();
    EXPECT_EQ(Form->ClientWidth(), 409);
    Peer().MovePointer(ByteCellCentre(0x80).X, ByteCellCentre(0x80).Y);
    EXPECT_EQ(Pixel(335, 208), clRed); // 0x80's bar, marked
    Peer().MovePointer(ByteCellCentre(0x0A).X, ByteCellCentre(0x0A).Y);
    EXPECT_EQ(Pixel(335, 208), clNavy);
    EXPECT_EQ(Pixel(255, 218), clRed);
    Peer().MovePointer(255 + 8 * 1 + 4, 40 + 4); // BothNeitherGrid column 1, row 0: neither
    EXPECT_EQ(Shown(*Form->LeftStatusBar), "3 bytes have neither of the bits 0 and 1 set.");
    EXPECT_EQ(Shown(*Form->RightStatusBar), "00xx xxxx");
}

TEST_F(TWindowTest, DoubleClicksFrameTheSelectionAndCopyThePath)
{
    const std::string path = WriteTempFile("window-sel.bin", {0x01, 0x80});
    Form->OpenTheSelectedFile(path);
    Peer().DoubleClick(11, 80); // bit 0
    EXPECT_TRUE(Form->SelectionShown);
    EXPECT_EQ(Pixel(35 + 1, 60 + 20 * 8 + 1), clRed); // 0x80's frame
    EXPECT_EQ(Pixel(35 + 1, 60 + 1), clWhite);
    Form->Repaint(); // painting keeps the frames
    EXPECT_EQ(Pixel(35 + 1, 60 + 20 * 8 + 1), clRed);
    Peer().DoubleClick(11, 80);
    EXPECT_FALSE(Form->SelectionShown);
    EXPECT_EQ(Pixel(35 + 1, 60 + 20 * 8 + 1), clPurple);

    // The strip is cut into one slice per component of the temporary path,
    // however deep the system's temporary folder lies: the first copies the
    // whole path, the last two the file and its folder (the test
    // process's own) with it. The last slices lie inside the client area
    // (the strip runs on past its right edge in the standard layout).
    const int parts = Form->PathParts;
    ASSERT_GE(parts, 3);
    const int slice = Form->PathWidth / parts;
    Peer().DoubleClick(61 + slice / 2, 15);
    EXPECT_EQ(RecordingBackend().ClipboardText(), path);
    Peer().DoubleClick(61 + (parts - 1) * slice + 5, 15);
    EXPECT_EQ(RecordingBackend().ClipboardText(), "window-sel.bin");
    Peer().DoubleClick(61 + (parts - 2) * slice + 5, 15);
    EXPECT_EQ(RecordingBackend().ClipboardText(),
              "tolvane-app-tests-" + std::to_string(::getpid()) + PathDelimiter + "window-sel.bin");
}

TEST_F(TWindowTest, DropsAnalyseTheFirstFileAndWhatCannotBeOpenedIsSaid)
{
    const std::string first = WriteTempFile("window-first.bin", {0xFF});
    Peer().Drop({first, WriteTempFile("window-second.bin", {0x00})});
    EXPECT_EQ(Form->FullPath, first);
    EXPECT_EQ(Form->ByteCounts[0xFF], 1u);
    EXPECT_EQ(Form->ByteCounts[0x00], 0u);
    EXPECT_EQ(Pixel(ByteCellCentre(0xFF).X, ByteCellCentre(0xFF).Y), clPurple);

    // Names of no file on disk: a folder and, where the system has them, a
    // FIFO (which must not make the open wait for a writer).
    const auto scratch = std::filesystem::temp_directory_path() /
                         ("tolvane-window-unopenable-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "folder");
    std::vector<std::string> unopenable{(scratch / "folder").string()};
#ifndef _WIN32
    const std::string fifo = (scratch / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    unopenable.push_back(fifo);
#endif
    for (const std::string& path : unopenable) {
        Peer().Drop({first});
        ASSERT_TRUE(Form->FileLoaded);
        Messages.clear();
        Peer().Drop({path});
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"This file cannot be opened."}) << path;
        EXPECT_FALSE(Form->FileLoaded) << path;
        // Repainted without the analysis: the old picture does not stay.
        EXPECT_EQ(Pixel(ByteCellCentre(0xFF).X, ByteCellCentre(0xFF).Y), clWhite) << path;
    }
    std::filesystem::remove_all(scratch);
}

TEST_F(TWindowTest, TheLayoutSwitchRepaintsTheWideLayoutOnceTheLoopTurns)
{
    Form->OpenTheSelectedFile(WriteTempFile("window-ff.bin", {0xFF}));
    Peer().ClickMenuItem(*Form->Extension);
    EXPECT_TRUE(Form->Extended);
    EXPECT_TRUE(Form->PaintPending());
    EXPECT_EQ(RecordingPeerOf(*Form->Extension).Caption, "Standard(S)");
    EXPECT_EQ(RecordingPeerOf(*Form->LeftStatusBar).Bounds, (TRect{0, 383, 348, 402}));
    EXPECT_EQ(RecordingPeerOf(*Form->RightStatusBar).Bounds, (TRect{350, 383, 409, 402}));
    WaitForPaint(*Form);
    EXPECT_EQ(Pixel(254, 250), clBlack); // frame F1
    EXPECT_EQ(Pixel(335, 335), clNavy);  // the one bar of 255
    Switch();
    EXPECT_EQ(Form->ClientWidth(), 249);
    EXPECT_EQ(RecordingPeerOf(*Form->Extension).Caption, "Extension(E)");
    EXPECT_EQ(Pixel(ByteCellCentre(0xFF).X, ByteCellCentre(0xFF).Y), clPurple);
}

TEST_F(TWindowTest, AboutHelpResetAndExit)
{
    EXPECT_TRUE(Peer().PressKey(scCtrl + 'V'));
    EXPECT_EQ(Modal, std::vector<TForm*>{AboutBox});

    std::vector<std::string> asked;
    TestSeams().Help = [&](const std::string&, const std::string& name, int command, long) {
        asked.push_back(name + " " + std::to_string(command));
    };
    Application->HelpFile = "/somewhere/else/Tolvane.hlp";
    EXPECT_TRUE(Peer().PressKey(scCtrl + 'H'));
    EXPECT_EQ(asked, std::vector<std::string>{"Tolvane.hlp 3"});

    Form->OpenTheSelectedFile(WriteTempFile("window-r.bin", {0x0F, 0xF0}));
    EXPECT_TRUE(Peer().PressKey(scCtrl + 'R'));
    EXPECT_FALSE(Form->FileLoaded);
    EXPECT_EQ(Form->BitsSet, 8u);
    EXPECT_EQ(Pixel(ByteCellCentre(0x0F).X, ByteCellCentre(0x0F).Y), clWhite);

    ASSERT_TRUE(Form->Visible());
    Peer().ClickMenuItem(*Form->Find<TMenuItem>("FileExitItem"));
    EXPECT_FALSE(Form->Visible());
}

} // namespace

// Ending Run is for good, so this runs in a process of its own: the file of
// the command line is opened once the main window is shown, as the entry
// routine asks, and calls asked for in turn run at a later turn of the loop.
TEST(HeadlessRunDeathTest, CallsAskedForBeforeRunComeOnceTheWindowIsShown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = WriteTempFile("window-run.bin", {1, 2, 3});
    EXPECT_EXIT(
        {
            TestSeams() = {};
            AboutBox = nullptr;
            Application->CreateForm(TolvaneForm);
            std::vector<std::string> log;
            Application->RunWhenShown([&] {
                log.push_back(TolvaneForm->Visible() ? "shown" : "hidden");
                TolvaneForm->OpenTheSelectedFile(path);
                Application->RunWhenShown([&] {
                    log.push_back(TolvaneForm->FileLoaded ? "loaded" : "empty");
                    TolvaneForm->Close();
                });
            });
            Application->RunWhenShown([&] { throw Exception("from the second"); });
            std::string shown;
            TestSeams().ShowMessage = [&](const std::string&, const std::string& text) {
                shown = text;
            };
            Application->Run();
            const bool ok = log == (std::vector<std::string>{"shown", "loaded"}) &&
                            shown == "from the second" && !TolvaneForm->Visible();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
