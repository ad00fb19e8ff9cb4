#pragma once
// The main window.
#include <string>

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

private:
    void WMDropFiles(TMessage& message);
    // Sets the status texts for the pointer's current position.
    void TrackThePointer();
    TMethodTable PublishedMethods();
};

// The window's description: every control, caption, hint, shortcut and image.
const TFormDesc& TolvaneFormDescription();

extern TTolvaneForm* TolvaneForm;
