#pragma once
// The controls a form description can hold. Their state lives here; the
// backend mirrors it onto real widgets.
#include <memory>
#include <string>

#include "Classes.h"
#include "Types.h"

class TForm;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // Bounds in the parent's client pixels (a form's are outer screen pixels).
    int Left() const { return Left_; }
    int Top() const { return Top_; }
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    virtual void SetBounds(int left, int top, int width, int height);

    const std::string& Hint() const { return Hint_; }
    void SetHint(const std::string& hint);

    // Backend peer; opaque to the program.
    struct TPeer;
    TPeer* Peer() const { return Peer_.get(); }
    void SetPeer(std::unique_ptr<TPeer> peer);

protected:
    virtual void BoundsChanged() {}
    int Left_ = 0, Top_ = 0, Width_ = 0, Height_ = 0;
    std::string Hint_;
    std::unique_ptr<TPeer> Peer_;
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

protected:
    void BoundsChanged() override;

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
    std::vector<TMenuItem*> Items;  // sub-items, in order
    // Runs OnClick, or the action, with the item as sender.
    void Click();

    struct TPeer;
    TPeer* Peer() const { return Peer_.get(); }
    void SetPeer(std::unique_ptr<TPeer> peer);

private:
    std::string Caption_;
    std::unique_ptr<TPeer> Peer_;
};

class TMainMenu : public TComponent {
public:
    using TComponent::TComponent;
    TImageList* Images = nullptr;
    std::vector<TMenuItem*> Items;  // top-level items, in order
};

class TToolBar : public TControl {
public:
    using TControl::TControl;
    TImageList* Images = nullptr;
};

class TToolButton : public TControl {
public:
    using TControl::TControl;
    TAction* Action = nullptr;
    // The hint shown: the button's own, else the action's.
    std::string EffectiveHint() const;
    void Click();
};

class TPanel : public TControl {
public:
    using TControl::TControl;
};

class TImage : public TControl {
public:
    using TControl::TControl;
    TBytes Picture;
};

class TLabel : public TControl {
public:
    using TControl::TControl;
    std::string Caption;
    bool WordWrap = false;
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
