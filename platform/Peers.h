#pragma once
// The backend interface: what a backend implements, and all it implements.
// Everything that needs no toolkit (sizes and constraints, painting rules,
// modal rules, action links, the description interpreter) is done once by
// the platform layer, which drives a backend through these peers and hears
// from it through the form's Handle* methods (Forms.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CanvasDevice.h"
#include "platform/Classes.h"
#include "platform/Types.h"

class TAccessibleTables;
class TAction;
class TButton;
class TControl;
class TForm;
class TImage;
class TImageList;
class TLabel;
class TMenuItem;
class TOpenDialog;
class TPanel;
class TStatusBar;
class TToolBar;
class TToolButton;

// The widget behind a control.
class TControlPeer {
public:
    virtual ~TControlPeer() = default;
    // Bounds in the parent's client pixels; width and height are at least 0.
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    // What the control shows (a status bar's text, a tool button's hint) changed.
    virtual void Update() = 0;
    // The size the control's content asks for: a label's one line, or with a
    // width above 0 the height of its lines wrapped to that width.
    virtual TSize PreferredSize(int width) const
    {
        (void)width;
        return {};
    }
};

// The entry behind a menu item: a command, a separator or a sub-menu.
class TMenuItemPeer {
public:
    virtual ~TMenuItemPeer() = default;
    // The item's caption changed.
    virtual void Update() = 0;
};

// A top-level window with a menu bar and a client surface of retained pixels.
class TFormPeer {
public:
    virtual ~TFormPeer() = default;

    // The client surface, as big as the client area.
    virtual TCanvasDevice& Surface() = 0;
    // Clears the whole surface to a plain colour.
    virtual void ClearSurface(TColor color) = 0;
    // Puts what the surface holds on the screen now.
    virtual void ShowSurface() = 0;
    // Asks for the form's HandlePostedPaint at the next turn of the event loop.
    virtual void PostPaint() = 0;

    virtual void SetCaption(const std::string& caption) = 0;
    // PNG data; throws Exception when it is no picture the backend reads.
    virtual void SetIcon(const TBytes& picture) = 0;
    // A dialog border: no minimise button, the window manager's dialog frame.
    virtual void SetDialogBorder(bool dialog) = 0;
    // The outer position of the real window on the screen as it is now,
    // wherever the user or the window manager has put it since SetBounds.
    virtual TPoint Position() const = 0;
    // The available area of the screen the window lies on (the one holding
    // its top-left corner).
    virtual TRect ScreenArea() const = 0;
    // The outer size of the real window, its frame included, as the display
    // has it now; {0, 0} while the display has not told it.
    virtual TSize OuterSize() const = 0;
    // The outer position in screen pixels and the client size (at least 0).
    // Returns true when the client size changed; the surface is then cleared
    // to color.
    virtual bool SetBounds(int left, int top, int clientWidth, int clientHeight, TColor color) = 0;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;
    // The display shows the window: mapped and exposed, not only asked to show.
    virtual bool OnScreen() const = 0;
    // Makes the window application-modal (or not) the next time it is shown.
    virtual void SetModal(bool modal) = 0;
    // Gives the shown window the keyboard focus and, if it has one, the control.
    virtual void Activate(TControl* focus) = 0;
    virtual TPoint ScreenToClient(TPoint screen) const = 0;
    virtual TPoint ClientToScreen(TPoint client) const = 0;
    // Lets files be dropped on the window (HandleDrop), or stops it.
    virtual void AcceptDrops(bool accept) = 0;

    // What a screen reader is told of the surface: the tables drawn on it
    // (nullptr: none), that they changed (their number, sizes or names),
    // and the cell that has the keyboard (table -1: none). A backend that
    // tells a screen reader nothing of them leaves these alone.
    virtual void SetAccessibleTables(TAccessibleTables* tables) { (void)tables; }
    virtual void AccessibleTablesChanged() {}
    virtual void AccessibleFocus(int table, int column, int row)
    {
        (void)table;
        (void)column;
        (void)row;
    }

    // The menu bar above the client area, empty; then its items, parents
    // before children (parent nullptr: the bar itself). key is the shortcut
    // the item carries (0: none), images where its picture is.
    virtual void CreateMenuBar() = 0;
    virtual std::unique_ptr<TMenuItemPeer> CreateMenuItem(TMenuItem& item, TMenuItemPeer* parent,
                                                          TShortCut key,
                                                          const TImageList* images) = 0;
    // A window-wide key that runs the action.
    virtual void AddShortCut(TShortCut key, TAction& action) = 0;

    // The widgets of the controls, inside parent (nullptr: the client area).
    virtual std::unique_ptr<TControlPeer> CreateStatusBar(TStatusBar& bar,
                                                          TControlPeer* parent) = 0;
    virtual std::unique_ptr<TControlPeer> CreateToolBar(TToolBar& bar, TControlPeer* parent) = 0;
    virtual std::unique_ptr<TControlPeer> CreateToolButton(TToolButton& button,
                                                           TControlPeer* parent) = 0;
    virtual std::unique_ptr<TControlPeer> CreatePanel(TPanel& panel, TControlPeer* parent) = 0;
    // Throws Exception when the picture is none the backend reads.
    virtual std::unique_ptr<TControlPeer> CreateImage(TImage& image, TControlPeer* parent) = 0;
    virtual std::unique_ptr<TControlPeer> CreateLabel(TLabel& label, TControlPeer* parent) = 0;
    virtual std::unique_ptr<TControlPeer> CreateButton(TButton& button, TControlPeer* parent) = 0;
};

enum class TMessageKind { Plain, Warning, Error };

// A backend: its forms and the services of the system around them.
class TBackend {
public:
    virtual ~TBackend() = default;

    // Brings the toolkit up; later calls do nothing.
    virtual void Initialize() = 0;
    virtual std::unique_ptr<TFormPeer> CreateFormPeer(TForm& form) = 0;

    // Runs the event loop until QuitLoop.
    virtual void RunLoop() = 0;
    virtual void QuitLoop() = 0;
    // Runs the task at a turn of the running loop, delay milliseconds from
    // now at the earliest; asked for before RunLoop, in the loop it runs. A
    // task still waiting when the loop ends never runs.
    virtual void PostLoopTask(int delay, std::function<void()> task) = 0;
    // Handles the pending events; with wait, first waits for one.
    virtual void ProcessEvents(bool wait) = 0;
    // Handles the pending events while the program is busy: windows paint
    // and show their surface, user input is dropped except Esc. True when
    // Esc was pressed.
    virtual bool ProcessEventsWhileBusy() = 0;

    // A modal box with the text and one OK button.
    virtual void MessageBox(const std::string& caption, const std::string& text,
                            TMessageKind kind) = 0;
    // The file-open dialog; true, with FileName set, when a file was chosen.
    virtual bool OpenDialog(TOpenDialog& dialog) = 0;
    // The help file as found, or empty: an absolute path as it is; a bare
    // name beside the program, then in each folder in turn (a relative
    // folder taken from the program's own folder).
    virtual std::string ResolveHelpFile(const std::string& helpFile,
                                        const std::vector<std::string>& folders) = 0;
    // Shows the found help file at its contents in the one help window.
    virtual void ShowHelp(const std::string& path, const std::string& caption) = 0;
    // The pointer position in screen pixels.
    virtual TPoint CursorPos() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // The screen area forms are placed in (centred in, with poScreenCenter).
    virtual TRect WorkArea() = 0;
};

// The backend in use. Throws Exception when the program was built with none.
TBackend& Backend();
// Makes the backend the one in use, for forms created from now on and for
// the services. The program's own is set once, by the backend's selector,
// which the build compiles into the program (tolvane_use_backend); tests
// that use two backends switch with SetBackend (platform/testing).
void SetDefaultBackend(TBackend& backend);
