/*
 * Stands in for a window system without a display: peers keep what a form and its controls would
 * show in plain fields, and gestures such as a click or a key press are method calls that lead to
 * the form's handlers. Posted work waits in two queues, run on the calling thread by RunLoop or
 * ProcessEvents; a paint request takes the same road and reaches the form in a later turn. Message
 * boxes and help calls are recorded instead of shown. Where a real loop would sleep for ever, an
 * exception is thrown.
 */
#include "platform/recording/RecordingBackend.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "platform/recording/RecordingPeers.h"

namespace {

bool IsPng(const TBytes& bytes)
{
    // The signature alone decides; nothing behind it is decoded. Null or shorter data is refused
    // before memcmp could read it.
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.Data && bytes.Size >= sizeof signature &&
           std::memcmp(bytes.Data, signature, sizeof signature) == 0;
}

bool Contains(const TRect& r, int x, int y)
{
    // Right and bottom are exclusive: with Left 10 and Right 20, x = 19 is inside and x = 20 is
    // not, so adjoining rectangles share no point.
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

bool Usable(const std::filesystem::path& path)
{
    // With an error code the test answers false for a path that can't be examined, where the other
    // overload would throw.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) &&
           ::access(path.string().c_str(), R_OK) == 0;
}

// Every menu entry below these, depth first.
template <class TVisit>
void VisitItems(const std::vector<TRecordingMenuItemPeer*>& items, TVisit&& visit)
{
    for (TRecordingMenuItemPeer* item : items) {
        visit(*item);
        VisitItems(item->Children, visit);
    }
}

} // namespace

// ---- Backend -----------------------------------------------------------

TRecordingBackend& RecordingBackend()
{
    // Built on the first call, so that a static initializer in another source file, such as
    // Chosen, can already use it.
    static TRecordingBackend backend;
    return backend;
}

std::unique_ptr<TFormPeer> TRecordingBackend::CreateFormPeer(TForm& form)
{
    return std::make_unique<TRecordingFormPeer>(form);
}

void TRecordingBackend::RunLoop()
{
    // A quit asked for before the loop starts is forgotten here; one asked for by a task takes
    // effect when that task returns.
    Quit_ = false;
    Running_ = true;
    try {
        while (!Quit_) {
            // Chosen anew each turn: a loop task runs when Tasks_ is empty, and whatever it posts
            // there goes ahead of the next loop task.
            std::deque<std::function<void()>>& queue = !Tasks_.empty() ? Tasks_ : LoopTasks_;
            if (queue.empty())
                throw Exception("The event loop would wait for ever: nothing is posted.");
            // Taken out of the queue before it runs, since the task may post more or process
            // events itself and would otherwise be met again.
            const std::function<void()> task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    } catch (...) {
        // Loop tasks end with the loop on both ways out, while work left in Tasks_ stays for a
        // later turn.
        Running_ = false;
        LoopTasks_.clear();
        throw;
    }
    Running_ = false;
    LoopTasks_.clear();
}

void TRecordingBackend::PostLoopTask(int, std::function<void()> task)
{
    // The unnamed number has no effect: loop tasks run in the order they were posted.
    LoopTasks_.push_back(std::move(task));
}

bool TRecordingBackend::ProcessEventsWhileBusy()
{
    // Nothing plays the user here while the program is busy: the posted
    // work runs, and no Esc is ever pressed.
    ProcessEvents(false);
    return false;
}

void TRecordingBackend::ProcessEvents(bool wait)
{
    // Loop tasks count as work here only while the loop runs: with one of them queued, Tasks_
    // empty and no loop running, waiting throws.
    if (Tasks_.empty() && (LoopTasks_.empty() || !Running_) && wait)
        throw Exception("The event loop would wait for ever: nothing is posted.");
    // What is posted meanwhile waits for the next turn; the loop's own
    // tasks only run while it runs.
    for (std::deque<std::function<void()>>* queue : {&Tasks_, &LoopTasks_}) {
        if (queue == &LoopTasks_ && !Running_)
            break;
        // The count is taken first: with two tasks queued, of which the first posts a third to the
        // same queue, two run and the third stays. The test for empty is needed too, as a task may
        // call ProcessEvents and drain the queue under this loop.
        for (std::size_t pending = queue->size(); pending > 0 && !queue->empty(); --pending) {
            const std::function<void()> task = std::move(queue->front());
            queue->pop_front();
            task();
        }
    }
}

void TRecordingBackend::MessageBox(const std::string& caption, const std::string& text,
                                   TMessageKind kind)
{
    Messages.push_back({caption, text, kind});
}

bool TRecordingBackend::OpenDialog(TOpenDialog& dialog)
{
    // With no answer installed the dialog is left as it is and counts as cancelled.
    return OpenDialogAnswer ? OpenDialogAnswer(dialog) : false;
}

std::string TRecordingBackend::ResolveHelpFile(const std::string& helpFile,
                                               const std::vector<std::string>& folders)
{
    namespace fs = std::filesystem;
    if (helpFile.empty())
        return {};
    // An absolute name stands or falls alone. A relative one is tried in the program's folder,
    // then in each given folder in order; the first readable file wins, and an empty string means
    // none was found.
    const fs::path name(helpFile);
    if (name.is_absolute())
        return Usable(name) ? helpFile : std::string();
    const fs::path program = ProgramFolder.empty() ? fs::current_path() : fs::path(ProgramFolder);
    std::vector<fs::path> candidates{program / name};
    for (const std::string& folder : folders)
        if (!folder.empty())
            candidates.push_back(program / folder / name);
    for (const fs::path& candidate : candidates)
        if (Usable(candidate))
            return fs::absolute(candidate).lexically_normal().string();
    return {};
}

void TRecordingBackend::ShowHelp(const std::string& path, const std::string& caption)
{
    HelpShown.push_back({path, caption});
}

// ---- Controls ----------------------------------------------------------

TRecordingControlPeer::TRecordingControlPeer(TKind kind, TControl& control,
                                             TRecordingControlPeer* parent)
    : Kind(kind), Control(control), Parent(parent)
{
    Update();
}

void TRecordingControlPeer::SetBounds(int left, int top, int width, int height)
{
    // Kept as edges: left 10 and width 30 give a right edge of 40, itself outside.
    Bounds = {left, top, left + width, top + height};
}

void TRecordingControlPeer::Update()
{
    // Copies the control's state as it is now; a later change shows here after the next Update.
    // Kinds without a branch keep their fields as they were.
    if (auto* bar = dynamic_cast<TStatusBar*>(&Control))
        Text = bar->SimpleText();
    else if (auto* label = dynamic_cast<TLabel*>(&Control))
        Text = label->Caption;
    else if (auto* button = dynamic_cast<TButton*>(&Control))
        Text = button->Caption;
    else if (auto* toolButton = dynamic_cast<TToolButton*>(&Control)) {
        const auto* toolBar = dynamic_cast<const TToolBar*>(toolButton->Parent());
        ToolTip = toolBar && toolBar->ShowHint ? toolButton->EffectiveHint() : std::string();
        AccessibleName = toolButton->AccessibleName();
        ImageIndex =
            toolBar && toolBar->Images && toolButton->Action ? toolButton->Action->ImageIndex : -1;
    }
}

TSize TRecordingControlPeer::PreferredSize(int width) const
{
    // Fixed measures, with each byte of the text counted as one character, keep layouts
    // independent of installed fonts.
    constexpr int charWidth = 6, lineHeight = 13;
    if (width <= 0)
        return {charWidth * static_cast<int>(Text.size()), lineHeight};
    // Greedy wrapping at spaces; a word longer than the width has a line of its own.
    std::istringstream words(Text);
    std::string word;
    int lines = 0, used = 0;
    while (words >> word) {
        const int length = charWidth * static_cast<int>(word.size());
        // At width 60, "Save all files now" puts "Save all" on the first line (24 + 6 + 18 = 48);
        // "files" would reach 84 and opens a second, where "now" ends at 54. The height is 26.
        if (lines == 0 || used + charWidth + length > width) {
            ++lines;
            used = length;
        } else {
            used += charWidth + length;
        }
    }
    // An empty text still takes one line.
    return {width, lineHeight * std::max(lines, 1)};
}

void TRecordingControlPeer::Click()
{
    if (auto* toolButton = dynamic_cast<TToolButton*>(&Control))
        RunHandler([&] { toolButton->Click(); });
    else if (auto* button = dynamic_cast<TButton*>(&Control))
        RunHandler([&] { button->Click(); });
}

// ---- Menu items --------------------------------------------------------

TRecordingMenuItemPeer::TRecordingMenuItemPeer(TMenuItem& item, TRecordingMenuItemPeer* parent,
                                               TShortCut key, const TImageList* images)
    : Item(item), Parent(parent), Separator(item.Caption() == "-"), Key(key), Images(images),
      ImageIndex(item.EffectiveImageIndex())
{
    Update();
    // Set once: Update renews the caption alone, and whether the item is a separator is settled at
    // construction as well.
    Hint = Separator ? std::string() : item.EffectiveHint();
}

void TRecordingMenuItemPeer::Update()
{
    Caption = Separator ? std::string("-") : Item.EffectiveCaption();
}

// ---- Form --------------------------------------------------------------

TRecordingFormPeer::TRecordingFormPeer(TForm& form) : Form(form), Device(1, 1)
{
}

TRecordingFormPeer::~TRecordingFormPeer()
{
    *Alive = false;
}

void TRecordingFormPeer::ClearSurface(TColor color)
{
    // The log starts afresh with every paint: it holds what the paint drew.
    Device.FillRect({0, 0, std::max(ClientWidth, 0), std::max(ClientHeight, 0)}, color);
    // Cleared after the fill, so the background itself isn't in the log.
    Device.ClearLog();
}

void TRecordingFormPeer::PostPaint()
{
    // The task may run after this peer is gone, so it captures the form and its own hold on the
    // Alive flag, not the peer; the destructor's false keeps it from touching the form.
    TForm* form = &Form;
    RecordingBackend().Post([alive = Alive, form] {
        if (*alive)
            form->HandlePostedPaint();
    });
}

void TRecordingFormPeer::SetIcon(const TBytes& picture)
{
    if (!IsPng(picture))
        throw Exception("the icon is not a readable image");
    HasIcon = true;
}

bool TRecordingFormPeer::SetBounds(int left, int top, int clientWidth, int clientHeight,
                                   TColor color)
{
    Left = left;
    Top = top;
    // A mere move keeps the surface. True tells the caller that a new one, filled with color, has
    // replaced the old drawing and its log.
    if (clientWidth == ClientWidth && clientHeight == ClientHeight)
        return false;
    ClientWidth = clientWidth;
    ClientHeight = clientHeight;
    Device = TRecordingDevice(clientWidth, clientHeight, color);
    return true;
}

void TRecordingFormPeer::Show()
{
    if (Shown)
        return;
    // Set before the form hears of it, so that a Show from within its handler returns at once.
    Shown = true;
    Form.HandleShown();
}

void TRecordingFormPeer::Activate(TControl* focus)
{
    if (focus)
        Focused = focus;
}

TPoint TRecordingFormPeer::ClientToScreen(TPoint client) const
{
    const int top =
        Top + TForm::FrameWidth + TForm::CaptionHeight + (HasMenuBar ? TForm::MenuHeight : 0);
    return {Left + TForm::FrameWidth + client.X, top + client.Y};
}

TPoint TRecordingFormPeer::ScreenToClient(TPoint screen) const
{
    // Derived from the opposite conversion, so the two agree with and without a menu bar.
    const TPoint origin = ClientToScreen({0, 0});
    return {screen.X - origin.X, screen.Y - origin.Y};
}

void TRecordingFormPeer::CreateMenuBar()
{
    HasMenuBar = true;
    MenuBar.clear();
}

std::unique_ptr<TMenuItemPeer> TRecordingFormPeer::CreateMenuItem(TMenuItem& item,
                                                                  TMenuItemPeer* parent,
                                                                  TShortCut key,
                                                                  const TImageList* images)
{
    // The parent must be a peer made by this backend, as the cast isn't checked; null puts the
    // item on the bar itself.
    auto* owner = static_cast<TRecordingMenuItemPeer*>(parent);
    auto peer = std::make_unique<TRecordingMenuItemPeer>(item, owner, key, images);
    (owner ? owner->Children : MenuBar).push_back(peer.get());
    // The caller owns the peer; the menu tree holds a plain pointer to it.
    return peer;
}

void TRecordingFormPeer::AddShortCut(TShortCut key, TAction& action)
{
    ShortCuts.emplace_back(key, &action);
}

namespace {

using TKind = TRecordingControlPeer::TKind;

std::unique_ptr<TControlPeer> MakeControl(TKind kind, TControl& control, TControlPeer* parent)
{
    return std::make_unique<TRecordingControlPeer>(kind, control,
                                                   static_cast<TRecordingControlPeer*>(parent));
}

} // namespace

std::unique_ptr<TControlPeer> TRecordingFormPeer::CreateStatusBar(TStatusBar& bar,
                                                                  TControlPeer* parent)
{
    return MakeControl(TKind::StatusBar, bar, parent);
}

std::unique_ptr<TControlPeer> TRecordingFormPeer::CreateToolBar(TToolBar& bar, TControlPeer* parent)
{
    return MakeControl(TKind::ToolBar, bar, parent);
}

std::unique_ptr<TControlPeer> TRecordingFormPeer::CreateToolButton(TToolButton& button,
                                                                   TControlPeer* parent)
{
    return MakeControl(TKind::ToolButton, button, parent);
}

std::unique_ptr<TControlPeer> TRecordingFormPeer::CreatePanel(TPanel& panel, TControlPeer* parent)
{
    return MakeControl(TKind::Panel, panel, parent);
}

std::unique_ptr<TControlPeer> TRecordingFormPeer::CreateImage(TImage& image, TControlPeer* parent)
{
    // An image without a picture is allowed.
    if (image.Picture.Data && !IsPng(image.Picture))
        throw Exception("the picture is not a readable image");
    return MakeControl(TKind::Image, image, parent);
}

std::unique_ptr<TControlPeer> TRecordingFormPeer::CreateLabel(TLabel& label, TControlPeer* parent)
{
    return MakeControl(TKind::Label, label, parent);
}

std::unique_ptr<TControlPeer> TRecordingFormPeer::CreateButton(TButton& button,
                                                               TControlPeer* parent)
{
    return MakeControl(TKind::Button, button, parent);
}

// ---- The user ----------------------------------------------------------

namespace {

// The form hears the pointer only over its own surface: not outside the
// client area, not over a control lying on it.
bool OverSurface(const TForm& form, int x, int y)
{
    if (x < 0 || y < 0 || x >= form.ClientWidth() || y >= form.ClientHeight())
        return false;
    for (TComponent* component : form.Components()) {
        // Only controls lying directly on the form are tested; one inside another is left to its
        // parent's rectangle.
        auto* control = dynamic_cast<TControl*>(component);
        if (control && !control->Parent() && control->Peer() &&
            Contains(RecordingPeerOf(*control).Bounds, x, y))
            return false;
    }
    return true;
}

} // namespace

void TRecordingFormPeer::MovePointer(int x, int y, TShiftState shift)
{
    // The cursor moves even when the form doesn't hear of it, and before the handler, which may
    // ask for it.
    RecordingBackend().Cursor = ClientToScreen({x, y});
    if (OverSurface(Form, x, y))
        Form.HandlePointerMove(shift, x, y);
}

void TRecordingFormPeer::DoubleClick(int x, int y)
{
    // The double click carries no position, so the move goes first. Its handler may change the
    // controls, hence the second test of the surface.
    MovePointer(x, y);
    if (OverSurface(Form, x, y))
        Form.HandleDoubleClick();
}

void TRecordingFormPeer::Drop(const std::vector<std::string>& paths)
{
    if (DropsAccepted && !paths.empty())
        Form.HandleDrop(paths);
}

bool TRecordingFormPeer::PressKey(TShortCut key)
{
    // Enter without modifiers is offered to the form first. After that come menu items, then the
    // form's shortcuts, and a key nobody claimed ends as a plain key press.
    if (key == 0x0D && Form.HandleEnter())
        return true;
    TRecordingMenuItemPeer* found = nullptr;
    VisitItems(MenuBar, [&](TRecordingMenuItemPeer& item) {
        // The walk can't be stopped, so the first match in menu order is kept, and it is clicked
        // after the walk because its handler may rebuild the menu.
        if (!found && item.Key == key)
            found = &item;
    });
    if (found) {
        ClickMenuItem(found->Item);
        return true;
    }
    for (auto& [shortCut, action] : ShortCuts)
        if (shortCut == key) {
            action->Execute();
            // Leaving right after the action matters, as it may have changed the list being
            // walked.
            return true;
        }
    TShiftState shift = 0;
    if (key & scShift)
        shift |= ssShift;
    if (key & scCtrl)
        shift |= ssCtrl;
    if (key & scAlt)
        shift |= ssAlt;
    // The low byte is the key, the rest its modifiers: scCtrl | 0x53 arrives as 0x53 with ssCtrl.
    return Form.HandleKeyDown(static_cast<std::uint16_t>(key & 0xFFu), shift);
}

void TRecordingFormPeer::HoverMenuItem(TMenuItem& item)
{
    if (item.Caption() != "-")
        Form.ShowHint(item.EffectiveHint());
}

void TRecordingFormPeer::ClickMenuItem(TMenuItem& item)
{
    // Only a command runs: a separator or a sub-menu's title does nothing.
    if (item.Caption() != "-" && item.Items.empty())
        RunHandler([&] { item.Click(); });
}
