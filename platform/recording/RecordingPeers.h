#pragma once
// The headless backend's peers: forms and controls that keep what they were
// told to show, on a recording device, and let tests send the messages a
// window system would (pointer moves, double clicks, drops, keys, clicks).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Peers.h"
#include "platform/recording/RecordingDevice.h"

class TRecordingFormPeer;

// What a control shows.
class TRecordingControlPeer : public TControlPeer {
public:
    enum class TKind { StatusBar, ToolBar, ToolButton, Panel, Image, Label, Button };
    TRecordingControlPeer(TKind kind, TControl& control, TRecordingControlPeer* parent);

    void SetBounds(int left, int top, int width, int height) override;
    void Update() override;
    // Fixed metrics, as the recording device's sans-serif: 6 px a
    // character, 13 px a line; wrapped at spaces to the width.
    TSize PreferredSize(int width) const override;

    // A click as the user gives it: runs the control's command.
    void Click();

    TKind Kind;
    TControl& Control;
    TRecordingControlPeer* Parent;
    TRect Bounds;        // in the parent's client pixels
    std::string Text;    // a status bar's text, a label's or button's caption
    std::string ToolTip; // a tool button's, when its bar shows hints
    std::string AccessibleName;
    int ImageIndex = -1; // a tool button's picture in its bar's images
};

// What a menu item shows.
class TRecordingMenuItemPeer : public TMenuItemPeer {
public:
    TRecordingMenuItemPeer(TMenuItem& item, TRecordingMenuItemPeer* parent, TShortCut key,
                           const TImageList* images);
    void Update() override;

    TMenuItem& Item;
    TRecordingMenuItemPeer* Parent;
    bool Separator;
    std::string Caption;
    std::string Hint;
    TShortCut Key;
    const TImageList* Images;
    int ImageIndex;
    std::vector<TRecordingMenuItemPeer*> Children;
};

class TRecordingFormPeer : public TFormPeer {
public:
    explicit TRecordingFormPeer(TForm& form);
    ~TRecordingFormPeer() override;

    TCanvasDevice& Surface() override { return Device; }
    void ClearSurface(TColor color) override;
    void ShowSurface() override { ++SurfacesShown; }
    void PostPaint() override;
    void SetCaption(const std::string& caption) override { Caption = caption; }
    void SetIcon(const TBytes& picture) override;
    void SetDialogBorder(bool dialog) override { DialogBorder = dialog; }
    bool SetBounds(int left, int top, int clientWidth, int clientHeight, TColor color) override;
    void Show() override;
    void Hide() override { Shown = false; }
    bool Visible() const override { return Shown; }
    bool OnScreen() const override { return Shown; }
    TPoint Position() const override { return {Left, Top}; }
    TRect ScreenArea() const override { return {0, 0, 1024, 768}; }
    TSize OuterSize() const override { return {}; }
    void SetModal(bool modal) override { Modal = modal; }
    void Activate(TControl* focus) override;
    TPoint ScreenToClient(TPoint screen) const override;
    TPoint ClientToScreen(TPoint client) const override;
    void AcceptDrops(bool accept) override { DropsAccepted = accept; }
    void SetAccessibleTables(TAccessibleTables* tables) override { Tables = tables; }
    void AccessibleTablesChanged() override { ++TablesChanged; }
    void AccessibleFocus(int table, int column, int row) override { Focus = {table, column, row}; }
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

    // ---- The user, for tests ----
    // The pointer moves to a client point (the cursor goes there too).
    void MovePointer(int x, int y, TShiftState shift = 0);
    // A left double click at a client point, the pointer there first.
    void DoubleClick(int x, int y);
    void Drop(const std::vector<std::string>& paths);
    // A key with its modifiers: a menu item's key runs the item, a
    // window-wide one its action; Enter presses the default button; any
    // other goes to the form's key handling. False when nothing took it.
    bool PressKey(TShortCut key);
    // The window's close button.
    void CloseButton() { Form.HandleCloseRequest(); }
    // The pointer over a menu item (its hint is offered) or its click.
    void HoverMenuItem(TMenuItem& item);
    void ClickMenuItem(TMenuItem& item);

    TForm& Form;
    TRecordingDevice Device;
    std::string Caption;
    bool HasIcon = false;
    bool DialogBorder = false;
    bool Shown = false;
    bool Modal = false;
    bool DropsAccepted = false;
    bool HasMenuBar = false;
    TControl* Focused = nullptr;
    int Left = 0, Top = 0, ClientWidth = -1, ClientHeight = -1;
    // What a screen reader would be told: the tables, how often they
    // changed, and the focused cell as (table, column, row).
    TAccessibleTables* Tables = nullptr;
    int TablesChanged = 0;
    std::array<int, 3> Focus{-1, 0, 0};
    int SurfacesShown = 0;                        // times a paint's result went to the screen
    std::vector<TRecordingMenuItemPeer*> MenuBar; // top-level items, in order
    std::vector<std::pair<TShortCut, TAction*>> ShortCuts; // window-wide keys
    // Set while the form lives: a posted paint of a destroyed form is dropped.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

// The peer of a form on the headless backend.
inline TRecordingFormPeer& RecordingPeerOf(const TForm& form)
{
    return static_cast<TRecordingFormPeer&>(form.FormPeer());
}
inline TRecordingControlPeer& RecordingPeerOf(const TControl& control)
{
    return *static_cast<TRecordingControlPeer*>(control.Peer());
}
inline TRecordingMenuItemPeer& RecordingPeerOf(const TMenuItem& item)
{
    return *static_cast<TRecordingMenuItemPeer*>(item.Peer());
}
