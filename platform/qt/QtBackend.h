#pragma once
// The Qt 6 backend: forms on QWidget windows, the services on Qt's. Its
// header names no Qt type, so that a program can choose it without seeing Qt.
#include "platform/Peers.h"

class TQtBackend : public TBackend {
public:
    void Initialize() override;
    std::unique_ptr<TFormPeer> CreateFormPeer(TForm& form) override;
    void RunLoop() override;
    void QuitLoop() override;
    void PostLoopTask(int delay, std::function<void()> task) override;
    void ProcessEvents(bool wait) override;
    bool ProcessEventsWhileBusy() override;
    void MessageBox(const std::string& caption, const std::string& text,
                    TMessageKind kind) override;
    bool OpenDialog(TOpenDialog& dialog) override;
    std::string ResolveHelpFile(const std::string& helpFile,
                                const std::vector<std::string>& folders) override;
    void ShowHelp(const std::string& path, const std::string& caption) override;
    TPoint CursorPos() override;
    void SetBusyCursor(bool busy) override;
    void SetClipboardText(const std::string& text) override;
    TRect WorkArea() override;

    // Called when a window takes the scale of a new screen: the controls
    // leave the bitmap face, which cannot follow a scale, for good. True
    // when their font changed (the menu bar's height may have with it).
    bool ControlsFollowScale(double scale);

private:
    double ControlsScale = 1.0; // the scale the controls' font was chosen for
};

// The one Qt backend of the process.
TQtBackend& QtBackend();
