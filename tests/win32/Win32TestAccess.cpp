/*
 * Plays the user and the rest of the system for the Windows tests: it prepares files and reads
 * back state through direct system calls, and drives a form's window with messages and input.
 * Input aimed at a form takes window handles, menu ids and tool-bar commands from the backend's
 * peers, so those have to exist by then. Most such actions run the program's loop first, so that
 * earlier input is finished, then post their message and run the loop again, which lets a test
 * check the outcome at once. Delayed tasks wait in a map shared by the scheduler and a hidden
 * window, whose messages bring back the task's id.
 */
#include "tests/win32/Win32TestAccess.h"

#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32Peers.h"
#include "sys/win32/WideText.h"

// After windows.h, which they build on.
#include <commctrl.h>
#include <cstring>
#include <map>
#include <shellapi.h>
#include <shlobj.h>
#include <utility>
#include <winioctl.h>

#undef MessageBox
#undef TextOut

namespace Win32Access {

// The process id and the name keep parallel runs apart. A folder left under the same name makes
// CreateDirectoryW fail, so the caller gets an empty string and not a folder with old files in it.
std::string NewTemporaryFolder(const std::string& name)
{
    wchar_t folder[MAX_PATH + 1];
    // On success the length leaves out the final zero and the text ends in a backslash, so the
    // folder's name can follow directly. A result above MAX_PATH would be the size needed, with
    // nothing usable in the buffer.
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return {};
    const std::string path = Utf8FromWide(std::wstring_view(folder, length)) + "tolvane-files-" +
                             std::to_string(::GetCurrentProcessId()) + "-" + name;
    return ::CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr) ? path : std::string();
}

namespace {

// An existing file is emptied, and the share mode of 0 keeps others out until the handle is
// closed. The caller owns the handle and gets INVALID_HANDLE_VALUE on failure.
HANDLE CreateAnew(const std::string& path)
{
    return ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writes at the handle's current position, which is how WriteSparseFile places its bytes far into
// the file. An empty vector succeeds without a system call, and a short write counts as failure.
bool WriteAll(HANDLE file, const std::vector<unsigned char>& bytes)
{
    DWORD wrote = 0;
    return bytes.empty() ||
           (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
            wrote == bytes.size());
}

} // namespace

bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const HANDLE file = CreateAnew(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = WriteAll(file, bytes);
    ::CloseHandle(file);
    return written;
}

// Moving past the end and writing there makes the file that long, and the gap reads as zeros. With
// offset 4294967301 (4 GiB + 5) and three bytes, the size becomes 4294967304.
bool WriteSparseFile(const std::string& path, std::int64_t offset,
                     const std::vector<unsigned char>& bytes)
{
    const HANDLE file = CreateAnew(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The result is not needed: on a volume without sparse files the contents come out the same,
    // and the gap merely takes up disk space.
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = offset;
    const bool written = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteAll(file, bytes);
    ::CloseHandle(file);
    return written;
}

// Sharing is offered for reading and writing here, so a violation comes from what the existing
// handle refuses to share, not from this request being too strict.
TOtherOpen OpenAsAnotherProgram(const std::string& path, bool forWriting)
{
    const HANDLE other = ::CreateFileW(
        WideFromUtf8(path).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other != INVALID_HANDLE_VALUE) {
        ::CloseHandle(other);
        return TOtherOpen::Opened;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? TOtherOpen::SharingViolation
                                                       : TOtherOpen::OtherError;
}

std::string ClipboardText()
{
    if (!::OpenClipboard(nullptr))
        return {};
    std::string text;
    // The handle stays the clipboard's property, so it is unlocked but not freed, and the text is
    // copied before the clipboard closes. With no text on it the result is empty, as when it
    // cannot be opened.
    if (HANDLE data = ::GetClipboardData(CF_TEXT))
        if (const auto* bytes = static_cast<const char*>(::GlobalLock(data))) {
            text = bytes;
            ::GlobalUnlock(data);
        }
    ::CloseClipboard();
    return text;
}

// Finds out by trying: if the handle does allow writing, one byte at its current position is
// overwritten.
bool CanWriteThrough(THandle handle)
{
    DWORD wrote = 0;
    const unsigned char byte = 9;
    return ::WriteFile(Win32FileHandle(handle), &byte, 1, &wrote, nullptr) != FALSE;
}

unsigned AnsiCodePage()
{
    return ::GetACP();
}

} // namespace Win32Access

// ---- The user of a form's window -----------------------------------------

namespace Win32Access {

namespace {

HWND WindowOf(const TForm& form)
{
    return Win32PeerOf(form).Window;
}

// Lets the program's loop handle what was sent or posted.
void Turn()
{
    // Handling one message may post another, so several passes give such follow-ups a chance to be
    // handled before the caller looks at the result.
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

// The window under a client point of the form, as the system finds it for
// the pointer, and the point in that window's client pixels.
HWND WindowUnder(const TForm& form, int x, int y, POINT& local)
{
    POINT screen{x, y};
    ::ClientToScreen(WindowOf(form), &screen);
    // This may be a child control or another program's window lying on top, so the form should be
    // in front. When the system finds no window, the form's own one stands in.
    HWND target = ::WindowFromPoint(screen);
    if (!target)
        target = WindowOf(form);
    local = screen;
    ::ScreenToClient(target, &local);
    return target;
}

// x goes into the low 16 bits and y into the high ones, as mouse messages carry them: (10, 20)
// becomes 0x0014000A.
LPARAM PointParam(POINT point)
{
    return MAKELPARAM(point.x, point.y);
}

const TWin32MenuItemPeer& MenuPeerOf(const TMenuItem& item)
{
    return *static_cast<const TWin32MenuItemPeer*>(item.Peer());
}

// The position of an entry in its menu: its place among its parent's items.
int MenuPosition(const TMenuItem& item)
{
    // The parent is found by searching the menu items of the same owner for one that lists this
    // entry. The third entry gives 2, and an entry no such item lists gives -1.
    if (const TComponent* owner = item.Owner())
        for (const TComponent* component : owner->Components())
            if (const auto* parent = dynamic_cast<const TMenuItem*>(component))
                for (std::size_t i = 0; i < parent->Items.size(); ++i)
                    if (parent->Items[i] == &item)
                        return static_cast<int>(i);
    return -1;
}

// The component must be owned directly by a form, since the cast's result is used without a test.
TWin32FormPeer& FormPeerOf(const TComponent& component)
{
    return Win32PeerOf(*dynamic_cast<const TForm*>(component.Owner()));
}

// A tool button's command id and the tool bar it is on.
std::pair<UINT, HWND> ToolButtonOf(const TToolButton& button)
{
    const TWin32FormPeer& form = FormPeerOf(button);
    // The form maps commands to buttons, so the id is found by searching the values. It stays 0
    // for a button that is not in the map.
    UINT id = 0;
    for (const auto& [command, candidate] : form.ButtonCommands)
        if (candidate == &button)
            id = command;
    const auto* peer = static_cast<const TWin32ControlPeer*>(button.Peer());
    return {id, peer->ParentPeer ? peer->ParentPeer->Window : nullptr};
}

// Tasks of RunLater, run by a message-only window of their own: a posted
// message for the next turn, a timer for a later one.
constexpr UINT WM_RUNLATER = WM_APP + 40;

std::map<UINT_PTR, std::function<void()>>& LaterTasks()
{
    static std::map<UINT_PTR, std::function<void()>> tasks;
    return tasks;
}

// A timer repeats until it is killed, so that comes first. For a task that was posted there is no
// timer of this id, and the call has no effect.
void RunLaterTask(HWND window, UINT_PTR id)
{
    ::KillTimer(window, id);
    const auto found = LaterTasks().find(id);
    if (found == LaterTasks().end())
        return;
    // The task leaves the map before it runs. It may call RunLater or run the loop itself, and
    // must then neither be found a second time nor depend on an iterator into a changed map.
    const std::function<void()> task = std::move(found->second);
    LaterTasks().erase(found);
    task();
}

LRESULT CALLBACK LaterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RUNLATER || message == WM_TIMER) {
        // Both messages carry the task's id in wParam: RunLater puts it there when posting, and
        // the system puts the timer's id there.
        RunLaterTask(window, wParam);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

HWND LaterWindow()
{
    // Class and window are made once, on first use. Messages and timers go to the thread that made
    // the window, so that thread's loop is the one that runs the tasks.
    static const HWND window = [] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = LaterWindowProc;
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "TolvaneTestLater";
        ::RegisterClassExA(&windowClass);
        return ::CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, windowClass.hInstance, nullptr);
    }();
    return window;
}

INPUT KeyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    // The virtual key decides which key is meant; the scan code is added so that the resulting key
    // message carries one, as from a keyboard.
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

} // namespace

bool BringToFront(const TForm& form)
{
    const HWND window = WindowOf(form);
    ::SetForegroundWindow(window);
    ::SetActiveWindow(window);
    Turn();
    // The system may refuse a change of foreground window, so the answer is read back after the
    // loop has run. Keys from PressKeys reach the form only when this holds.
    return ::GetForegroundWindow() == window;
}

void MovePointer(TForm& form, int x, int y)
{
    POINT screen{x, y};
    ::ClientToScreen(WindowOf(form), &screen);
    ::SetCursorPos(screen.x, screen.y);
    Turn();
}

// The point is in the form's client pixels, but the messages go to whichever window lies there,
// with the point converted to that window's own pixels.
void DoubleClick(TForm& form, int x, int y)
{
    Turn(); // what the user did before goes first
    POINT local;
    const HWND target = WindowUnder(form, x, y, local);
    POINT screen = local;
    ::ClientToScreen(target, &screen);
    ::SetCursorPos(screen.x, screen.y);
    // The system sends WM_LBUTTONDBLCLK only to windows whose class asks for it; others see a
    // second plain press. Posted messages are not combined into double clicks, so the choice is
    // made here.
    const bool wantsDoubleClicks = (::GetClassLongA(target, GCL_STYLE) & CS_DBLCLKS) != 0;
    const LPARAM at = PointParam(local);
    ::PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(target, WM_LBUTTONUP, 0, at);
    ::PostMessageA(target, wantsDoubleClicks ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(target, WM_LBUTTONUP, 0, at);
    Turn();
}

void DropFiles(TForm& form, const std::vector<std::string>& names)
{
    Turn(); // what the user did before goes first
    const HWND window = WindowOf(form);
    if (!(::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        return; // the shell drops nothing here
    // As the shell drops them: DROPFILES, then the names in UTF-16, each
    // ended by a zero, and one more zero.
    std::wstring list;
    // The zero is appended as a character of its own, because the names are told apart by it. For
    // "a" and "bc" the list is a, 0, b, c, 0 and the last 0: 6 units, or 12 bytes.
    for (const std::string& name : names)
        list += WideFromUtf8(name) + L'\0';
    list += L'\0';
    const std::size_t bytes = list.size() * sizeof(wchar_t);
    // Once posted, the block belongs to the window that handles the drop, so it is not freed here.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    // The list's distance in bytes from the start of the structure, where the receiver looks for
    // the names.
    drop->pFiles = sizeof(DROPFILES);
    // The zeroed memory leaves fNC false, so this point counts as client pixels.
    drop->pt = {50, 100};
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), bytes);
    ::GlobalUnlock(memory);
    ::PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    Turn();
}

// The input goes to whatever window has the keyboard, not to a given form, and the loop is not run
// here: the keys are handled when it next runs. Ctrl+Shift+S gives six inputs: Ctrl, Shift and S
// down, then S, Shift and Ctrl up.
void PressKeys(TShortCut key)
{
    std::vector<WORD> modifiers;
    if (key & scCtrl)
        modifiers.push_back(VK_CONTROL);
    if (key & scShift)
        modifiers.push_back(VK_SHIFT);
    if (key & scAlt)
        modifiers.push_back(VK_MENU);
    // The low byte of a shortcut is the virtual key; the modifier flags lie above it.
    const WORD code = static_cast<WORD>(key & 0xFFu);
    std::vector<INPUT> inputs;
    for (const WORD modifier : modifiers)
        inputs.push_back(KeyInput(modifier, false));
    inputs.push_back(KeyInput(code, false));
    inputs.push_back(KeyInput(code, true));
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        inputs.push_back(KeyInput(*modifier, true));
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// SC_CLOSE is what the title bar's button sends, so the form goes through its usual closing. The
// form is not touched after the loop has run, as closing may have changed it.
void PressCloseButton(TForm& form)
{
    Turn(); // what the user did before goes first
    ::PostMessageA(WindowOf(form), WM_SYSCOMMAND, SC_CLOSE, 0);
    Turn();
}

void QueueCloseButton(TForm& form)
{
    ::PostMessageA(WindowOf(form), WM_SYSCOMMAND, SC_CLOSE, 0);
}

std::string MenuText(const TMenuItem& item)
{
    const TWin32MenuItemPeer& peer = MenuPeerOf(item);
    UINT at = peer.Id, by = MF_BYCOMMAND;
    // A separator's peer has the id 0, which names no command, so its place is worked out. For a
    // sub-menu the peer's Id already is the place.
    if (peer.SubMenu || peer.Id == 0) {
        // Sub-menus and separators are found by their place.
        at = peer.SubMenu ? peer.Id : static_cast<UINT>(MenuPosition(item));
        by = MF_BYPOSITION;
    }
    if (::GetMenuState(peer.Menu, at, by) & MF_SEPARATOR)
        return "-";
    char text[256] = {};
    ::GetMenuStringA(peer.Menu, at, text, sizeof text, by);
    const std::string shown = text;
    // The shortcut follows the caption after a tab, so "Open\tCtrl+O" gives "Open". Without a tab,
    // find returns npos and the whole text stays.
    return shown.substr(0, shown.find('\t'));
}

TShortCut MenuShortCut(const TMenuItem& item)
{
    const TWin32MenuItemPeer& peer = MenuPeerOf(item);
    const HACCEL table = FormPeerOf(item).Accelerators;
    if (!table || peer.Id == 0 || peer.SubMenu)
        return 0;
    // Called without a buffer, the function returns the number of entries, which sizes the vector
    // for the second call.
    std::vector<ACCEL> keys(static_cast<std::size_t>(::CopyAcceleratorTableA(table, nullptr, 0)));
    ::CopyAcceleratorTableA(table, keys.data(), static_cast<int>(keys.size()));
    for (const ACCEL& key : keys)
        if (key.cmd == peer.Id) {
            // Rebuilds the form PressKeys takes apart: key 0x53 with FCONTROL becomes scCtrl |
            // 0x53. The first entry with the item's command wins.
            TShortCut shortCut = key.key;
            if (key.fVirt & FCONTROL)
                shortCut |= scCtrl;
            if (key.fVirt & FSHIFT)
                shortCut |= scShift;
            if (key.fVirt & FALT)
                shortCut |= scAlt;
            return shortCut;
        }
    return 0;
}

void HoverMenuItem(TForm& form, const TMenuItem& item)
{
    Turn(); // what the user did before goes first
    const TWin32MenuItemPeer& peer = MenuPeerOf(item);
    // With MF_POPUP the low word of wParam is read as a place in the menu, otherwise as a command
    // id; the peer's Id fits both cases. No menu is opened, only the message about the highlight
    // is sent.
    const UINT flags = MF_HILITE | (peer.SubMenu ? MF_POPUP : 0);
    ::SendMessageA(WindowOf(form), WM_MENUSELECT, MAKEWPARAM(peer.Id, flags),
                   reinterpret_cast<LPARAM>(peer.Menu));
    Turn();
}

// A high word of 0 and no control handle mark the command as coming from a menu. The entry must
// have a command id of its own, which a sub-menu lacks.
void ChooseMenuItem(TForm& form, const TMenuItem& item)
{
    Turn(); // what the user did before goes first
    ::PostMessageA(WindowOf(form), WM_COMMAND, MAKEWPARAM(MenuPeerOf(item).Id, 0), 0);
    Turn();
}

std::string ToolTipText(const TToolButton& button)
{
    const auto [id, bar] = ToolButtonOf(button);
    const HWND tips = reinterpret_cast<HWND>(::SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
    if (!tips)
        return {};
    char text[256] = {};
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    // The tip control knows a tool by window and id together; for a tool bar's button these are
    // the bar and the button's command.
    tool.hwnd = bar;
    tool.uId = id;
    tool.lpszText = text;
    ::SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// The bar reports the button in its own client pixels; the two corners are then mapped to those of
// the bar's parent window.
TRect ToolButtonRect(const TToolButton& button)
{
    const auto [id, bar] = ToolButtonOf(button);
    RECT area{};
    ::SendMessageA(bar, TB_GETRECT, id, reinterpret_cast<LPARAM>(&area));
    ::MapWindowPoints(bar, ::GetParent(bar), reinterpret_cast<POINT*>(&area), 2);
    return {area.left, area.top, area.right, area.bottom};
}

std::vector<TColor> MenuItemPicture(const TMenuItem& item, TSize* size)
{
    const TWin32MenuItemPeer& peer = MenuPeerOf(item);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    // A sub-menu is left out because its Id is a place, not a command to look up. An entry without
    // a picture gives an empty result, and size stays untouched on every such early return.
    if (peer.SubMenu || !::GetMenuItemInfoA(peer.Menu, peer.Id, FALSE, &info) || !info.hbmpItem)
        return {};
    BITMAP bitmap{};
    if (!::GetObjectA(info.hbmpItem, sizeof bitmap, &bitmap))
        return {};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    // Rows of 32-bit pixels need no padding, so 16 by 16 takes exactly 256 values.
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    HDC dc = ::GetDC(nullptr);
    const int rows = ::GetDIBits(dc, info.hbmpItem, 0, static_cast<UINT>(bitmap.bmHeight),
                                 bits.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, dc);
    if (rows != bitmap.bmHeight)
        return {};
    if (size)
        *size = {bitmap.bmWidth, bitmap.bmHeight};
    std::vector<TColor> colours;
    // Red and blue change places, as TColor holds red in the low byte: 0x00112233 becomes
    // 0x00332211.
    for (const std::uint32_t bgr : bits) // 0x00RRGGBB in memory order B, G, R
        colours.push_back(((bgr >> 16) & 0xFF) | (bgr & 0xFF00) | ((bgr & 0xFF) << 16));
    return colours;
}

void Click(TControl& control)
{
    Turn(); // what the user did before goes first
    // A tool button is drawn by its bar and has no window to click, so the bar gets the mouse
    // messages at the button's middle. An area from (23, 0) to (46, 22) gives (34, 11).
    if (const auto* button = dynamic_cast<const TToolButton*>(&control)) {
        // Pressed and released over the button, as the bar sees the pointer.
        const auto [id, bar] = ToolButtonOf(*button);
        RECT area{};
        ::SendMessageA(bar, TB_GETRECT, id, reinterpret_cast<LPARAM>(&area));
        const LPARAM at = MAKELPARAM((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        ::PostMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::PostMessageA(bar, WM_LBUTTONUP, 0, at);
    } else if (const auto* peer = dynamic_cast<const TWin32ControlPeer*>(control.Peer());
               peer && peer->Window) {
        ::PostMessageA(peer->Window, BM_CLICK, 0, 0);
    }
    Turn();
}

std::string StatusBarText(const TStatusBar& bar)
{
    const HWND control = static_cast<const TWin32ControlPeer*>(bar.Peer())->Window;
    char text[256] = {};
    // In simple mode the one text is part 0 to the control.
    ::SendMessageA(control, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    return text;
}

// The task is stored before its message or timer exists, so the window finds it under its id. It
// runs on a later turn of the loop, never inside this call, even with 0 milliseconds.
void RunLater(int milliseconds, std::function<void()> task)
{
    // Starting at 1 keeps the timer ids nonzero, and counting up keeps a late message for a
    // finished task from finding a newer one.
    static UINT_PTR next = 1;
    const UINT_PTR id = next++;
    LaterTasks()[id] = std::move(task);
    if (milliseconds <= 0)
        ::PostMessageA(LaterWindow(), WM_RUNLATER, id, 0);
    else
        ::SetTimer(LaterWindow(), id, static_cast<UINT>(milliseconds), nullptr);
}

} // namespace Win32Access
