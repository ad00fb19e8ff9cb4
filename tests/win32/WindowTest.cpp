// The main window on the Win32 backend, in the test's own process under
// Wine: a real WM_DROPFILES drop, pointer messages and the status bars'
// texts as the common control holds them, the menu's access keys and
// shortcut texts, the client surface in pixels, the clipboard as Unicode
// text, and names in any script by every route that takes one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/Tolvane.h"
#include "platform/Clipbrd.h"
#include "platform/testing/TestSeams.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Peers.h"
#include "tests/win32/ScriptNames.h"
#include "tests/win32/Win32TestAccess.h"

// After windows.h, which they build on.
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

namespace {

class Win32Window : public testing::Test {
protected:
    void SetUp() override
    {
        TestSeams() = {};
        TestSeams().ShowMessage = [this](const std::string&, const std::string& text) {
            Messages.push_back(text);
        };
        Application->Initialize();
        Form = new TTolvaneForm(Application);
        Form->Show();
        Turn();
        Window = Win32PeerOf(*Form).Window;
        Dir = std::filesystem::temp_directory_path() /
              ("tolvane-win32-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override
    {
        delete Form;
        Turn();
        TestSeams() = {};
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    // Handles what the window has been sent, as the program's loop would.
    static void Turn()
    {
        for (int i = 0; i < 5; ++i)
            Application->ProcessMessages();
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = Dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // A drop as the shell makes it.
    void Drop(const std::vector<std::string>& names) { Win32Access::DropFiles(*Form, names); }

    std::string StatusText(const TStatusBar& bar)
    {
        const HWND control = static_cast<TWin32ControlPeer*>(bar.Peer())->Window;
        char text[256] = {};
        // In simple mode the one text is part 0 to the control.
        ::SendMessageA(control, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
        return text;
    }

    void MovePointer(int x, int y)
    {
        POINT screen{x, y};
        ::ClientToScreen(Window, &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::SendMessageA(Window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        Turn();
    }

    TColor Pixel(int x, int y) { return Form->Canvas().Device()->PixelAt(x, y); }

    TTolvaneForm* Form = nullptr;
    HWND Window = nullptr;
    std::filesystem::path Dir;
    std::vector<std::string> Messages;
};

TEST_F(Win32Window, ADropOpensTheFirstNameAndPaintsItsCells)
{
    const std::string first = Write("first.bin", "AAB");
    const std::string second = Write("second.bin", "ZZZ");
    Drop({first, second});
    ASSERT_TRUE(Form->FileLoaded);
    EXPECT_EQ(Form->FullPath, first);
    EXPECT_EQ(Form->ByteCounts['A'], 2u);
    EXPECT_EQ(Form->ByteCounts['Z'], 0u);
    // The byte cells of 0x41 and 0x42 purple, 0x43 white.
    auto cell = [](int value) {
        return std::pair{35 + 13 * (value % 16) + 6, 60 + 20 * (value / 16) + 10};
    };
    for (const auto& [value, colour] :
         {std::pair{0x41, clPurple}, {0x42, clPurple}, {0x43, clWhite}}) {
        const auto [x, y] = cell(value);
        EXPECT_EQ(Pixel(x, y), colour) << "byte " << value;
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(Win32Window, ADroppedNameThatCannotBeOpenedIsReported)
{
    Drop({(Dir / "missing.bin").string()});
    EXPECT_FALSE(Form->FileLoaded);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "This file cannot be opened.");
}

TEST_F(Win32Window, PointerMessagesFillTheStatusBars)
{
    Drop({Write("aaab.bin", "AAAB")});
    // The cell of 0x41, in client pixels; the real pointer goes there too,
    // as the window also reads its position (GetCursorPos) on changes.
    MovePointer(35 + 13 * 1 + 6, 60 + 20 * 4 + 10);
    EXPECT_EQ(StatusText(*Form->LeftStatusBar), "The byte 41 appears 3 times.");
    EXPECT_EQ(StatusText(*Form->RightStatusBar), "0100 0001");
    // Off every grid: both emptied.
    MovePointer(5, 395);
    EXPECT_EQ(StatusText(*Form->LeftStatusBar), "");
}

TEST_F(Win32Window, TheKeyboardCursorGivesWhatThePointerGivesOverTheSameCell)
{
    const std::string file = Write("keys.bin", std::string("AAB\0", 4));
    Drop({file});
    ASSERT_TRUE(Form->FileLoaded);
    // The real pointer rests where nothing is, and stays there: pointer
    // messages alone stand for its movements below, so that no movement of
    // the real one, reported late, takes the cursor away in the middle.
    MovePointer(241, 31);
    const auto pointer = [&](int x, int y) {
        ::SendMessageA(Window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        Turn();
    };
    const auto press = [&](const std::vector<WPARAM>& keys) {
        for (WPARAM key : keys)
            ::PostMessageA(Window, WM_KEYDOWN, key, 1);
        Turn();
    };
    struct TCase {
        const char* Name;
        std::vector<WPARAM> Keys;
        int X, Y; // where the pointer gives the same
        const char* Left;
    };
    const int lastPart = 61 + (Form->PathParts - 1) * (204 / Form->PathParts) + 1;
    const std::vector<TCase> cases{
        {"the first key shows the byte 00", {VK_DOWN}, 41, 70, "The byte 00 appears 1 time."},
        {"down and right to the byte 41",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT},
         54,
         150,
         "The byte 41 appears 2 times."},
        {"Tab to the columns",
         {VK_DOWN, VK_TAB, VK_RIGHT},
         54,
         50,
         "This column contains 2 bytes."},
        {"Tab to the bits",
         {VK_DOWN, VK_TAB, VK_TAB, VK_TAB, VK_DOWN},
         11,
         120,
         "The bit # 1 is set in 3 bytes."},
        {"round to the path's last component",
         {VK_DOWN, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_END},
         lastPart,
         15,
         "This file contains 4 bytes."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The pointer where nothing is takes the cursor away; the first key
        // shows it where it was left, here the byte 00.
        pointer(241, 31);
        Form->KeyboardCursor.Cell = TKeyboardCursor::Start();
        press(c.Keys);
        ASSERT_TRUE(Form->KeyboardCursor.Shown);
        const std::string left = StatusText(*Form->LeftStatusBar);
        const std::string right = StatusText(*Form->RightStatusBar);
        const std::string path = Form->PathText;
        EXPECT_EQ(left, c.Left);
        pointer(c.X, c.Y);
        EXPECT_EQ(StatusText(*Form->LeftStatusBar), left);
        EXPECT_EQ(StatusText(*Form->RightStatusBar), right);
        EXPECT_EQ(Form->PathText, path);
    }
    // Enter on the path's last component copies it; on a bit, it selects.
    pointer(241, 31);
    Form->KeyboardCursor.Cell = TKeyboardCursor::Start();
    press({VK_DOWN, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_END, VK_RETURN});
    EXPECT_EQ(Win32Access::ClipboardText(), "keys.bin");
    press({VK_HOME, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RETURN});
    EXPECT_TRUE(Form->SelectionShown);
    EXPECT_EQ(Form->SelectionKind, skBitSet);
    EXPECT_EQ(Form->SelectionFirst, 0);
    // The frame inside the bit cell is inverted, and goes with the pointer.
    EXPECT_EQ(Pixel(10, 62), clWhite ^ 0xFFFFFFu);
    pointer(242, 31);
    EXPECT_EQ(Pixel(10, 62), clWhite);
}

TEST_F(Win32Window, MenuCaptionsKeepTheirAccessKeysAndShowTheirShortcuts)
{
    const HMENU bar = ::GetMenu(Window);
    ASSERT_NE(bar, nullptr);
    auto text = [](HMENU menu, UINT position) {
        char buffer[128] = {};
        ::GetMenuStringA(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
        return std::string(buffer);
    };
    EXPECT_EQ(text(bar, 0), "File(&F)");
    EXPECT_EQ(text(bar, 1), "Extension(&E)");
    EXPECT_EQ(text(bar, 2), "Help(&H)");
    const HMENU file = ::GetSubMenu(bar, 0);
    EXPECT_EQ(text(file, 0), "Open(&O)...\tCtrl+O");
    EXPECT_EQ(text(file, 1), "Reset(&R)...\tCtrl+R");
    EXPECT_EQ(::GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(text(file, 3), "Exit(&X)");
    const HMENU help = ::GetSubMenu(bar, 2);
    EXPECT_EQ(text(help, 0), "Version number(&V)\tCtrl+V");
    EXPECT_EQ(text(help, 1), "Show help(&H)\tCtrl+H");
}

TEST_F(Win32Window, TheClientAreaIsTheDescribedSize)
{
    RECT client{};
    ::GetClientRect(Window, &client);
    EXPECT_EQ(client.right, Form->ClientWidth());
    EXPECT_EQ(client.bottom, Form->ClientHeight());
    // The point under the pointer comes back in client pixels.
    POINT origin{0, 0};
    ::ClientToScreen(Window, &origin);
    EXPECT_EQ(Form->ScreenToClient({origin.x + 7, origin.y + 9}), (TPoint{7, 9}));
}

// The clipboard's text in one of its formats, as the bytes it holds.
std::string ClipboardBytes(UINT format)
{
    std::string bytes;
    if (!::OpenClipboard(nullptr))
        return bytes;
    if (HANDLE data = ::GetClipboardData(format)) {
        const auto* start = static_cast<const char*>(::GlobalLock(data));
        const std::size_t unit = format == CF_UNICODETEXT ? 2 : 1;
        std::size_t size = 0;
        while (start && std::string_view(start + size, unit).find_first_not_of('\0') !=
                            std::string_view::npos)
            size += unit;
        bytes.assign(start, size);
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return bytes;
}

// The UTF-16 units of a path as bytes, as the clipboard holds them.
std::string Utf16Bytes(const std::string& utf8)
{
    const std::wstring wide = SystemPath(utf8).wstring();
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

TEST_F(Win32Window, TheClipboardTakesUnicodeText)
{
    // Other programs read the path as Unicode text, whatever its script;
    // the system gives the ANSI text of the names it can say.
    for (const std::string& name : ScriptNames()) {
        const std::string path = "C:\\data\\" + name;
        Clipboard()->SetTextBuf(path.c_str());
        EXPECT_EQ(ClipboardBytes(CF_UNICODETEXT), Utf16Bytes(path)) << name;
    }
    Clipboard()->SetTextBuf("C:\\data\\caf\xC3\xA9.bin");
    if (::GetACP() == 1252) {
        EXPECT_EQ(ClipboardBytes(CF_TEXT), "C:\\data\\caf\xE9.bin");
    }
}

// Files under names in several scripts, dropped as the shell drops them (in
// UTF-16), chosen in the open dialog, and as the help file's folder.
class Win32WindowNames : public Win32Window {
protected:
    // A file of bytes under the name in the test's folder; its path in UTF-8.
    std::string WriteNamed(const std::string& name, const std::string& bytes)
    {
        const std::string path = Utf8Of(Dir) + "\\" + name;
        EXPECT_TRUE(WriteNamedFile(path, bytes)) << name;
        return path;
    }

    // The analysis of the file: its path both ways and its bytes.
    void ExpectAnalysed(const std::string& path, unsigned char value)
    {
        ASSERT_TRUE(Form->FileLoaded);
        EXPECT_EQ(Form->FullPath, path);
        EXPECT_EQ(Form->PathText, path);
        EXPECT_EQ(Form->ByteCounts[value], 2u);
        EXPECT_TRUE(Messages.empty()) << Messages.front();
    }
};

TEST_F(Win32WindowNames, ADropOpensANameInAnyScript)
{
    unsigned char value = 'A';
    for (const std::string& name : ScriptNames()) {
        SCOPED_TRACE(name);
        const std::string path = WriteNamed(name, std::string(2, static_cast<char>(value)));
        Drop({path});
        ExpectAnalysed(path, value);
        ++value;
    }
}

BOOL CALLBACK FindDialog(HWND window, LPARAM result)
{
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (::IsWindowVisible(window) && std::wstring(name) == L"#32770") {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

// A dialog of the thread's (the open dialog, or a box it shows), once one shows.
HWND ShownDialog()
{
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST_F(Win32WindowNames, TheOpenDialogGivesANameInAnyScript)
{
    unsigned char value = 'A';
    for (const std::string& name : ScriptNames()) {
        SCOPED_TRACE(name);
        const std::string path = WriteNamed(name, std::string(2, static_cast<char>(value)));
        // The user types the whole path into the dialog's name field and
        // presses Enter; a dialog still there later (it found no such
        // file, and says so in a box of its own) is cancelled, box first.
        std::function<void()> type = [&type, path] {
            HWND dialog = ShownDialog();
            if (!dialog) {
                Win32Access::RunLater(20, type);
                return;
            }
            HWND field = ::GetDlgItem(dialog, cmb13);
            if (!field)
                field = ::GetDlgItem(dialog, edt1);
            ::SetWindowTextW(field, SystemPath(path).wstring().c_str());
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
            std::function<void()> cancel = [&cancel] {
                if (HWND left = ShownDialog()) {
                    ::PostMessageW(left, WM_COMMAND, IDCANCEL, 0);
                    Win32Access::RunLater(500, cancel);
                }
            };
            Win32Access::RunLater(5000, cancel);
        };
        Win32Access::RunLater(0, type);
        Form->FileOpen1Execute(nullptr);
        Turn();
        ExpectAnalysed(path, value);
        ++value;
    }
}

// The run of RunTheOpenDialog under way, 0 when none: the tasks it leaves
// behind do nothing once it has returned.
unsigned DialogRun = 0;

// Cancels whatever dialog shows, every half second, while the run lasts.
void CancelLeftDialogs(unsigned run)
{
    if (run != DialogRun)
        return;
    if (HWND left = ShownDialog())
        ::PostMessageW(left, WM_COMMAND, IDCANCEL, 0);
    Win32Access::RunLater(500, [run] { CancelLeftDialogs(run); });
}

// `act` on the dialog once it shows; five seconds later, a dialog still
// there (the one acted on, or a box it shows) is cancelled.
void ActOnceShown(unsigned run, const std::function<void(HWND)>& act)
{
    if (run != DialogRun)
        return;
    HWND dialog = ShownDialog();
    if (!dialog) {
        Win32Access::RunLater(20, [run, &act] { ActOnceShown(run, act); });
        return;
    }
    act(dialog);
    Win32Access::RunLater(5000, [run] { CancelLeftDialogs(run); });
}

// The open dialog, run from the menu, with the user played by `act`.
void RunTheOpenDialog(TTolvaneForm& form, const std::function<void(HWND)>& act)
{
    static unsigned runs = 0;
    const unsigned run = ++runs;
    DialogRun = run;
    Win32Access::RunLater(0, [run, &act] { ActOnceShown(run, act); });
    form.FileOpen1Execute(nullptr);
    DialogRun = 0;
}

// The working directory as it was, again at the end of the scope.
class KeepWorkingDirectory {
public:
    KeepWorkingDirectory() : Saved(std::filesystem::current_path()) {}
    ~KeepWorkingDirectory() { ::SetCurrentDirectoryW(Saved.c_str()); }

private:
    std::filesystem::path Saved;
};

TEST_F(Win32WindowNames, TheOpenDialogStartsInTheWorkingDirectoryAfterAFileElsewhere)
{
    const KeepWorkingDirectory keep;
    unsigned char value = 'A';
    for (const std::string& name : ScriptNames()) {
        SCOPED_TRACE(name);
        const std::string work = Utf8Of(Dir) + "\\" + name + " work";
        const std::string other = Utf8Of(Dir) + "\\" + name + " other";
        std::filesystem::create_directory(SystemPath(work));
        std::filesystem::create_directory(SystemPath(other));
        const std::string path = other + "\\" + name;
        ASSERT_TRUE(WriteNamedFile(path, std::string(2, static_cast<char>(value))));
        ASSERT_TRUE(::SetCurrentDirectoryW(SystemPath(work).c_str()));

        // A file in the other folder, chosen in the dialog by its whole path.
        RunTheOpenDialog(*Form, [&path](HWND dialog) {
            HWND field = ::GetDlgItem(dialog, cmb13);
            ::SetWindowTextW(field ? field : ::GetDlgItem(dialog, edt1),
                             SystemPath(path).wstring().c_str());
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
        });
        Turn();
        ExpectAnalysed(path, value);

        // The dialog again: the folder it shows, and the name in its field.
        std::string shown = "(no dialog)";
        std::string typed = "(no dialog)";
        RunTheOpenDialog(*Form, [&shown, &typed](HWND dialog) {
            wchar_t folder[32768] = {};
            const LRESULT length =
                ::SendMessageW(dialog, CDM_GETFOLDERPATH, 32768, reinterpret_cast<LPARAM>(folder));
            shown = length > 0 ? Utf8Of(folder) : "(no folder)";
            HWND field = ::GetDlgItem(dialog, cmb13);
            wchar_t text[32768] = {};
            ::GetWindowTextW(field ? field : ::GetDlgItem(dialog, edt1), text, 32768);
            typed = Utf8Of(text);
            ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        Turn();
        EXPECT_EQ(shown, work);
        EXPECT_EQ(typed, "");
        // Still the file that was opened.
        ExpectAnalysed(path, value);
        ++value;
    }
}

TEST_F(Win32WindowNames, TheHelpFileIsFoundInAFolderOfAnyScript)
{
    for (const std::string& name : ScriptNames()) {
        SCOPED_TRACE(name);
        const std::string folder = Utf8Of(Dir) + "\\" + name;
        std::filesystem::create_directory(SystemPath(folder));
        const std::string help = folder + "\\Tolvane.hlp";
        ASSERT_TRUE(WriteNamedFile(help, "<html></html>"));
        EXPECT_EQ(Win32Backend().ResolveHelpFile("Tolvane.hlp", {folder}), help);
        EXPECT_EQ(Win32Backend().ResolveHelpFile(help, {}), help);
    }
}

// The help file beside the program, in whatever folder the program is: run
// from folders named in several scripts by help-beside-program.py.
TEST_F(Win32WindowNames, TheHelpFileBesideTheProgramIsFoundInAnyFolder)
{
    wchar_t program[32768] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, program, 32768), 0u);
    const std::filesystem::path beside =
        std::filesystem::path(program).parent_path() / "Tolvane.hlp";
    const bool made = !std::filesystem::exists(beside);
    if (made)
        std::ofstream(beside, std::ios::binary) << "<html></html>";
    const std::string found = Win32Backend().ResolveHelpFile("Tolvane.hlp", {});
    if (made)
        std::filesystem::remove(beside);
    EXPECT_EQ(found, Utf8Of(beside));
}

// A text on the canvas is what GDI draws for its UTF-16: the same cell and
// the same pixels as TextOutW gives on a surface of its own.
TEST(GdiDeviceText, DrawsTheUtf16OfItsUtf8)
{
    for (const TFontSpec font :
         {TFontSpec{TFontFamily::Mono, 15}, TFontSpec{TFontFamily::Sans, 11}})
        for (const std::string& name : ScriptNames()) {
            SCOPED_TRACE(name);
            const std::wstring wide = SystemPath(name).wstring();
            TGdiDevice device(200, 20), reference(200, 20);
            device.Clear(clWhite);
            reference.Clear(clWhite);
            device.Text(3, 2, name, font, clBlack, clWhite);
            // The device's own font, selected by drawing nothing but a space.
            reference.Text(0, 0, " ", font, clWhite, clWhite);
            const HDC dc = static_cast<HDC>(reference.Dc());
            ::SetTextColor(dc, 0);
            ::SetBkColor(dc, 0xFFFFFF);
            ::TextOutW(dc, 3, 2, wide.data(), static_cast<int>(wide.size()));
            SIZE size{};
            ::GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size);
            EXPECT_EQ(device.TextExtent(name, font), (TSize{size.cx, size.cy}));
            ::GdiFlush();
            int differing = 0;
            for (int i = 0; i < 200 * 20; ++i)
                differing += device.Bits()[i] != reference.Bits()[i];
            EXPECT_EQ(differing, 0);
        }
}

TEST_F(Win32Window, TheHelpFileIsFoundBesideTheProgramThenInTheDataFolder)
{
    TWin32Backend& backend = Win32Backend();
    const std::string inData = Write("Tolvane.hlp", "<html></html>");
    const std::string folder = Dir.string();
    // Not beside the test program, so the first folder that has it.
    EXPECT_EQ(backend.ResolveHelpFile("Tolvane.hlp", {"no-such-folder", folder}), inData);
    // An absolute name as it is, when it is there.
    EXPECT_EQ(backend.ResolveHelpFile(inData, {}), inData);
    EXPECT_EQ(backend.ResolveHelpFile(folder + "\\Missing.hlp", {folder}), "");
    EXPECT_EQ(backend.ResolveHelpFile("Missing.hlp", {folder}), "");
    // A folder is no help file.
    EXPECT_EQ(backend.ResolveHelpFile(folder, {}), "");
    // Missing, the user is told and no viewer is started.
    Application->HelpFile = "Missing.hlp";
    Application->HelpFolders = {folder};
    EXPECT_FALSE(Application->HelpCommand(3, 0));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "The help file \"Missing.hlp\" was not found.");
}

} // namespace

namespace {

// The menus and the tool bar as the Qt build shows them: the top-level
// menus' hints in the left status bar, taken back when the menu closes; the
// Open and Reset items with the tool bar's pictures beside them; the tool
// buttons at their places in the bar.
TEST_F(Win32Window, TopMenusOfferTheirHintsItemsShowTheirPicturesAndButtonsSitInPlace)
{
    for (const auto& [name, hint] : {std::pair{"File1", "File related functions."},
                                     {"Help1", "Show copyright and version number."},
                                     {"FileOpenItem", "Open File"}}) {
        Win32Access::HoverMenuItem(*Form, *Form->Find<TMenuItem>(name));
        EXPECT_EQ(StatusText(*Form->LeftStatusBar), hint) << name;
    }
    // The menu closes.
    ::SendMessageA(Window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    Turn();
    EXPECT_EQ(StatusText(*Form->LeftStatusBar), "");

    const TColor menuColour = ::GetSysColor(COLOR_MENU);
    for (const auto& [name, picture] :
         {std::pair{"FileOpenItem", true}, {"FileDisplayReset", true}, {"FileExitItem", false}}) {
        TSize size;
        const std::vector<TColor> colours =
            Win32Access::MenuItemPicture(*Form->Find<TMenuItem>(name), &size);
        EXPECT_EQ(!colours.empty(), picture) << name;
        if (!picture)
            continue;
        EXPECT_EQ(size, (TSize{16, 16})) << name;
        int drawn = 0;
        for (const TColor colour : colours)
            drawn += colour != menuColour;
        EXPECT_GT(drawn, 16) << name << ": a picture, on the menu's colour";
        EXPECT_LT(drawn, 16 * 16) << name << ": its transparent pixels take the menu's colour";
    }

    for (const auto& [name, left] : {std::pair{"ToolButton1", 5}, {"ToolButton2", 28}}) {
        const TRect button = Win32Access::ToolButtonRect(*Form->Find<TToolButton>(name));
        EXPECT_EQ(button.Left, left) << name;
        EXPECT_EQ(button.Top, 2) << name;
    }
}

} // namespace

namespace {

// A window moved to a screen of 144 DPI and back, as the system tells it
// (WM_DPICHANGED): the client area, the surface and the controls take the
// device pixels of the scale, the pointer's device pixels are read as the
// client pixels drawn there, and at 96 DPI everything is as it was.
TEST_F(Win32Window, TheWindowTakesTheScaleOfItsScreensDpi)
{
    Drop({Write("aaab.bin", "AAAB")});
    ASSERT_TRUE(Form->FileLoaded);
    const HWND bar = static_cast<TWin32ControlPeer*>(Form->LeftStatusBar->Peer())->Window;
    const auto changeDpi = [&](int dpi) {
        RECT outer{};
        ::GetWindowRect(Window, &outer);
        ::SendMessageW(Window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                       reinterpret_cast<LPARAM>(&outer));
        Turn();
    };
    const auto clientSize = [&] {
        RECT client{};
        ::GetClientRect(Window, &client);
        return TSize{client.right, client.bottom};
    };
    const auto barBounds = [&] {
        RECT area{};
        ::GetWindowRect(bar, &area);
        ::MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&area), 2);
        return TRect{area.left, area.top, area.right, area.bottom};
    };
    const auto fontHeight = [&] {
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(bar, WM_GETFONT, 0, 0)), sizeof font,
                     &font);
        return font.lfHeight;
    };
    const TSize standard = clientSize();
    const TRect standardBar = barBounds();
    EXPECT_EQ(fontHeight(), -11);

    changeDpi(144);
    const int width = Form->ClientWidth(), height = Form->ClientHeight();
    EXPECT_EQ(clientSize(), (TSize{(3 * width + 1) / 2, (3 * height + 1) / 2}));
    // The status bar at 0, 383, 188 x 19 covers the device pixels from
    // floor(1.5 * 0) to floor(1.5 * 188), and from floor(1.5 * 383) down.
    EXPECT_EQ(barBounds(), (TRect{0, 574, 282, 603}));
    EXPECT_EQ(fontHeight(), -17); // the system's 8 points at 144 DPI
    // The byte 41's cell at client (54, 150) lies at device (81, 225); its
    // count is told there, and the cell is purple in device pixels.
    ::SendMessageW(Window, WM_MOUSEMOVE, 0, MAKELPARAM(81, 225));
    Turn();
    EXPECT_EQ(StatusText(*Form->LeftStatusBar), "The byte 41 appears 3 times.");
    const TGdiDevice& surface = Win32PeerOf(*Form).Device.Gdi;
    ::GdiFlush();
    EXPECT_EQ(surface.Bits()[225 * surface.DeviceWidth() + 81], 0x800080u);
    // The byte grid's left line, client column 35, covers the device
    // columns floor(1.5 * 35) = 52 and 53, up to floor(1.5 * 36) = 54, where
    // the inside of the cell of byte 40 starts, white.
    for (const auto& [x, colour] : {std::pair{51, 0xF0F0F0u}, {52, 0u}, {53, 0u}, {54, 0xFFFFFFu}})
        EXPECT_EQ(surface.Bits()[225 * surface.DeviceWidth() + x] & 0xFFFFFFu, colour) << x;
    // A point on the screen is read as the client pixel under it.
    POINT origin{0, 0};
    ::ClientToScreen(Window, &origin);
    EXPECT_EQ(Form->ScreenToClient({origin.x + 81, origin.y + 225}), (TPoint{54, 150}));
    // Client pixel 0 covers device pixel 0 alone, 1 the next two.
    EXPECT_EQ(Form->ScreenToClient({origin.x + 53, origin.y + 1}), (TPoint{35, 1}));
    EXPECT_EQ(Form->ScreenToClient({origin.x + 54, origin.y + 0}), (TPoint{36, 0}));

    changeDpi(96);
    EXPECT_EQ(clientSize(), standard);
    EXPECT_EQ(barBounds(), standardBar);
    EXPECT_EQ(fontHeight(), -11);
    EXPECT_EQ(Pixel(54, 150), clPurple);
}

} // namespace
