#include "app/Tolvane.h"

#include "app/About.h"
#include "app/ScanProgress.h"
#include "platform/Clipbrd.h"
#include "platform/ShellApi.h"

TTolvaneForm* TolvaneForm = nullptr;

TMethodTable TTolvaneForm::PublishedMethods()
{
    const auto notify = [this](void (TTolvaneForm::*method)(TObject*)) {
        return [this, method](TObject* sender) { (this->*method)(sender); };
    };
    TMethodTable methods;
    methods.Notify = {
        {"FormPaint", notify(&TTolvaneForm::FormPaint)},
        {"FileOpen1Execute", notify(&TTolvaneForm::FileOpen1Execute)},
        {"ResetDisplay", notify(&TTolvaneForm::ResetDisplay)},
        {"FileExit1Execute", notify(&TTolvaneForm::FileExit1Execute)},
        {"HelpAbout1Execute", notify(&TTolvaneForm::HelpAbout1Execute)},
        {"CallHelpSystem", notify(&TTolvaneForm::CallHelpSystem)},
        {"FormDblClick", notify(&TTolvaneForm::FormDblClick)},
        {"ExtensionClick", notify(&TTolvaneForm::ExtensionClick)},
    };
    methods.MouseMove = {
        {"OnMouseMove", [this](TObject* sender, TShiftState shift, int x,
                               int y) { OnMouseMove(sender, shift, x, y); }},
    };
    methods.Key = {
        {"FormKeyDown", [this](TObject* sender, std::uint16_t& key,
                               TShiftState shift) { FormKeyDown(sender, key, shift); }},
    };
    return methods;
}

TTolvaneForm::TTolvaneForm(TComponent* owner) : TForm(owner)
{
    ApplyDescription(TolvaneFormDescription(), PublishedMethods());
    LeftStatusBar = Bind<TStatusBar>("LeftStatusBar");
    RightStatusBar = Bind<TStatusBar>("RightStatusBar");
    MainMenu1 = Bind<TMainMenu>("MainMenu1");
    ToolBar1 = Bind<TToolBar>("ToolBar1");
    ToolButton1 = Bind<TToolButton>("ToolButton1");
    ActionList1 = Bind<TActionList>("ActionList1");
    FileOpen1 = Bind<TAction>("FileOpen1");
    FileReset = Bind<TAction>("FileReset");
    FileExit1 = Bind<TAction>("FileExit1");
    ImageList1 = Bind<TImageList>("ImageList1");
    OpenDialog = Bind<TOpenDialog>("OpenDialog");
    Extension = Bind<TMenuItem>("Extension");

    InitLayout(Width(), Height(), LeftStatusBar->Width());
    DragAcceptFiles(this, true);
    SetAccessibleTables(&CursorTables);
}

TTolvaneForm::~TTolvaneForm()
{
    SetAccessibleTables(nullptr);
    ByteGrid.reset();
    ColumnHeader.reset();
    RowHeader.reset();
    BitGrid.reset();
    BothNeitherGrid.reset();
    ClearSetGrid.reset();
    DifferSameGrid.reset();
    AtLeastOneGrid.reset();
    DragAcceptFiles(this, false);
}

void TTolvaneForm::Dispatch(TMessage& message)
{
    if (message.Msg == WM_DROPFILES)
        WMDropFiles(message);
    else
        TForm::Dispatch(message);
}

void TTolvaneForm::FormPaint(TObject*)
{
    PaintAnalysis(Canvas());
    CursorPainted();
}

void TTolvaneForm::FileOpen1Execute(TObject*)
{
    if (OpenDialog->Execute())
        OpenTheSelectedFile(OpenDialog->FileName);
}

void TTolvaneForm::OpenTheSelectedFile(const std::string& path)
{
    TScanStatus status = ssAnalysed;
    const bool shown = Visible();
    {
        TBusyCursor busy;
        TScanProgress progress(*this);
        status = AnalyseFile(path, &progress);
    }
    // Closed while the scan ran, which stopped it: the window is gone, and
    // nothing of the file is shown or said.
    if (Application->Terminated() || (shown && !Visible()))
        return;
    if (status != ssAnalysed && status != ssCancelled)
        ShowMessage(ScanFailureMessage(status));
    // Also after a failure, once the message has been read: the surface is
    // retained, so nothing else would ever replace the old picture.
    Repaint();
    TrackThePointer();
}

void TTolvaneForm::ResetDisplay(TObject*)
{
    ClearAnalysis();
    Repaint();
    TrackThePointer();
}

void TTolvaneForm::TrackThePointer()
{
    // The status texts describe what lies under the pointer in the current
    // analysis and layout: after any change of them they are set as a
    // pointer event at the pointer's position would set them, and emptied
    // when it is elsewhere. Only the texts: the path strip, the marker and
    // the captions wait for the pointer to move. While the keyboard cursor
    // is shown, they are those of its cell.
    if (CursorAnalysisChanged())
        return;
    TPoint point;
    if (GetCursorPos(&point)) {
        point = ScreenToClient(point);
        if (point.X >= 0 && point.Y >= 0 && point.X < ClientWidth() && point.Y < ClientHeight()) {
            const TPointerTarget target = PointerTargetAt(point.X, point.Y);
            LeftStatusBar->SetSimpleText(target.LeftText);
            RightStatusBar->SetSimpleText(target.RightText);
            return;
        }
    }
    LeftStatusBar->SetSimpleText("");
    RightStatusBar->SetSimpleText("");
}

void TTolvaneForm::WMDropFiles(TMessage& message)
{
    // The name is taken whole, however long: the drop tells its length first.
    const auto drop = static_cast<HDROP>(message.WParam);
    std::string name;
    const bool any = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0) > 0;
    if (any) {
        const unsigned length = DragQueryFile(drop, 0, nullptr, 0);
        name.resize(length + 1);
        const unsigned copied = DragQueryFile(drop, 0, name.data(), length + 1);
        name.resize(copied);
    }
    DragFinish(drop);
    if (any)
        OpenTheSelectedFile(name);
}

void TTolvaneForm::FileExit1Execute(TObject*)
{
    Close();
}

void TTolvaneForm::HelpAbout1Execute(TObject*)
{
    AboutBox->ShowModal();
}

void TTolvaneForm::CallHelpSystem(TObject*)
{
    Application->HelpFile = "Tolvane.hlp";
    Application->HelpCommand(3, 0);
}

void TTolvaneForm::OnMouseMove(TObject*, TShiftState, int x, int y)
{
    CursorPointerMoved(x, y);
    TrackAt(x, y);
}

void TTolvaneForm::TrackAt(int x, int y)
{
    const TTrackResult result = TrackPointer(x, y);
    DrawTrackActions(Canvas(), result.Actions);
    LeftStatusBar->SetSimpleText(result.LeftText);
    RightStatusBar->SetSimpleText(result.RightText);
}

void TTolvaneForm::FormDblClick(TObject*)
{
    TPoint point;
    GetCursorPos(&point);
    DoubleClickAtPoint(ScreenToClient(point));
}

void TTolvaneForm::DoubleClickAtPoint(TPoint point)
{
    const TDoubleClickResult result = DoubleClickAt(point.X, point.Y);
    DrawTrackActions(Canvas(), result.Actions);
    if (result.What == TDoubleClick::CopyPath)
        Clipboard()->SetTextBuf(PathText.c_str());
}

void TTolvaneForm::ExtensionClick(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        item = Extension;
    const auto bounds = [](const TControl& control) {
        return TBounds{control.Left(), control.Top(), control.Width(), control.Height()};
    };
    const TLayoutSwitch next =
        SwitchLayout(bounds(*LeftStatusBar), bounds(*RightStatusBar), Constraints);
    SetBounds(Left(), Top(), next.WindowWidth, next.WindowHeight);
    for (auto [bar, to] :
         {std::pair{LeftStatusBar, next.LeftBar}, std::pair{RightStatusBar, next.RightBar}})
        bar->SetBounds(to.Left, to.Top, to.Width, to.Height);
    item->SetCaption(next.Caption);
    CursorLayoutSwitched();
    // The new size is painted once the handler has returned, in the new layout.
    Invalidate();
    TrackThePointer();
}
