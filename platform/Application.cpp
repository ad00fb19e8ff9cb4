// The application object and the services, on whatever backend is in use.
#include <cstdio>
#include <new>

#include "platform/Clipbrd.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Peers.h"
#include "platform/Services.h"

namespace {

TBackend* ProgramBackend = nullptr;

// The caption of the application's message boxes and help window.
std::string BoxCaption()
{
    return Application->Title.empty() ? std::string("tolvane") : Application->Title;
}

void MessageBox(const std::string& text, TMessageKind kind)
{
    Application->Initialize();
    ServiceCalls.MessageBox(BoxCaption(), text, kind);
}

} // namespace

TBackend& Backend()
{
    if (!ProgramBackend)
        throw Exception("This program was built without a platform backend.");
    return *ProgramBackend;
}

void SetDefaultBackend(TBackend& backend)
{
    ProgramBackend = &backend;
}

// The application object lives until the process ends and is never
// destroyed: its windows must not be taken down during static destruction,
// when a toolkit's own globals may already be gone. The system reclaims them.
TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr)
{
}

TApplication::~TApplication()
{
    DestroyComponents();
}

void TApplication::Initialize()
{
    Backend().Initialize();
}

void TApplication::FormCreated(TForm* form)
{
    if (!MainForm_)
        MainForm_ = form;
}

void TApplication::FormDestroyed(TForm* form)
{
    if (MainForm_ == form)
        MainForm_ = nullptr;
}

void TApplication::Run()
{
    Initialize();
    if (!MainForm_ || Terminated_)
        return;
    MainForm_->Show();
    Shown_ = std::chrono::steady_clock::now();
    if (Terminated_)
        return;
    Running_ = true;
    // Behind the events of the show.
    QueueShownCalls(0);
    Backend().RunLoop();
    Running_ = false;
    ShownCalls_.clear();
    ShownCallsQueued_ = false;
}

void TApplication::RunWhenShown(std::function<void()> call)
{
    if (!call)
        return;
    ShownCalls_.push_back(std::move(call));
    QueueShownCalls(0);
}

void TApplication::QueueShownCalls(int delay)
{
    if (ShownCallsQueued_ || !Running_)
        return;
    ShownCallsQueued_ = true;
    // Bound to Run's loop: calls still waiting when it ends never run.
    Backend().PostLoopTask(delay, [this] { RunShownCalls(); });
}

void TApplication::RunShownCalls()
{
    // The longest wait for the display to show the main form.
    constexpr auto longestWait = std::chrono::seconds(1);
    ShownCallsQueued_ = false;
    if (ShownCalls_.empty() || Terminated_)
        return;
    const bool onScreen = !MainForm_ || MainForm_->FormPeer().OnScreen();
    if (!onScreen && std::chrono::steady_clock::now() - Shown_ < longestWait) {
        QueueShownCalls(5);
        return;
    }
    // Calls asked for by these run at a later turn.
    std::vector<std::function<void()>> calls;
    calls.swap(ShownCalls_);
    for (const std::function<void()>& call : calls) {
        if (Terminated_)
            break;
        RunHandler(call);
    }
}

void TApplication::Terminate()
{
    Terminated_ = true;
    Backend().QuitLoop();
}

void TApplication::ProcessMessages()
{
    Initialize();
    Backend().ProcessEvents(false);
}

bool TApplication::ProcessMessagesWhileBusy()
{
    Initialize();
    const unsigned closes = CloseRequests_;
    const bool escape = Backend().ProcessEventsWhileBusy();
    return escape || CloseRequests_ != closes || Terminated_;
}

void TApplication::ShowOutOfMemory() noexcept
{
    try {
        MessageBox(OutOfMemoryMessage, TMessageKind::Error);
    } catch (...) {
        std::fprintf(stderr, "tolvane: %s\n", OutOfMemoryMessage.c_str());
    }
}

void TApplication::ShowException(const Exception& error)
{
    MessageBox(error.Message(), TMessageKind::Error);
}

bool TApplication::HelpCommand(int command, long data)
{
    Initialize();
    const std::string resolved = Backend().ResolveHelpFile(HelpFile, HelpFolders);
    return ServiceCalls.Help(resolved, HelpFile, command, data);
}

// ---- Services ----------------------------------------------------------

void ShowMessage(const std::string& text)
{
    MessageBox(text, TMessageKind::Plain);
}

bool GetCursorPos(TPoint* point)
{
    if (!point)
        return false;
    Application->Initialize();
    *point = Backend().CursorPos();
    return true;
}

TBusyCursor::TBusyCursor()
{
    Application->Initialize();
    Backend().SetBusyCursor(true);
}

TBusyCursor::~TBusyCursor()
{
    Backend().SetBusyCursor(false);
}

void TClipboard::SetTextBuf(const char* text)
{
    Application->Initialize();
    ServiceCalls.SetClipboardText(text ? text : "");
}

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}

// ---- The real services -------------------------------------------------

namespace {

void RealMessageBox(const std::string& caption, const std::string& text, TMessageKind kind)
{
    try {
        Backend().MessageBox(caption, text, kind);
    } catch (const std::bad_alloc&) {
        // The box needs memory too; the text is not lost for that.
        std::fprintf(stderr, "tolvane: %s\n", text.c_str());
    }
}

bool RealOpenDialog(TOpenDialog& dialog)
{
    Application->Initialize();
    return Backend().OpenDialog(dialog);
}

bool RealHelp(const std::string& resolved, const std::string& asked, int, long)
{
    if (resolved.empty()) {
        MessageBox("The help file \"" + asked + "\" was not found.", TMessageKind::Warning);
        return false;
    }
    // Every command shows the contents: the file's start.
    Backend().ShowHelp(resolved, BoxCaption());
    return true;
}

void RealSetClipboardText(const std::string& text)
{
    Backend().SetClipboardText(text);
}

} // namespace

TServiceCalls ServiceCalls = {RealMessageBox, RealOpenDialog, nullptr, RealHelp,
                              RealSetClipboardText};
