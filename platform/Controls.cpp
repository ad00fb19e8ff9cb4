// The controls' behaviour; their widgets are the backend's peers.
#include "platform/Controls.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/Peers.h"
#include "platform/Services.h"

namespace {

// The form a component belongs to, through its owners.
TForm* OwnerForm(const TComponent* component)
{
    // The search starts at the owner, so a form passed in does not find itself. A null component
    // yields nullptr.
    for (TComponent* owner = component ? component->Owner() : nullptr; owner;
         owner = owner->Owner())
        if (auto* form = dynamic_cast<TForm*>(owner))
            return form;
    return nullptr;
}

std::string WithoutAccessKey(const std::string& caption)
{
    std::string plain;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // "&File" becomes "File" and "A&&B" becomes "A&B". An ampersand at the very end has
        // nothing to mark and is kept.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i; // "&&" is a literal ampersand, "&x" marks x
        plain += caption[i];
    }
    return plain;
}

} // namespace

// ---- TControl ----------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner)
{
}

// Defined here because deleting the widget through unique_ptr needs the complete TControlPeer,
// which the header only declares.
TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height)
{
    Left_ = left;
    Top_ = top;
    Width_ = Constraints.Width(width);
    Height_ = Constraints.Height(height);
    // The stored size may be negative, but the widget is given at least 0. BoundsChanged comes
    // last, so an override sees the new bounds both in the fields and on the widget.
    if (Peer_)
        Peer_->SetBounds(Left_, Top_, std::max(Width_, 0), std::max(Height_, 0));
    BoundsChanged();
}

void TControl::SetHint(const std::string& hint)
{
    Hint_ = hint;
    if (Peer_)
        Peer_->Update();
}

void TControl::SetPeer(std::unique_ptr<TControlPeer> peer)
{
    // The assignment destroys any previous widget before the hook runs. Passing null just removes
    // the widget.
    Peer_ = std::move(peer);
    if (Peer_)
        PeerCreated();
}

// ---- TStatusBar --------------------------------------------------------

void TStatusBar::SetSimpleText(const std::string& text)
{
    SimpleText_ = text;
    if (Peer_)
        Peer_->Update();
}

// ---- TLabel ------------------------------------------------------------

void TLabel::PeerCreated()
{
    // A label sizes itself: one line, or its lines within its width.
    if (WordWrap) {
        // A width of 0 asks for a single unwrapped line, as in the other branch, so a wrapping
        // label asks for at least 1.
        const TSize size = Peer_->PreferredSize(std::max(Width_, 1));
        SetBounds(Left_, Top_, Width_, size.Height);
    } else {
        const TSize size = Peer_->PreferredSize(0);
        SetBounds(Left_, Top_, size.Width, size.Height);
    }
}

// ---- Actions and menu items --------------------------------------------

void TAction::Execute()
{
    if (OnExecute)
        RunHandler([&] { OnExecute(this); });
}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetCaption(const std::string& caption)
{
    Caption_ = caption;
    if (Peer_)
        Peer_->Update();
}

void TMenuItem::Click()
{
    // An item's own handler replaces the action; the two never both run. The handler gets the item
    // as sender, whereas an action passes itself.
    if (OnClick)
        OnClick(this);
    else if (Action)
        Action->Execute();
}

std::string TMenuItem::EffectiveCaption() const
{
    // Without an action the item's own caption is returned even when empty, so Action is never
    // dereferenced when null. The three getters below follow the same scheme.
    return !Caption_.empty() || !Action ? Caption_ : Action->Caption;
}

std::string TMenuItem::EffectiveHint() const
{
    return !Hint.empty() || !Action ? Hint : Action->Hint;
}

TShortCut TMenuItem::EffectiveShortCut() const
{
    return ShortCut != 0 || !Action ? ShortCut : Action->ShortCut;
}

int TMenuItem::EffectiveImageIndex() const
{
    return ImageIndex >= 0 || !Action ? ImageIndex : Action->ImageIndex;
}

const TImageList* TMenuItem::EffectiveImages(const TMainMenu& menu) const
{
    // The action list's pictures serve only when the menu has none and the index comes from the
    // action too, since an item's own index refers to the menu's pictures. With menu pictures set,
    // even an action's index counts in them. The result may be nullptr.
    if (!menu.Images && ImageIndex < 0 && Action && Action->ActionList)
        return Action->ActionList->Images;
    return menu.Images;
}

void TMenuItem::SetPeer(std::unique_ptr<TMenuItemPeer> peer)
{
    Peer_ = std::move(peer);
}

// ---- Tool buttons ------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TControl(owner)
{
    Width_ = 23;
    Height_ = 22;
}

std::string TToolButton::EffectiveHint() const
{
    return !Hint_.empty() || !Action ? Hint_ : Action->Hint;
}

std::string TToolButton::AccessibleName() const
{
    const std::string hint = EffectiveHint();
    if (hint.empty() && Action)
        return WithoutAccessKey(Action->Caption);
    return hint;
}

void TToolButton::Click()
{
    if (Action)
        Action->Execute();
}

// ---- Buttons -----------------------------------------------------------

void TButton::Click()
{
    // A modal result closes the form's modal loop.
    if (ModalResult != mrNone)
        if (TForm* form = OwnerForm(this))
            form->ModalResult = ModalResult;
}

// ---- Open dialog -------------------------------------------------------

bool TOpenDialog::Execute()
{
    return ServiceCalls.OpenDialog(*this);
}
