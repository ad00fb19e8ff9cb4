#pragma once
// Forms and the application object.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Classes.h"
#include "platform/Controls.h"
#include "platform/Exception.h"

class TAccessibleTables;
class TFormPeer;

// A top-level window whose client area is a retained surface of
// ClientWidth x ClientHeight pixels. Its outer Width and Height are counted as
// the original platform did: the client plus a fixed single frame of 3 px on
// each side, a 19 px caption and, with a menu, a 19 px menu bar (a dialog
// border: 3 px frame and caption, no menu). Size constraints apply to these
// outer values: above the maximum becomes the maximum, otherwise below the
// minimum becomes the minimum.
class TForm : public TControl {
public:
    static constexpr int FrameWidth = 3, CaptionHeight = 19, MenuHeight = 19;

    // Brings up the backend first if Application->Initialize has not; the
    // form's window is a peer of the backend in use.
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // The outer position of the real window on the screen, as it is now.
    int Left() const override;
    int Top() const override;
    int ClientWidth() const;
    int ClientHeight() const;
    // Outer bounds; the real window is resized so that its client area follows.
    void SetBounds(int left, int top, int width, int height) override;

    const std::string& Caption() const { return Caption_; }
    void SetCaption(const std::string& caption);

    // The client surface's canvas. Drawing outside OnPaint goes straight onto
    // the surface and shows at once; it stays until the next paint clears it.
    TCanvas& Canvas();

    // Clears the surface to the form's colour, runs OnPaint and shows the
    // result before returning.
    void Repaint();
    // The same at the next turn of the event loop.
    void Invalidate();
    void Show();
    void Hide();
    bool Visible() const;
    // Closes the form; closing the main form ends the application's loop.
    void Close();
    // Shows the form modally until it closes; returns its modal result.
    int ShowModal();
    int ModalResult = mrNone;

    TPoint ScreenToClient(TPoint screen) const;
    TPoint ClientToScreen(TPoint client) const;

    // Message routing: the backend sends WM_DROPFILES here; the base routing
    // handles nothing and leaves Result 0.
    virtual void Dispatch(TMessage& message);

    TColor Color = clBtnFace;
    // The menu bar shown above the client area; set by the description.
    TMainMenu* Menu() const { return Menu_; }
    // The control that takes the keyboard focus when the form is shown.
    TControl* ActiveControl = nullptr;
    TNotifyEvent OnPaint;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;

    // Screen readers: the tables drawn on the surface (the form keeps them
    // alive as long as it lives, or until it sets others), that they
    // changed, and the cell that has the keyboard (table -1: none).
    void SetAccessibleTables(TAccessibleTables* tables);
    void AccessibleTablesChanged();
    void AccessibleFocus(int table, int column, int row);

    // The first AutoHint status bar of the form shows the hint.
    void ShowHint(const std::string& hint);
    // The default button, nullptr when there is none.
    TButton* DefaultButton() const;
    // A paint asked for by Invalidate or a size change has not run yet.
    bool PaintPending() const { return PaintQueued_; }

    // ---- What the backend reports; exceptions from handlers are shown ----
    // The window was shown (not uncovered): paint, then focus ActiveControl.
    void HandleShown();
    // The paint asked for with PostPaint.
    void HandlePostedPaint();
    // The pointer moved over the client surface (client pixels).
    void HandlePointerMove(TShiftState shift, int x, int y);
    // A left double click on the client surface.
    void HandleDoubleClick();
    // Files dropped on the window, as a WM_DROPFILES message to Dispatch.
    void HandleDrop(const std::vector<std::string>& paths);
    // The user asked to close the window.
    void HandleCloseRequest();
    // The window's scale changed (another screen, another scale factor):
    // it is kept wholly on its screen.
    void HandleScaleChanged();
    // Enter was pressed: true when a default button took it.
    bool HandleEnter();
    // A key was pressed while the window has the keyboard and neither a
    // shortcut nor a control took it: OnKeyDown hears it first, then Esc
    // closes a modal form. True when the key was taken.
    bool HandleKeyDown(std::uint16_t key, TShiftState shift);

    // The backend's window; opaque to the program.
    TFormPeer& FormPeer() const { return *FormPeer_; }

protected:
    // Builds the form and its components from the description and binds the
    // event properties to the methods given. Called first by a derived
    // constructor; throws Exception for anything the description gets wrong.
    void ApplyDescription(const TFormDesc& description, const TMethodTable& methods);
    void BoundsChanged() override;

private:
    friend class TDescriptionBuilder;
    void PaintNow();
    // Moves the window so that it lies wholly on its screen where it fits:
    // before it is shown, and when a shown window changes its size or scale.
    // From the position the program last asked for, or from where it is.
    void KeepOnScreen(bool fromAsked);

    std::string Caption_;
    // The position the program last asked for.
    TPoint Asked_;
    bool Placing_ = false;
    TMainMenu* Menu_ = nullptr;
    std::unique_ptr<TFormPeer> FormPeer_;
    TCanvas Canvas_;
    bool Painting_ = false;
    bool PaintQueued_ = false;
    bool Modal_ = false;
};

// The application object: the event loop, the title, the help file and the
// display of exceptions.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Brings up the backend; the first call does the work.
    void Initialize();
    std::string Title;
    // The help file: an absolute path, or a bare name looked for beside the
    // program and then in HelpFolders, in their order. A relative folder is
    // taken from the program's own folder (the real one, links resolved), so
    // that a moved installation still finds its data.
    std::string HelpFile;
    std::vector<std::string> HelpFolders;

    // Creates a form owned by the application; the first one becomes the
    // main form, and closing it ends Run.
    template <class T> void CreateForm(T*& reference)
    {
        reference = new T(this);
        FormCreated(reference);
    }
    TForm* MainForm() const { return MainForm_; }

    // Shows the main form and runs the event loop until the main form closes.
    void Run();
    // Runs the call once Run has shown the main form and the display shows
    // it too (waiting for that a second at most), at a turn of Run's event
    // loop; asked for while Run runs, at the next turn. It runs as an event
    // handler: an exception from it is shown and the loop carries on. Calls
    // run in the order asked; none runs once Run has ended.
    void RunWhenShown(std::function<void()> call);
    // Ends Run (at once when it runs, else as soon as it starts).
    void Terminate();
    bool Terminated() const { return Terminated_; }
    // Handles pending events and returns.
    void ProcessMessages();
    // Handles pending events while the program is busy on this thread:
    // windows paint, show their surface when uncovered and can be moved, but
    // user input (keys, pointer, wheel, drops) is dropped, except Esc and a
    // window's close request, which both ask for the busy work to stop (the
    // close goes on as at any other time: the main form ends Run). True when
    // Esc was pressed or a form was asked to close during this call, or Run
    // is to end.
    bool ProcessMessagesWhileBusy();
    // Shows the exception's message in a message box captioned with Title.
    // When the box itself finds no memory, the message goes to standard
    // error instead.
    void ShowException(const Exception& error);
    // What the user is told when memory runs out in a handler.
    std::string OutOfMemoryMessage = "There is not enough memory.";
    // Tells it, in a box or, when even that finds no memory, on standard error.
    void ShowOutOfMemory() noexcept;
    // Help command 3 (contents) opens HelpFile at its contents in a help
    // window. Returns false, after telling the user, when the file is not found.
    bool HelpCommand(int command, long data);

private:
    friend class TForm;
    void FormCreated(TForm* form);
    void FormDestroyed(TForm* form);
    void QueueShownCalls(int delay);
    void RunShownCalls();
    TForm* MainForm_ = nullptr;
    bool Terminated_ = false;
    // Close requests from the user, counted by the forms.
    unsigned CloseRequests_ = 0;
    bool Running_ = false;
    // Calls waiting for the main form to be shown, in the order asked.
    std::vector<std::function<void()>> ShownCalls_;
    bool ShownCallsQueued_ = false;
    std::chrono::steady_clock::time_point Shown_;
};

extern TApplication* Application;

// A modal box with the text and one OK button, captioned with the title.
void ShowMessage(const std::string& text);
// The pointer position in screen pixels.
bool GetCursorPos(TPoint* point);

// Shows the busy cursor while it lives.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Runs a program handler on behalf of the event loop: an exception that
// escapes it is shown by the application object, and the loop carries on
// (a toolkit must never see one).
template <class THandler> void RunHandler(THandler&& handler)
{
    try {
        handler();
    } catch (const Exception& error) {
        Application->ShowException(error);
    } catch (const std::bad_alloc&) {
        Application->ShowOutOfMemory();
    } catch (const std::exception& error) {
        Application->ShowException(Exception(error.what()));
    } catch (...) {
        Application->ShowException(Exception("Unknown error"));
    }
}
