// TForm: outer and client sizes, painting, closing and the modal loop, on
// whatever backend the form's peer comes from.
#include "platform/Forms.h"
#include "platform/Peers.h"

#include <algorithm>

#include "platform/Services.h"
#include "platform/ShellApi.h"

TForm::TForm(TComponent* owner) : TControl(owner)
{
    Application->Initialize();
    FormPeer_ = Backend().CreateFormPeer(*this);
    Canvas_.SetDevice(&FormPeer_->Surface());
}

TForm::~TForm()
{
    // Controls first, while the window they lie in still exists.
    DestroyComponents();
    Application->FormDestroyed(this);
    FormPeer_.reset();
}

int TForm::ClientWidth() const
{
    return Width_ - 2 * FrameWidth;
}

int TForm::ClientHeight() const
{
    return Height_ - 2 * FrameWidth - CaptionHeight - (Menu_ ? MenuHeight : 0);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    Left_ = left;
    Top_ = top;
    Asked_ = {left, top};
    Width_ = Constraints.Width(width);
    Height_ = Constraints.Height(height);
    BoundsChanged();
}

void TForm::BoundsChanged()
{
    // A new size is painted at the next turn of the loop, a move is not.
    if (FormPeer_->SetBounds(Left_, Top_, std::max(ClientWidth(), 0), std::max(ClientHeight(), 0),
                             ResolveColor(Color)))
        Invalidate();
    // A shown window that grows stays on its screen.
    if (Visible())
        KeepOnScreen(false);
}

// The real window's position, wherever the user or the window manager has
// put it since, so that SetBounds(Left, Top, ...) keeps it there.
int TForm::Left() const
{
    return FormPeer_->Position().X;
}

int TForm::Top() const
{
    return FormPeer_->Position().Y;
}

void TForm::KeepOnScreen(bool fromAsked)
{
    // A position chosen for a larger screen, for a scale of 1 or for a
    // smaller layout would put the window partly off this one: it moves
    // left, then up, just far enough, and no further than the area's
    // top-left corner. The outer size counts the frame: the display's where
    // it has told it, else the form's own, which guesses it.
    if (Placing_)
        return;
    const TRect area = FormPeer_->ScreenArea();
    const TSize outer = FormPeer_->OuterSize();
    const int width = outer.Width > 0 ? outer.Width : Width();
    const int height = outer.Height > 0 ? outer.Height : Height();
    const TPoint now{Left(), Top()};
    const TPoint from = fromAsked ? Asked_ : now;
    const int left = std::clamp(from.X, area.Left, std::max(area.Left, area.Right - width));
    const int top = std::clamp(from.Y, area.Top, std::max(area.Top, area.Bottom - height));
    if (left != now.X || top != now.Y) {
        Placing_ = true;
        Left_ = left;
        Top_ = top;
        BoundsChanged();
        Placing_ = false;
    }
}

void TForm::HandleScaleChanged()
{
    if (Visible())
        KeepOnScreen(false);
}

void TForm::SetCaption(const std::string& caption)
{
    Caption_ = caption;
    FormPeer_->SetCaption(caption);
}

TCanvas& TForm::Canvas()
{
    return Canvas_;
}

void TForm::PaintNow()
{
    if (Painting_)
        return; // a Repaint from inside OnPaint
    Painting_ = true;
    FormPeer_->ClearSurface(ResolveColor(Color));
    if (OnPaint)
        RunHandler([&] { OnPaint(this); });
    Painting_ = false;
    FormPeer_->ShowSurface();
}

void TForm::Repaint()
{
    PaintNow();
}

void TForm::Invalidate()
{
    // Once, however often asked before the loop comes round.
    if (PaintQueued_)
        return;
    PaintQueued_ = true;
    FormPeer_->PostPaint();
}

void TForm::HandlePostedPaint()
{
    PaintQueued_ = false;
    PaintNow();
}

void TForm::HandleShown()
{
    // Just shown by the program, at the position it asked for: now that the
    // frame is known, the guess of the show may have moved it further than
    // needed.
    KeepOnScreen(true);
    PaintNow();
    if (ActiveControl)
        FormPeer_->Activate(ActiveControl);
}

void TForm::Show()
{
    if (!FormPeer_->Visible())
        KeepOnScreen(false);
    FormPeer_->Show();
}

void TForm::Hide()
{
    FormPeer_->Hide();
}

bool TForm::Visible() const
{
    return FormPeer_->Visible();
}

void TForm::Close()
{
    if (Modal_) {
        if (ModalResult == mrNone)
            ModalResult = mrCancel;
        return; // the modal loop hides the form
    }
    Hide();
    if (Application->MainForm() == this)
        Application->Terminate();
}

int TForm::ShowModal()
{
    ModalResult = mrNone;
    if (int answer = mrNone; ServiceCalls.AnswerModal && ServiceCalls.AnswerModal(*this, answer)) {
        ModalResult = answer;
        return ModalResult;
    }
    // Modality takes effect when the window is shown.
    Hide();
    FormPeer_->SetModal(true);
    Modal_ = true;
    Show();
    FormPeer_->Activate(nullptr);
    // As the original platform does: run until a button, Close or the
    // program sets ModalResult.
    while (ModalResult == mrNone && Visible() && !Application->Terminated())
        Backend().ProcessEvents(true);
    if (ModalResult == mrNone)
        ModalResult = mrCancel;
    Modal_ = false;
    Hide();
    FormPeer_->SetModal(false);
    return ModalResult;
}

TPoint TForm::ScreenToClient(TPoint screen) const
{
    return FormPeer_->ScreenToClient(screen);
}

TPoint TForm::ClientToScreen(TPoint client) const
{
    return FormPeer_->ClientToScreen(client);
}

void TForm::Dispatch(TMessage&)
{
}

void TForm::SetAccessibleTables(TAccessibleTables* tables)
{
    FormPeer_->SetAccessibleTables(tables);
}

void TForm::AccessibleTablesChanged()
{
    FormPeer_->AccessibleTablesChanged();
}

void TForm::AccessibleFocus(int table, int column, int row)
{
    FormPeer_->AccessibleFocus(table, column, row);
}

void TForm::ShowHint(const std::string& hint)
{
    for (TComponent* component : Components())
        if (auto* bar = dynamic_cast<TStatusBar*>(component); bar && bar->AutoHint) {
            bar->SetSimpleText(hint);
            return;
        }
}

TButton* TForm::DefaultButton() const
{
    for (TComponent* component : Components())
        if (auto* button = dynamic_cast<TButton*>(component); button && button->Default)
            return button;
    return nullptr;
}

// ---- What the backend reports ------------------------------------------

void TForm::HandlePointerMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        RunHandler([&] { OnMouseMove(this, shift, x, y); });
}

void TForm::HandleDoubleClick()
{
    if (OnDblClick)
        RunHandler([&] { OnDblClick(this); });
}

void TForm::HandleDrop(const std::vector<std::string>& paths)
{
    const HDROP drop = MakeDrop(paths);
    TMessage message;
    message.Msg = WM_DROPFILES;
    message.WParam = drop;
    RunHandler([&] { Dispatch(message); });
    // The handler normally finished the drop itself; this is for one that
    // did not, or threw.
    DragFinish(drop);
}

void TForm::HandleCloseRequest()
{
    // The form decides: the main form ends the application, a modal one ends
    // its loop, another one hides. A close asked for during busy work also
    // ends that work.
    ++Application->CloseRequests_;
    RunHandler([&] { Close(); });
}

bool TForm::HandleEnter()
{
    TButton* button = DefaultButton();
    if (!button || !button->Peer())
        return false;
    RunHandler([&] { button->Click(); });
    return true;
}

bool TForm::HandleKeyDown(std::uint16_t key, TShiftState shift)
{
    if (OnKeyDown) {
        RunHandler([&] { OnKeyDown(this, key, shift); });
        if (key == 0)
            return true;
    }
    // Whatever Shift or Ctrl say: Esc is the way out of a modal box.
    if (key == vkEscape && !(shift & ssAlt) && Modal_) {
        RunHandler([&] { Close(); });
        return true;
    }
    return false;
}

// ---- Drop --------------------------------------------------------------

void DragAcceptFiles(TForm* form, bool accept)
{
    if (form)
        form->FormPeer().AcceptDrops(accept);
}
