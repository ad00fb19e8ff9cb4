#pragma once
// The native Windows backend: forms on real Win32 windows whose client area
// is a DIB section drawn by GDI, controls from the common controls, and the
// system's services (message boxes, the common open dialog, the clipboard,
// the shell). Its header names no Windows type, so that a program can choose
// it without seeing windows.h.
#include "platform/Peers.h"

class TWin32Backend : public TBackend {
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
};

// The one Win32 backend of the process.
TWin32Backend& Win32Backend();
