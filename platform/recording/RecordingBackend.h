#pragma once
// A headless backend for tests: forms on recording peers, an event loop of
// posted tasks, and services that keep what they were asked (message boxes,
// help requests, the clipboard) and answer from scripts (the open dialog).
// A loop that would wait for an event that nothing can send throws instead.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Peers.h"

class TRecordingBackend : public TBackend {
public:
    void Initialize() override {}
    std::unique_ptr<TFormPeer> CreateFormPeer(TForm& form) override;
    void RunLoop() override;
    void QuitLoop() override { Quit_ = true; }
    // Ignores the delay: the headless loop has no clock, only turns.
    void PostLoopTask(int delay, std::function<void()> task) override;
    void ProcessEvents(bool wait) override;
    bool ProcessEventsWhileBusy() override;
    void MessageBox(const std::string& caption, const std::string& text,
                    TMessageKind kind) override;
    bool OpenDialog(TOpenDialog& dialog) override;
    std::string ResolveHelpFile(const std::string& helpFile,
                                const std::vector<std::string>& folders) override;
    void ShowHelp(const std::string& path, const std::string& caption) override;
    TPoint CursorPos() override { return Cursor; }
    void SetBusyCursor(bool busy) override { BusyCursor += busy ? 1 : -1; }
    void SetClipboardText(const std::string& text) override { ClipboardText_ = text; }
    // What the program put on the clipboard last.
    std::string ClipboardText() const { return ClipboardText_; }
    TRect WorkArea() override { return {0, 0, 1024, 768}; }

    // Runs at the next turn of the loop, after what was posted before.
    void Post(std::function<void()> task) { Tasks_.push_back(std::move(task)); }
    bool Idle() const { return Tasks_.empty(); }

    struct TMessage {
        std::string Caption, Text;
        TMessageKind Kind;
        friend bool operator==(const TMessage&, const TMessage&) = default;
    };
    std::vector<TMessage> Messages;
    // Answers the open dialog; without it the user cancels.
    std::function<bool(TOpenDialog& dialog)> OpenDialogAnswer;
    struct THelp {
        std::string Path, Caption;
    };
    std::vector<THelp> HelpShown;
    TPoint Cursor;
    int BusyCursor = 0; // above 0 while a busy cursor is shown
    // The program's own folder, where the help engine looks first and from
    // which relative folders are taken; empty: the working folder.
    std::string ProgramFolder;

private:
    std::deque<std::function<void()>> Tasks_;
    // Tasks bound to the running loop, dropped when it ends.
    std::deque<std::function<void()>> LoopTasks_;
    bool Running_ = false;
    std::string ClipboardText_;
    bool Quit_ = false;
};

// The one headless backend of the process.
TRecordingBackend& RecordingBackend();
