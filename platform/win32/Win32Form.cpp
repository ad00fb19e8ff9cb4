// Forms on Win32 windows: the client area shows a DIB section, the surface
// the canvas draws on, copied to the screen on WM_PAINT; the window reports
// the pointer, double clicks, drops, moves and closing to the form.

#include <algorithm>
#include <cmath>

#include "platform/win32/Win32Peers.h"
#include "sys/win32/WideText.h"

// After windows.h, which they build on.
#include <shellapi.h>
#include <windowsx.h>

#undef MessageBox
#undef TextOut

const wchar_t FormWindowClass[] = L"TolvaneForm";

// ---- The surface -------------------------------------------------------

void TWindowSurface::Changed()
{
    // Drawing outside a paint shows at once: the window is asked to copy the
    // surface again; one request until it has.
    if (Window && !UpdatePending) {
        // Stays set until WM_PAINT clears it, so ten drawing calls in a row cost one
        // InvalidateRect. The rectangle is the whole client area, so it covers whatever the later
        // calls draw.
        UpdatePending = true;
        ::InvalidateRect(Window, nullptr, FALSE);
    }
}

// ---- Scale ---------------------------------------------------------------

namespace {

// Calls of Windows 10 (1607 on); older systems give one DPI to every window.
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <class TCall> TCall User32Call(const char* name)
{
    return reinterpret_cast<TCall>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

UINT SystemDpi()
{
    static const UINT dpi = [] {
        HDC screen = ::GetDC(nullptr);
        const int value = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
        if (screen)
            ::ReleaseDC(nullptr, screen);
        return value > 0 ? static_cast<UINT>(value) : 96u;
    }();
    return dpi;
}

UINT WindowDpi(HWND window)
{
    static const auto forWindow = User32Call<TGetDpiForWindow>("GetDpiForWindow");
    const UINT dpi = forWindow && window ? forWindow(window) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

// Client pixels, on the screen at a scale: round(v / scale) back.
int ToClient(double scale, int device)
{
    return static_cast<int>(std::lround(device / scale));
}

} // namespace

double WindowScale(HWND window)
{
    return WindowDpi(window) / 96.0;
}

// ---- The window --------------------------------------------------------

namespace {

// The accelerator that runs command id on the shortcut key.
ACCEL AcceleratorOf(TShortCut key, UINT id)
{
    BYTE flags = FVIRTKEY;
    if (key & scCtrl)
        flags |= FCONTROL;
    if (key & scShift)
        flags |= FSHIFT;
    if (key & scAlt)
        flags |= FALT;
    return ACCEL{flags, static_cast<WORD>(key & 0xFFu), static_cast<WORD>(id)};
}

// The key flags of a mouse message have no bit for Alt, so its state is read from the keyboard; a
// negative GetKeyState means the key is down.
TShiftState ShiftOf(WPARAM keys)
{
    TShiftState shift = 0;
    if (keys & MK_SHIFT)
        shift |= ssShift;
    if (keys & MK_CONTROL)
        shift |= ssCtrl;
    if (::GetKeyState(VK_MENU) < 0)
        shift |= ssAlt;
    if (keys & MK_LBUTTON)
        shift |= ssLeft;
    if (keys & MK_RBUTTON)
        shift |= ssRight;
    if (keys & MK_MBUTTON)
        shift |= ssMiddle;
    return shift;
}

// The names of a drop, each asked for its length first and then read whole
// in UTF-16, as UTF-8.
std::vector<std::string> DroppedNames(HDROP drop)
{
    std::vector<std::string> names;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        const UINT copied = ::DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(std::min(copied, length));
        if (!name.empty())
            names.push_back(Utf8FromWide(name));
    }
    return names;
}

} // namespace

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* peer = reinterpret_cast<TWin32FormPeer*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        peer = static_cast<TWin32FormPeer*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer));
        peer->Window = window;
    }
    if (!peer)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return peer->Handle(message, wParam, lParam);
}

TWin32FormPeer::TWin32FormPeer(TForm& form) : Form(form)
{
    // A window of UTF-16 texts, as every text of the system's is.
    ::CreateWindowExW(ExtendedStyle(), FormWindowClass, L"", Style(), CW_USEDEFAULT, CW_USEDEFAULT,
                      100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!Window)
        throw Exception("Cannot create a window");
    Device.Window = Window;
    Accessible = std::make_unique<TWin32AccessibleTables>(Window);
    Device.Gdi.SetScale(WindowScale(Window), ResolveColor(Form.Color));
}

TWin32FormPeer::~TWin32FormPeer()
{
    for (TWin32ControlPeer* control : Controls)
        control->OwnerForm = nullptr;
    for (HWND other : Disabled_)
        ::EnableWindow(other, TRUE);
    if (Window) {
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        ::DestroyWindow(Window);
    }
    if (MenuBar)
        ::DestroyMenu(MenuBar);
    for (HBITMAP picture : MenuPictures)
        ::DeleteObject(picture);
    if (Accelerators)
        ::DestroyAcceleratorTable(Accelerators);
    if (Icon)
        ::DestroyIcon(Icon);
}

// WS_CLIPCHILDREN keeps the copy of the surface in WM_PAINT from painting over the controls.
// SetBounds computes the outer size from the same style, so the two have to agree.
DWORD TWin32FormPeer::Style() const
{
    // A fixed single frame: a caption and a border, no sizing frame.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Dialog)
        style |= WS_MINIMIZEBOX;
    return style;
}

DWORD TWin32FormPeer::ExtendedStyle() const
{
    return Dialog ? WS_EX_DLGMODALFRAME : 0;
}

// Goes straight to the bitmap without asking for a repaint: the new colour shows with the next
// WM_PAINT, for instance through ShowSurface.
void TWin32FormPeer::ClearSurface(TColor color)
{
    Device.Gdi.Clear(color);
}

// UpdateWindow sends WM_PAINT at once instead of leaving it to the queue, so a visible window
// shows the surface before this returns.
void TWin32FormPeer::ShowSurface()
{
    ::InvalidateRect(Window, nullptr, FALSE);
    ::UpdateWindow(Window);
}

// The message waits in the queue, so Form.HandlePostedPaint runs from a later turn of the message
// loop and not inside the caller.
void TWin32FormPeer::PostPaint()
{
    ::PostMessageA(Window, WM_POSTEDPAINT, 0, 0);
}

void TWin32FormPeer::SetCaption(const std::string& caption)
{
    ::SetWindowTextW(Window, WideFromUtf8(caption).c_str());
}

// The picture is decoded before anything changes, so an unreadable one throws and leaves the
// present icon in place.
void TWin32FormPeer::SetIcon(const TBytes& picture)
{
    HICON icon = IconFromPng(picture);
    if (!icon)
        throw Exception("The icon is no picture that can be read.");
    ::SendMessageA(Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageA(Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // The window does not own an icon set by WM_SETICON. The old one goes only now that the window
    // uses the new one.
    if (Icon)
        ::DestroyIcon(Icon);
    Icon = icon;
}

void TWin32FormPeer::SetDialogBorder(bool dialog)
{
    // Has to be set before the calls below, because Style and ExtendedStyle read it.
    // SWP_FRAMECHANGED then makes the system work out the frame anew.
    Dialog = dialog;
    ::SetWindowLongPtrA(Window, GWL_STYLE, static_cast<LONG_PTR>(Style()));
    ::SetWindowLongPtrA(Window, GWL_EXSTYLE, static_cast<LONG_PTR>(ExtendedStyle()));
    ::SetWindowPos(Window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool TWin32FormPeer::SetBounds(int left, int top, int width, int height, TColor color)
{
    const bool resized = width != SurfaceWidth || height != SurfaceHeight;
    if (resized) {
        SurfaceWidth = width;
        SurfaceHeight = height;
        Device.Gdi.Resize(width, height, color);
    }
    BoundsLeft = left;
    BoundsTop = top;
    // The client area is the surface's device pixels; the place on the
    // screen is scaled as they are. The outer size is what the system's
    // frame, caption and menu bar need around it at the window's DPI; a
    // menu bar that wraps takes more, which the second pass adds.
    const double scale = Scale();
    const int deviceWidth = Device.Gdi.DeviceWidth(), deviceHeight = Device.Gdi.DeviceHeight();
    RECT outer{0, 0, deviceWidth, deviceHeight};
    static const auto adjustForDpi =
        User32Call<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
    if (!adjustForDpi || !adjustForDpi(&outer, Style(), MenuBar != nullptr, ExtendedStyle(),
                                       static_cast<UINT>(std::lround(96 * scale))))
        ::AdjustWindowRectEx(&outer, Style(), MenuBar != nullptr, ExtendedStyle());
    int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
    ::SetWindowPos(Window, nullptr, DevicePixel(scale, left), DevicePixel(scale, top), outerWidth,
                   outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    ::GetClientRect(Window, &client);
    if (client.bottom != deviceHeight || client.right != deviceWidth) {
        outerWidth += deviceWidth - client.right;
        outerHeight += deviceHeight - client.bottom;
        ::SetWindowPos(Window, nullptr, 0, 0, outerWidth, outerHeight,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return resized;
}

// Notes only the windows it disables itself. With one modal form over another, a window the first
// has already disabled is passed over, so closing the second does not wake it too early. Returning
// TRUE keeps the enumeration going.
BOOL CALLBACK TWin32FormPeer::DisableOther(HWND other, LPARAM self)
{
    auto* peer = reinterpret_cast<TWin32FormPeer*>(self);
    if (other != peer->Window && ::IsWindowVisible(other) && ::IsWindowEnabled(other)) {
        ::EnableWindow(other, FALSE);
        peer->Disabled_.push_back(other);
    }
    return TRUE;
}

void TWin32FormPeer::Show()
{
    if (Modal) {
        // Application-modal: every other window of the program waits.
        Disabled_.clear();
        ::EnumThreadWindows(::GetCurrentThreadId(), DisableOther, reinterpret_cast<LPARAM>(this));
    }
    ::ShowWindow(Window, SW_SHOW);
    ::SetForegroundWindow(Window);
}

void TWin32FormPeer::Hide()
{
    // The others come back before this one goes, so that one of them is
    // activated, not some other program's window.
    for (HWND other : Disabled_)
        ::EnableWindow(other, TRUE);
    // Emptied so that the destructor does not enable these windows again, when another modal form
    // may have disabled them since.
    Disabled_.clear();
    ::ShowWindow(Window, SW_HIDE);
}

bool TWin32FormPeer::Visible() const
{
    return ::IsWindowVisible(Window) != FALSE;
}

bool TWin32FormPeer::OnScreen() const
{
    // Shown and not minimised: the system has put it on the screen.
    return ::IsWindowVisible(Window) && !::IsIconic(Window);
}

// The places and sizes on the screen below are in client pixels at the
// window's scale, as SetBounds takes them.
TPoint TWin32FormPeer::Position() const
{
    RECT outer{};
    ::GetWindowRect(Window, &outer);
    return {ToClient(Scale(), outer.left), ToClient(Scale(), outer.top)};
}

TRect TWin32FormPeer::ScreenArea() const
{
    // The work area of the monitor that holds the window's top-left corner.
    RECT outer{};
    ::GetWindowRect(Window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const HMONITOR screen = ::MonitorFromPoint({outer.left, outer.top}, MONITOR_DEFAULTTONEAREST);
    if (!::GetMonitorInfoA(screen, &monitor))
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    const double scale = Scale();
    return {ToClient(scale, monitor.rcWork.left), ToClient(scale, monitor.rcWork.top),
            ToClient(scale, monitor.rcWork.right), ToClient(scale, monitor.rcWork.bottom)};
}

TSize TWin32FormPeer::OuterSize() const
{
    RECT outer{};
    if (!::GetWindowRect(Window, &outer))
        return {};
    return {ToClient(Scale(), outer.right - outer.left),
            ToClient(Scale(), outer.bottom - outer.top)};
}

// Only notes the wish; Show acts on it, so it has to be set before the form is shown.
void TWin32FormPeer::SetModal(bool modal)
{
    Modal = modal;
}

void TWin32FormPeer::Activate(TControl* focus)
{
    ::SetActiveWindow(Window);
    // A control without a window of its own, such as a tool button, cannot take the focus and
    // leaves it where it is.
    if (focus)
        if (auto* peer = dynamic_cast<TWin32ControlPeer*>(focus->Peer()); peer && peer->Window)
            ::SetFocus(peer->Window);
}

// Screen points are the system's (device pixels), as the cursor's position
// is; client points are client pixels at the window's scale.
TPoint TWin32FormPeer::ScreenToClient(TPoint screen) const
{
    POINT point{screen.X, screen.Y};
    ::ScreenToClient(Window, &point);
    return {ClientPixel(Scale(), point.x), ClientPixel(Scale(), point.y)};
}

TPoint TWin32FormPeer::ClientToScreen(TPoint client) const
{
    POINT point{DevicePixel(Scale(), client.X), DevicePixel(Scale(), client.Y)};
    ::ClientToScreen(Window, &point);
    return {point.x, point.y};
}

void TWin32FormPeer::ApplyScale(double scale)
{
    if (scale == Scale())
        return;
    Device.Gdi.SetScale(scale, ResolveColor(Form.Color));
    for (TWin32ControlPeer* control : Controls)
        control->Rescale();
    SetBounds(BoundsLeft, BoundsTop, SurfaceWidth, SurfaceHeight, ResolveColor(Form.Color));
    Form.Invalidate();
    Form.HandleScaleChanged();
}

void TWin32FormPeer::AcceptDrops(bool accept)
{
    ::DragAcceptFiles(Window, accept ? TRUE : FALSE);
}

void TWin32FormPeer::SetAccessibleTables(TAccessibleTables* tables)
{
    Accessible->SetSource(tables);
}

void TWin32FormPeer::AccessibleTablesChanged()
{
    Accessible->Changed();
}

void TWin32FormPeer::AccessibleFocus(int table, int column, int row)
{
    Accessible->Focus(table, column, row);
}

HWND TWin32FormPeer::CreateChild(const char* windowClass, const std::string& text, DWORD style,
                                 DWORD extendedStyle)
{
    HWND child = ::CreateWindowExW(extendedStyle, WideFromUtf8(windowClass).c_str(),
                                   WideFromUtf8(text).c_str(),
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                                   Window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!child)
        throw Exception(std::string("Cannot create a control of the class ") + windowClass);
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(Scale())), FALSE);
    return child;
}

// ---- Menu bar and keys ---------------------------------------------------

std::string ShortCutText(TShortCut key)
{
    std::string text;
    if (key & scCtrl)
        text += "Ctrl+";
    if (key & scShift)
        text += "Shift+";
    if (key & scAlt)
        text += "Alt+";
    // The low byte is a virtual key code, the modifiers are flags beside it. Codes of digits and
    // letters equal their characters; VK_F5 gives 0x74 - 0x70 + 1, so "F5"; other keys show their
    // number, as "#46" for Delete.
    const unsigned code = key & 0xFFu;
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        text += static_cast<char>(code);
    else if (code >= VK_F1 && code <= VK_F24)
        text.append("F").append(std::to_string(code - VK_F1 + 1));
    else
        text.append("#").append(std::to_string(code));
    return text;
}

void TWin32MenuItemPeer::Update()
{
    std::string caption = Item.EffectiveCaption();
    if (Key != 0)
        caption.append("\t").append(ShortCutText(Key));
    if (SubMenu)
        ::ModifyMenuA(Menu, Id, MF_BYPOSITION | MF_POPUP | MF_STRING,
                      reinterpret_cast<UINT_PTR>(SubMenu), caption.c_str());
    else
        ::ModifyMenuA(Menu, Id, MF_BYCOMMAND | MF_STRING, Id, caption.c_str());
    // The system draws a menu bar again only when asked: without this the
    // bar keeps showing the entry's old caption.
    if (Menu == ::GetMenu(Window))
        ::DrawMenuBar(Window);
}

// Has to run before the first top-level item is made, since CreateMenuItem throws without a bar.
// SetMenu does not destroy the menu it replaces, so the previous one is destroyed here, once the
// window has let go of it.
void TWin32FormPeer::CreateMenuBar()
{
    HMENU previous = MenuBar;
    MenuBar = ::CreateMenu();
    ::SetMenu(Window, MenuBar);
    if (previous)
        ::DestroyMenu(previous);
}

std::unique_ptr<TMenuItemPeer> TWin32FormPeer::CreateMenuItem(TMenuItem& item,
                                                              TMenuItemPeer* parent, TShortCut key,
                                                              const TImageList* images)
{
    HMENU menu = parent ? static_cast<TWin32MenuItemPeer*>(parent)->SubMenu : MenuBar;
    if (!menu)
        throw Exception("A menu item of \"" + item.Name + "\" has no menu to go in.");
    if (item.Caption() == "-") {
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        return std::make_unique<TWin32MenuItemPeer>(item, Window, menu, 0, nullptr, 0);
    }
    std::string caption = item.EffectiveCaption();
    if (!item.Items.empty()) {
        HMENU subMenu = ::CreatePopupMenu();
        const UINT position = static_cast<UINT>(::GetMenuItemCount(menu));
        ::AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(subMenu),
                      caption.c_str());
        if (menu == MenuBar)
            ::DrawMenuBar(Window);
        PopupItems[subMenu] = &item;
        return std::make_unique<TWin32MenuItemPeer>(item, Window, menu, position, subMenu, 0);
    }
    const UINT id = NextCommandId();
    if (key != 0)
        caption.append("\t").append(ShortCutText(key));
    ::AppendMenuA(menu, MF_STRING, id, caption.c_str());
    // The item's picture beside its caption, on the menu's colour, as the
    // tool bar shows it.
    HBITMAP picture = nullptr;
    if (images)
        if (auto image = images->Images.find(item.EffectiveImageIndex());
            image != images->Images.end())
            picture = BitmapFromPng(image->second, ::GetSysColor(COLOR_MENU));
    if (picture) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_BITMAP;
        info.hbmpItem = picture;
        ::SetMenuItemInfoA(menu, id, FALSE, &info);
        MenuPictures.push_back(picture);
    }
    if (menu == MenuBar)
        ::DrawMenuBar(Window);
    MenuCommands[id] = &item;
    if (key != 0) {
        // The key works whether or not the menu is open.
        Keys.push_back(AcceleratorOf(key, id));
        UpdateAccelerators();
    }
    return std::make_unique<TWin32MenuItemPeer>(item, Window, menu, id, nullptr, key);
}

void TWin32FormPeer::AddShortCut(TShortCut key, TAction& action)
{
    const UINT id = NextCommandId();
    Keys.push_back(AcceleratorOf(key, id));
    KeyCommands[id] = &action;
    UpdateAccelerators();
}

// An accelerator table cannot be extended, so each new key builds it again from Keys, which holds
// every key added so far.
void TWin32FormPeer::UpdateAccelerators()
{
    if (Accelerators)
        ::DestroyAcceleratorTable(Accelerators);
    Accelerators = ::CreateAcceleratorTableA(Keys.data(), static_cast<int>(Keys.size()));
}

bool TWin32FormPeer::TranslateKey(MSG& message)
{
    if (Accelerators && ::TranslateAcceleratorW(Window, Accelerators, &message))
        return true;
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        // A push button with the focus takes Enter itself.
        auto focused = Buttons.find(::GetFocus());
        if (focused != Buttons.end()) {
            TButton* button = focused->second;
            RunHandler([&] { button->Click(); });
            return true;
        }
        if (Form.HandleEnter())
            return true;
    }
    // Keys with Alt belong to the menu bar (WM_SYSKEYDOWN); the form hears
    // the others before the focused window, the way a form's key handler
    // hears them first.
    if (message.message == WM_KEYDOWN) {
        TShiftState shift = 0;
        if (::GetKeyState(VK_SHIFT) < 0)
            shift |= ssShift;
        if (::GetKeyState(VK_CONTROL) < 0)
            shift |= ssCtrl;
        return Form.HandleKeyDown(static_cast<std::uint16_t>(message.wParam), shift);
    }
    return false;
}

// An id comes from NextCommandId, whichever map it is put in, and one that is in none of them does
// nothing. The target is copied out of the map first, so the handler does not depend on the
// iterator while it runs.
void TWin32FormPeer::RunCommand(UINT id)
{
    if (auto item = MenuCommands.find(id); item != MenuCommands.end()) {
        TMenuItem* clicked = item->second;
        RunHandler([&] { clicked->Click(); });
    } else if (auto key = KeyCommands.find(id); key != KeyCommands.end()) {
        TAction* action = key->second;
        action->Execute();
    } else if (auto button = ButtonCommands.find(id); button != ButtonCommands.end()) {
        TToolButton* clicked = button->second;
        RunHandler([&] { clicked->Click(); });
    }
}

// ---- Messages ------------------------------------------------------------

LRESULT TWin32FormPeer::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(Window, &paint);
        Device.UpdatePending = false;
        const RECT& area = paint.rcPaint;
        ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 static_cast<HDC>(Device.Gdi.Dc()), area.left, area.top, SRCCOPY);
        ::EndPaint(Window, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The surface covers the whole client area; a flat tool bar asks
        // for the background beneath it with its own device context.
        const HDC dc = reinterpret_cast<HDC>(wParam);
        if (::WindowFromDC(dc) != Window) {
            RECT area{};
            ::GetClipBox(dc, &area);
            HBRUSH brush = ::CreateSolidBrush(ResolveColor(Form.Color));
            ::FillRect(dc, &area, brush);
            ::DeleteObject(brush);
        }
        return 1;
    }
    case WM_POSTEDPAINT:
        Form.HandlePostedPaint();
        return 0;
    case WM_SHOWWINDOW:
        // Shown by the program (lParam 0), not uncovered or restored.
        if (wParam && lParam == 0)
            ::PostMessageA(Window, WM_APP + 2, 0, 0);
        break;
    case WM_APP + 2:
        if (::IsWindowVisible(Window))
            Form.HandleShown();
        return 0;
    case WM_MOUSEMOVE:
        // Device pixels of the client area, told as the client pixels drawn there.
        Form.HandlePointerMove(ShiftOf(wParam), ClientPixel(Scale(), GET_X_LPARAM(lParam)),
                               ClientPixel(Scale(), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_DPICHANGED:
        // Moved to a screen of another DPI, or the DPI changed: the window
        // takes the new scale at the place the system suggests.
        if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
            const double scale = HIWORD(wParam) / 96.0;
            BoundsLeft = ToClient(scale, suggested->left);
            BoundsTop = ToClient(scale, suggested->top);
            ApplyScale(scale);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        Form.HandleDoubleClick();
        return 0;
    case WM_SETCURSOR:
        if (BusyCount > 0) {
            ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
            return TRUE;
        }
        break;
    case WM_DROPFILES: {
        const HDROP drop = reinterpret_cast<HDROP>(wParam);
        const std::vector<std::string> names = DroppedNames(drop);
        ::DragFinish(drop);
        if (!names.empty())
            Form.HandleDrop(names);
        return 0;
    }
    case WM_CLOSE:
        Form.HandleCloseRequest();
        return 0;
    case WM_COMMAND:
        if (lParam == 0) {
            RunCommand(LOWORD(wParam)); // a menu item or a key
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED) {
            if (auto button = Buttons.find(reinterpret_cast<HWND>(lParam));
                button != Buttons.end()) {
                TButton* clicked = button->second;
                RunHandler([&] { clicked->Click(); });
                return 0;
            }
            RunCommand(LOWORD(wParam)); // a tool button
            return 0;
        }
        break;
    case WM_MENUSELECT: {
        // The hovered item offers its hint; closing the menu takes it back.
        const UINT flags = HIWORD(wParam);
        if (flags == 0xFFFF && lParam == 0) {
            Form.ShowHint("");
            return 0;
        }
        if (flags & MF_POPUP) {
            // A sub-menu is told by its place in the menu it opens from.
            HMENU subMenu = ::GetSubMenu(reinterpret_cast<HMENU>(lParam), LOWORD(wParam));
            if (auto item = PopupItems.find(subMenu); item != PopupItems.end())
                Form.ShowHint(item->second->EffectiveHint());
        } else if (!(flags & MF_SEPARATOR)) {
            if (auto item = MenuCommands.find(LOWORD(wParam)); item != MenuCommands.end())
                Form.ShowHint(item->second->EffectiveHint());
        }
        return 0;
    }
    case WM_UNINITMENUPOPUP: {
        // A menu that closes takes its items' hints back. Its own item in
        // the bar stays highlighted while the bar is active (Esc in a menu
        // opened from the bar) and offers its hint again, as when the bar
        // first highlighted it; leaving the bar takes that back below.
        const HMENU closed = reinterpret_cast<HMENU>(wParam);
        bool fromBar = false;
        for (int i = 0; MenuBar && i < ::GetMenuItemCount(MenuBar); ++i)
            fromBar = fromBar || ::GetSubMenu(MenuBar, i) == closed;
        const auto item = PopupItems.find(closed);
        Form.ShowHint(fromBar && item != PopupItems.end() ? item->second->EffectiveHint() : "");
        return 0;
    }
    case WM_EXITMENULOOP:
        // The menu bar is left; a command chosen from it sets its own texts.
        Form.ShowHint("");
        return 0;
    case WM_CTLCOLORSTATIC: {
        // Labels, pictures and panels on the form's own colour.
        static std::map<TColor, HBRUSH> brushes;
        const TColor color = ResolveColor(Form.Color);
        HBRUSH& brush = brushes[color];
        if (!brush)
            brush = ::CreateSolidBrush(color);
        ::SetBkColor(reinterpret_cast<HDC>(wParam), color);
        ::SetTextColor(reinterpret_cast<HDC>(wParam), 0);
        return reinterpret_cast<LRESULT>(brush);
    }
    case WM_NOTIFY:
        return HandleNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_GETOBJECT: {
        LRESULT answer = 0;
        if (Accessible && Accessible->Answer(wParam, lParam, answer))
            return answer;
        break;
    }
    default:
        break;
    }
    return ::DefWindowProcW(Window, message, wParam, lParam);
}
