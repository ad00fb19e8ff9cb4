#pragma once
// The controls a form description can hold. Their state lives here; the
// backend mirrors it onto real widgets.
#include <memory>
#include <string>

#include "platform/Classes.h"
#include "platform/Types.h"

class TControlPeer;
class TForm;
class TMainMenu;
class TMenuItemPeer;

// Size limits of a control; 0 is no limit. A size above the maximum becomes
// the maximum, otherwise one below the minimum becomes the minimum.
struct TSizeConstraints {
    int MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
    static int Apply(int size, int minimum, int maximum)
    {
        if (maximum > 0 && size > maximum)
            return maximum;
        if (minimum > 0 && size < minimum)
            return minimum;
        return size;
    }
    int Width(int width) const { return Apply(width, MinWidth, MaxWidth); }
    int Height(int height) const { return Apply(height, MinHeight, MaxHeight); }
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // Bounds in the parent's client pixels (a form's are outer screen pixels).
    virtual int Left() const { return Left_; }
    virtual int Top() const { return Top_; }
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // Applies Constraints, then moves the control's widget.
    virtual void SetBounds(int left, int top, int width, int height);
    TSizeConstraints Constraints;

    // The control this one lies in; nullptr for the form's own client area.
    TControl* Parent() const { return Parent_; }
    void SetParent(TControl* parent) { Parent_ = parent; }

    const std::string& Hint() const { return Hint_; }
    void SetHint(const std::string& hint);

    // The backend's widget; opaque to the program.
    TControlPeer* Peer() const { return Peer_.get(); }
    // Takes the widget and lets the control adapt to it (a label sizes itself).
    void SetPeer(std::unique_ptr<TControlPeer> peer);

protected:
    virtual void BoundsChanged() {}
    virtual void PeerCreated() {}
    int Left_ = 0, Top_ = 0, Width_ = 0, Height_ = 0;
    TControl* Parent_ = nullptr;
    std::string Hint_;
    std::unique_ptr<TControlPeer> Peer_;
};

// A status bar with one text (SimplePanel). With AutoHint it shows the hint of
// the menu item or tool button under the pointer.
class TStatusBar : public TControl {
public:
    using TControl::TControl;
    const std::string& SimpleText() const { return SimpleText_; }
    void SetSimpleText(const std::string& text);
    bool SimplePanel = true;
    bool AutoHint = false;

private:
    std::string SimpleText_;
};

class TImageList : public TComponent {
public:
    using TComponent::TComponent;
    int ImageWidth = 16, ImageHeight = 16;
    // PNG data by index; indices without an image are empty.
    std::map<int, TBytes> Images;
};

class TActionList : public TComponent {
public:
    using TComponent::TComponent;
    TImageList* Images = nullptr;
};

class TAction : public TComponent {
public:
    using TComponent::TComponent;
    TActionList* ActionList = nullptr; // the list it belongs to (its images)
    std::string Category, Caption, Hint;
    int ImageIndex = -1;
    TShortCut ShortCut = 0;
    TNotifyEvent OnExecute;
    // Runs OnExecute with the action as sender; exceptions are shown.
    void Execute();
};

class TMenuItem : public TComponent {
public:
    using TComponent::TComponent;
    ~TMenuItem() override;
    // The caption as shown, with an '&' before the access key; "-" is a separator.
    const std::string& Caption() const { return Caption_; }
    void SetCaption(const std::string& caption);
    std::string Hint;
    TShortCut ShortCut = 0;
    int ImageIndex = -1;
    TAction* Action = nullptr;
    TNotifyEvent OnClick;
    std::vector<TMenuItem*> Items; // sub-items, in order
    // Runs OnClick, or the action, with the item as sender.
    void Click();
    // What the item shows: its own caption, hint, shortcut and image where it
    // sets them (non-empty, non-zero, not -1), else its action's.
    std::string EffectiveCaption() const;
    std::string EffectiveHint() const;
    TShortCut EffectiveShortCut() const;
    int EffectiveImageIndex() const;

    // The pictures the item shows its image from: the menu's, else, for an
    // image taken from its action, the action list's.
    const TImageList* EffectiveImages(const TMainMenu& menu) const;

    TMenuItemPeer* Peer() const { return Peer_.get(); }
    void SetPeer(std::unique_ptr<TMenuItemPeer> peer);

private:
    std::string Caption_;
    std::unique_ptr<TMenuItemPeer> Peer_;
};

class TMainMenu : public TComponent {
public:
    using TComponent::TComponent;
    TImageList* Images = nullptr;
    std::vector<TMenuItem*> Items; // top-level items, in order
};

class TToolBar : public TControl {
public:
    using TControl::TControl;
    TImageList* Images = nullptr;
    TColor Color = clBtnFace;
    bool ShowHint = false; // buttons show their hints as tooltips
};

// A tool bar button, 23 x 22 unless its bounds say otherwise.
class TToolButton : public TControl {
public:
    explicit TToolButton(TComponent* owner);
    TAction* Action = nullptr;
    // The hint shown: the button's own, else the action's.
    std::string EffectiveHint() const;
    // The name a screen reader gives it: the hint shown, else the action's
    // caption without its access key.
    std::string AccessibleName() const;
    void Click();
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TControl {
public:
    using TControl::TControl;
    TBevelCut BevelOuter = bvRaised;
};

class TImage : public TControl {
public:
    using TControl::TControl;
    TBytes Picture;
};

// A label sizes itself to its text: without WordWrap to one line, with it to
// the lines its Width gives.
class TLabel : public TControl {
public:
    using TControl::TControl;
    std::string Caption;
    bool WordWrap = false;

protected:
    void PeerCreated() override;
};

class TButton : public TControl {
public:
    using TControl::TControl;
    std::string Caption;
    bool Default = false;
    int ModalResult = mrNone;
    void Click();
};

// The file-open dialog. Execute shows it modally; true when the user chose a
// file, whose path is then FileName.
class TOpenDialog : public TComponent {
public:
    using TComponent::TComponent;
    std::string Filter;
    std::string FileName;
    bool Execute();
};
