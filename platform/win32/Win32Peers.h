#pragma once
// Inside the Win32 backend: the peers behind the platform objects and the
// windows they drive. Nothing outside platform/win32 includes this.
//
// The platform's headers come first: windows.h defines macros (WM_DROPFILES,
// TextOut, MessageBox) that would otherwise rewrite the platform's own
// declarations; the ones that clash with the platform's names are taken back
// after it.
#include <map>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/DevicePixels.h"
#include "platform/Forms.h"
#include "platform/Peers.h"
#include "platform/ShownSurface.h"
#include "platform/win32/GdiDevice.h"
#include "platform/win32/Win32Accessible.h"

#include <windows.h>

#undef MessageBox
#undef TextOut

// Window messages of our own.
constexpr UINT WM_POSTEDPAINT = WM_APP + 1;

// Texts are UTF-8 throughout, as the program keeps them, and UTF-16 at the
// system's calls (sys/win32/WideText.h).
// The scale of a window's pixels: its DPI over 96 (the system's, where the
// system gives no window a DPI of its own). Forms, their surfaces and their
// controls take their client pixels at this scale.
double WindowScale(HWND window);
// The controls' font: "MS Sans Serif" at 11 pixels, as the program was laid
// out, at the scale of the window (the system's size for its DPI).
HFONT ControlFont(double scale = 1.0);
// The first command id of a form's menu items, tool buttons and keys.
constexpr UINT FirstCommandId = 100;

// PNG data as a bitmap composed onto a background colour, for image lists,
// pictures and icons; nullptr when the data is no picture GDI+ reads.
HBITMAP BitmapFromPng(const TBytes& bytes, TColor background, SIZE* size = nullptr);
HICON IconFromPng(const TBytes& bytes);

class TWin32FormPeer;

// A control's window. The window goes with the peer. Controls lie directly in
// the form's window, at their parent's origin plus their own bounds, so that
// every notification reaches the form's window procedure.
class TWin32ControlPeer : public TControlPeer {
public:
    TWin32ControlPeer(HWND window, TWin32ControlPeer* parent);
    ~TWin32ControlPeer() override;
    void SetBounds(int left, int top, int width, int height) override;
    void Update() override {}
    // The origin of the control in the form's client pixels.
    POINT Origin() const { return {Left, Top}; }
    // Places the control again at the scale of the form's window now.
    virtual void Rescale();
    // The scale of the form's pixels.
    double Scale() const;

    HWND Window;
    TWin32ControlPeer* ParentPeer;
    // The form that places it again when its scale changes.
    TWin32FormPeer* OwnerForm = nullptr;
    int Left = 0, Top = 0; // client pixels of the form
    // The bounds it was given, in client pixels of its parent.
    int GivenLeft = 0, GivenTop = 0, GivenWidth = 0, GivenHeight = 0;
    bool Placed = false;
};

class TWin32MenuItemPeer : public TMenuItemPeer {
public:
    TWin32MenuItemPeer(TMenuItem& item, HWND window, HMENU menu, UINT id, HMENU subMenu,
                       TShortCut key)
        : Item(item), Window(window), Menu(menu), Id(id), SubMenu(subMenu), Key(key)
    {
    }
    void Update() override;
    TMenuItem& Item;
    HWND Window;   // the form's window, whose menu bar shows the entry or its menu
    HMENU Menu;    // the menu the entry is in
    UINT Id;       // command id, or the sub-menu's position for a sub-menu
    HMENU SubMenu; // the entry's own menu, for a sub-menu
    TShortCut Key;
};

class TWin32FormPeer;

// The form's surface: the GDI device, and every primitive drawn outside a
// paint asks the window to show the surface again.
class TWindowSurface : public TShownSurface {
public:
    TWindowSurface() : TShownSurface(Gdi), Gdi(1, 1) {}

    TGdiDevice Gdi;
    HWND Window = nullptr;
    bool UpdatePending = false;

private:
    void Changed() override;
};

class TWin32FormPeer : public TFormPeer {
public:
    explicit TWin32FormPeer(TForm& form);
    ~TWin32FormPeer() override;

    TCanvasDevice& Surface() override { return Device; }
    void ClearSurface(TColor color) override;
    void ShowSurface() override;
    void PostPaint() override;
    void SetCaption(const std::string& caption) override;
    void SetIcon(const TBytes& picture) override;
    void SetDialogBorder(bool dialog) override;
    bool SetBounds(int left, int top, int clientWidth, int clientHeight, TColor color) override;
    void Show() override;
    void Hide() override;
    bool Visible() const override;
    bool OnScreen() const override;
    TPoint Position() const override;
    TRect ScreenArea() const override;
    TSize OuterSize() const override;
    void SetModal(bool modal) override;
    void Activate(TControl* focus) override;
    TPoint ScreenToClient(TPoint screen) const override;
    TPoint ClientToScreen(TPoint client) const override;
    void AcceptDrops(bool accept) override;
    void SetAccessibleTables(TAccessibleTables* tables) override;
    void AccessibleTablesChanged() override;
    void AccessibleFocus(int table, int column, int row) override;
    void CreateMenuBar() override;
    std::unique_ptr<TMenuItemPeer> CreateMenuItem(TMenuItem& item, TMenuItemPeer* parent,
                                                  TShortCut key, const TImageList* images) override;
    void AddShortCut(TShortCut key, TAction& action) override;
    std::unique_ptr<TControlPeer> CreateStatusBar(TStatusBar& bar, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateToolBar(TToolBar& bar, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateToolButton(TToolButton& button,
                                                   TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreatePanel(TPanel& panel, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateImage(TImage& image, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateLabel(TLabel& label, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateButton(TButton& button, TControlPeer* parent) override;

    // The window procedure's work for this form.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Notifications of the tool bar: tooltips and the hovered button's hint.
    LRESULT HandleNotify(NMHDR* header);
    // A key message of the loop: true when an accelerator or the default
    // button took it.
    bool TranslateKey(MSG& message);
    // A control's window in the form's window.
    HWND CreateChild(const char* windowClass, const std::string& text, DWORD style,
                     DWORD extendedStyle = 0);
    UINT NextCommandId() { return NextId_++; }
    // The control, kept to be placed again when the window's scale changes.
    template <class TPeer> std::unique_ptr<TPeer> Track(std::unique_ptr<TPeer> peer)
    {
        peer->OwnerForm = this;
        Controls.push_back(peer.get());
        return peer;
    }
    // The scale of the window's pixels now (WindowScale).
    double Scale() const { return Device.Gdi.Scale(); }
    // The window's DPI changed: the surface, the controls and the frame
    // take the new scale.
    void ApplyScale(double scale);

    TForm& Form;
    TWindowSurface Device;
    HWND Window = nullptr;
    HMENU MenuBar = nullptr;
    HACCEL Accelerators = nullptr;
    std::vector<ACCEL> Keys;
    // What a command id runs: a menu item, an action's key, a tool button.
    std::map<UINT, TMenuItem*> MenuCommands;
    // The items that open a sub-menu, by that menu; the menu items' pictures.
    std::map<HMENU, TMenuItem*> PopupItems;
    std::vector<HBITMAP> MenuPictures;
    std::map<UINT, TAction*> KeyCommands;
    std::map<UINT, TToolButton*> ButtonCommands;
    std::map<HWND, TButton*> Buttons;
    // A tool bar's buttons, by their command ids, for hints and tooltips.
    std::map<UINT, TToolButton*> ToolTips;
    HICON Icon = nullptr;
    bool Dialog = false;
    bool Modal = false;
    int SurfaceWidth = -1, SurfaceHeight = -1;
    // The tables on the surface, told to screen readers.
    std::unique_ptr<TWin32AccessibleTables> Accessible;
    // The form's place on the screen, in client pixels, as the last
    // SetBounds gave it.
    int BoundsLeft = 0, BoundsTop = 0;
    // The controls, to place again when the window's DPI changes.
    std::vector<TWin32ControlPeer*> Controls;

private:
    static BOOL CALLBACK DisableOther(HWND other, LPARAM self);
    void UpdateAccelerators();
    void RunCommand(UINT id);
    DWORD Style() const;
    DWORD ExtendedStyle() const;
    std::vector<HWND> Disabled_;
    UINT NextId_ = FirstCommandId;
};

// The Win32 peer of a form.
inline TWin32FormPeer& Win32PeerOf(const TForm& form)
{
    return static_cast<TWin32FormPeer&>(form.FormPeer());
}

// "Ctrl+O" for a shortcut, as menus show it beside the caption.
std::string ShortCutText(TShortCut key);
// The window class of forms; registered by the backend's Initialize.
extern const wchar_t FormWindowClass[];
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The busy cursor is shown while this is above 0.
extern int BusyCount;
