#pragma once
// The main window.
#include <string>

#include "app/CursorTables.h"
#include "app/KeyboardCursor.h"
#include "app/TolvaneState.h"
#include "platform/Controls.h"
#include "platform/Forms.h"

class TTolvaneForm : public TForm, public TTolvaneState {
public:
    explicit TTolvaneForm(TComponent* owner);
    ~TTolvaneForm() override;

    void Dispatch(TMessage& message) override;

    // Published methods, bound by name from the window's description.
    void FormPaint(TObject* sender);
    void FileOpen1Execute(TObject* sender);
    void OpenTheSelectedFile(const std::string& path);
    void ResetDisplay(TObject* sender);
    void FileExit1Execute(TObject* sender);
    void HelpAbout1Execute(TObject* sender);
    void CallHelpSystem(TObject* sender);
    void OnMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormDblClick(TObject* sender);
    void ExtensionClick(TObject* sender);
    void FormKeyDown(TObject* sender, std::uint16_t& key, TShiftState shift);

    // Components bound by name from the description.
    TStatusBar* LeftStatusBar = nullptr;
    TStatusBar* RightStatusBar = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* FileOpen1 = nullptr;
    TAction* FileReset = nullptr;
    TAction* FileExit1 = nullptr;
    TImageList* ImageList1 = nullptr;
    TOpenDialog* OpenDialog = nullptr;
    TMenuItem* Extension = nullptr;

    // The keyboard cursor over the window's cells, and its grids as a
    // screen reader is told of them (TolvaneKeys.cpp).
    TKeyboardCursor KeyboardCursor{*this};
    TCursorTables CursorTables{KeyboardCursor, [this] { return ClientWidth(); }};

private:
    void WMDropFiles(TMessage& message);
    // Sets the status texts for the pointer's current position.
    void TrackThePointer();
    // The pointer tracking at a client point: status texts and feedback.
    void TrackAt(int x, int y);
    // A double click at a client point.
    void DoubleClickAtPoint(TPoint point);

    // The keyboard cursor (TolvaneKeys.cpp). A cursor key: true when taken.
    bool CursorKey(std::uint16_t key, TShiftState shift);
    // Moves the cursor to the cell and gives what the pointer gives there.
    void ShowCursorAt(const TCursorCell& cell);
    void DrawCursorFrame();
    void HideCursorFrame();
    // The pointer moved over the surface: the cursor goes.
    void CursorPointerMoved(int x, int y);
    // Painting cleared the surface: the frame is drawn again.
    void CursorPainted();
    // The analysis changed: true when the cursor, shown, has given its
    // cell's texts anew.
    bool CursorAnalysisChanged();
    // The layout switched: the resize cleared the surface.
    void CursorLayoutSwitched();
    TPoint LastPointer_{-1, -1};
    TMethodTable PublishedMethods();
};

// The window's description: every control, caption, hint, shortcut and image.
const TFormDesc& TolvaneFormDescription();

extern TTolvaneForm* TolvaneForm;
