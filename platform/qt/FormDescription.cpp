// Building a form from its description: components and properties first
// (a property may name a component further down), then the widgets, the
// menu bar, the shortcuts and last the form's bounds.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <cstring>
#include <set>

#include "QtPeers.h"

namespace {

// Turns a table of component descriptions into live components, Qt widgets and a menu bar.
// TForm::ApplyDescription drives a short-lived builder through its passes, and each pass relies on
// the ones before it: references need all components to exist, and the form's height needs to know
// whether there is a menu. The list of created components, each paired with its description,
// carries the work from pass to pass. The form peer holds the set of shortcuts already taken,
// which menu items fill before plain actions are looked at. A description that does not fit ends
// in an exception naming the form and the component at fault.
const char* ClassNameOf(const TComponent* component)
{
    // A null pointer fails each of these casts and ends at the last return. The name goes into
    // error messages and decides nothing.
    if (dynamic_cast<const TStatusBar*>(component)) return "TStatusBar";
    if (dynamic_cast<const TToolBar*>(component)) return "TToolBar";
    if (dynamic_cast<const TToolButton*>(component)) return "TToolButton";
    if (dynamic_cast<const TPanel*>(component)) return "TPanel";
    if (dynamic_cast<const TImage*>(component)) return "TImage";
    if (dynamic_cast<const TLabel*>(component)) return "TLabel";
    if (dynamic_cast<const TButton*>(component)) return "TButton";
    if (dynamic_cast<const TMainMenu*>(component)) return "TMainMenu";
    if (dynamic_cast<const TMenuItem*>(component)) return "TMenuItem";
    if (dynamic_cast<const TActionList*>(component)) return "TActionList";
    if (dynamic_cast<const TAction*>(component)) return "TAction";
    if (dynamic_cast<const TImageList*>(component)) return "TImageList";
    if (dynamic_cast<const TOpenDialog*>(component)) return "TOpenDialog";
    return "a component";
}

// Lives for one ApplyDescription call. It keeps references to the form, the description and the
// method table, so all three must outlast it, and its public steps must run in the order
// ApplyDescription calls them.
class TDescriptionBuilder {
public:
    TDescriptionBuilder(TForm& form, const TFormDesc& description, const TMethodTable& methods)
        : Form_(form), Description_(description), Methods_(methods)
    {
    }

    void CreateComponents();
    void ApplyProperties();
    TMainMenu* Menu() const { return Menu_; }
    void CreateWidgets();
    void RegisterActionShortcuts();
    void ApplyFormBounds();

private:
    // Values noted while the form's properties are read and used at the very end, so their order
    // in the description does not matter. A size of -1 means not given; 0 counts as given, because
    // the later tests are for >= 0.
    struct TFormSettings {
        int Left = 0, Top = 0;
        int ClientWidth = -1, ClientHeight = -1;
        int Width = -1, Height = -1;
        bool Dialog = false;
        bool ScreenCenter = false;
        const TBytes* Icon = nullptr;
    };

    // Gives messages such as: Form description "Main", component "Open": the name is used twice.
    // It does not return, which is why the value readers below can end with it and need no return
    // after it.
    [[noreturn]] void Fail(const std::string& message) const
    {
        throw Exception("Form description \"" + std::string(Description_.Name ? Description_.Name : "") +
                        "\"" + Where_ + ": " + message);
    }
    // The readers take the exact kind of value the property needs and convert nothing between
    // kinds; a mismatch throws.
    long Long(const TProp& prop) const;
    std::string Text(const TProp& prop) const;
    bool Bool(const TProp& prop) const;
    TBytes Bytes(const TProp& prop) const;
    TShortCut ShortCut(const TProp& prop) const;
    TColor Color(const TProp& prop) const { return static_cast<TColor>(Long(prop)); }
    template <class T>
    T* Ref(const TProp& prop, const char* what) const;
    TNotifyEvent Notify(const TProp& prop) const;
    TMouseMoveEvent MouseMove(const TProp& prop) const;
    [[noreturn]] void Unknown(const TProp& prop) const
    {
        Fail("unknown property \"" + std::string(prop.Name ? prop.Name : "") + "\"");
    }

    void ApplyFormProperty(const TProp& prop);
    void ApplyComponent(TComponent& component, const TComponentDesc& description);
    bool ApplyBoundsProperty(TControl& control, const TProp& prop);
    void SetParent(TComponent& component, const char* parent);
    QWidget* CreateWidget(TControl& control, std::set<TControl*>& creating);

    TForm& Form_;
    const TFormDesc& Description_;
    const TMethodTable& Methods_;
    // The middle part of an error message: empty while the form itself is handled, otherwise a
    // comma and the component's name. Each pass sets it before work on a component can fail.
    std::string Where_;
    TFormSettings Settings_;
    TMainMenu* Menu_ = nullptr;
    // In the order of the description, which also becomes the order of menu items under their
    // parent. The second pointer points into the description's own component list, so that list
    // must not change while the builder works.
    std::vector<std::pair<TComponent*, const TComponentDesc*>> Created_;
};

long TDescriptionBuilder::Long(const TProp& prop) const
{
    // get_if matches the stored type exactly, so a bool is refused here and not read as 0 or 1.
    if (const long* value = std::get_if<long>(&prop.Value))
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants a number");
}

std::string TDescriptionBuilder::Text(const TProp& prop) const
{
    // A null text is refused, but an empty one passes, so a caption or hint can be set to nothing
    // on purpose.
    if (const auto* value = std::get_if<const char*>(&prop.Value); value && *value)
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants a text");
}

bool TDescriptionBuilder::Bool(const TProp& prop) const
{
    if (const bool* value = std::get_if<bool>(&prop.Value))
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants true or false");
}

TBytes TDescriptionBuilder::Bytes(const TProp& prop) const
{
    // Both a null pointer and a size of 0 count as no data.
    if (const TBytes* value = std::get_if<TBytes>(&prop.Value); value && value->Data && value->Size)
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants data");
}

TShortCut TDescriptionBuilder::ShortCut(const TProp& prop) const
{
    // Zero means no shortcut and is returned before the key is looked at. For other values the
    // range test stands first, so the cast sees nothing outside 16 bits: 65537 is refused and not
    // cut down to another key. A key that Qt has no sequence for fails here, while the message can
    // still name the property.
    const long value = Long(prop);
    if (value == 0)
        return 0;
    if (value < 0 || value > 0xFFFF || ToKeySequence(static_cast<TShortCut>(value)).isEmpty())
        Fail(std::string("property \"") + prop.Name + "\": unsupported shortcut " +
             std::to_string(value));
    return static_cast<TShortCut>(value);
}

// Finds a component by name and checks its class. It may run only after CreateComponents, since
// the name can belong to a component listed further down. The text in "what" brings its own
// article, as in "an action", because it ends the message.
template <class T>
T* TDescriptionBuilder::Ref(const TProp& prop, const char* what) const
{
    const std::string name = Text(prop);
    TComponent* component = Form_.FindComponent(name);
    if (!component)
        Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
             "\", which is no component of the form");
    T* result = dynamic_cast<T*>(component);
    if (!result)
        Fail(std::string("property \"") + prop.Name + "\" names \"" + name + "\", which is not " +
             what);
    return result;
}

// Looks the handler up by name and returns a copy, so the component does not depend on the table
// afterwards. An entry that holds an empty handler is treated like a missing one.
TNotifyEvent TDescriptionBuilder::Notify(const TProp& prop) const
{
    const std::string name = Text(prop);
    const auto found = Methods_.Notify.find(name);
    if (found == Methods_.Notify.end() || !found->second)
        Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
             "\", which is no method of the form");
    return found->second;
}

// Movement handlers take other arguments and so have a table of their own; the name of a plain
// notify method is not found here.
TMouseMoveEvent TDescriptionBuilder::MouseMove(const TProp& prop) const
{
    const std::string name = Text(prop);
    const auto found = Methods_.MouseMove.find(name);
    if (found == Methods_.MouseMove.end() || !found->second)
        Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
             "\", which is no pointer-movement method of the form");
    return found->second;
}

// ---- Pass 1: components ------------------------------------------------

void TDescriptionBuilder::CreateComponents()
{
    // This pass reads class and name and nothing else. Parents and properties wait until each
    // component can be found.
    for (const TComponentDesc& description : Description_.Components) {
        const std::string className = description.Class ? description.Class : "";
        const std::string name = description.Name ? description.Name : "";
        // Set before the checks, so that even the complaint about a name carries it.
        Where_ = ", component \"" + name + "\"";
        if (name.empty())
            Fail("a component has no name");
        // Later references go by name alone, so a second component of the same name could not be
        // told from the first. The search covers the whole form, including components it had
        // before this call.
        if (Form_.FindComponent(name))
            Fail("the name is used twice");
        TComponent* component = nullptr;
        // Class names are matched letter for letter. A class added here also needs a branch in
        // ApplyComponent, and one in CreateWidget if it is a control.
        if (className == "TStatusBar") component = new TStatusBar(&Form_);
        else if (className == "TToolBar") component = new TToolBar(&Form_);
        else if (className == "TToolButton") component = new TToolButton(&Form_);
        else if (className == "TMainMenu") component = new TMainMenu(&Form_);
        else if (className == "TMenuItem") component = new TMenuItem(&Form_);
        else if (className == "TActionList") component = new TActionList(&Form_);
        else if (className == "TAction") component = new TAction(&Form_);
        else if (className == "TImageList") component = new TImageList(&Form_);
        else if (className == "TOpenDialog") component = new TOpenDialog(&Form_);
        else if (className == "TPanel") component = new TPanel(&Form_);
        else if (className == "TImage") component = new TImage(&Form_);
        else if (className == "TLabel") component = new TLabel(&Form_);
        else if (className == "TButton") component = new TButton(&Form_);
        else
            Fail("unknown class \"" + className + "\"");
        // The name is given after construction; the duplicate test above and the references in the
        // next pass depend on it.
        component->Name = name;
        Created_.emplace_back(component, &description);
    }
    Where_.clear();
}

// ---- Pass 2: properties ------------------------------------------------

void TDescriptionBuilder::ApplyProperties()
{
    Where_.clear();
    // The form's own properties may already name components, as Menu and ActiveControl do, because
    // pass 1 is complete.
    for (const TProp& prop : Description_.Props)
        ApplyFormProperty(prop);
    for (auto& [component, description] : Created_) {
        Where_ = ", component \"" + component->Name + "\"";
        ApplyComponent(*component, *description);
    }
    Where_.clear();
}

// Sorts the form's properties into two kinds: some change the form, its canvas or its window at
// once, the others are noted in Settings_ for ApplyFormBounds. A property given twice keeps its
// last value.
void TDescriptionBuilder::ApplyFormProperty(const TProp& prop)
{
    const std::string name = prop.Name ? prop.Name : "";
    TForm& form = Form_;
    // A reference, so the font properties below change the peer's own canvas and not a copy.
    TCanvas& canvas = form.FormPeer()->Canvas;
    // Position and size are only noted. The outer height depends on whether the form has a menu,
    // and Menu may come later in the list.
    if (name == "Caption") form.SetCaption(Text(prop));
    else if (name == "Left") Settings_.Left = static_cast<int>(Long(prop));
    else if (name == "Top") Settings_.Top = static_cast<int>(Long(prop));
    else if (name == "ClientWidth") Settings_.ClientWidth = static_cast<int>(Long(prop));
    else if (name == "ClientHeight") Settings_.ClientHeight = static_cast<int>(Long(prop));
    else if (name == "Width") Settings_.Width = static_cast<int>(Long(prop));
    else if (name == "Height") Settings_.Height = static_cast<int>(Long(prop));
    else if (name == "MinWidth") form.Constraints.MinWidth = static_cast<int>(Long(prop));
    else if (name == "MaxWidth") form.Constraints.MaxWidth = static_cast<int>(Long(prop));
    else if (name == "MinHeight") form.Constraints.MinHeight = static_cast<int>(Long(prop));
    else if (name == "MaxHeight") form.Constraints.MaxHeight = static_cast<int>(Long(prop));
    else if (name == "Color") form.Color = Color(prop);
    else if (name == "FontName") canvas.Font.Name = Text(prop);
    else if (name == "FontHeight") canvas.Font.Height = static_cast<int>(Long(prop));
    else if (name == "FontColor") canvas.Font.Color = Color(prop);
    else if (name == "OnPaint") form.OnPaint = Notify(prop);
    else if (name == "OnDblClick") form.OnDblClick = Notify(prop);
    else if (name == "OnMouseMove") form.OnMouseMove = MouseMove(prop);
    else if (name == "Menu") Menu_ = Ref<TMainMenu>(prop, "a main menu");
    else if (name == "ActiveControl") form.ActiveControl = Ref<TControl>(prop, "a control");
    else if (name == "Icon") {
        const TBytes icon = Bytes(prop);
        form.FormPeer()->Window->setWindowIcon(QIcon(PixmapFromBytes(icon, "the icon")));
    } else if (name == "BorderStyle") {
        const std::string style = Text(prop);
        // Without this property the form behaves as with bsSingle. Any other style is an error and
        // is not mapped to the nearest one.
        if (style == "bsDialog") Settings_.Dialog = true;
        else if (style == "bsSingle") Settings_.Dialog = false;
        else Fail("unknown border style \"" + style + "\"");
    } else if (name == "Position") {
        const std::string position = Text(prop);
        if (position == "poScreenCenter") Settings_.ScreenCenter = true;
        else if (position == "poDesigned") Settings_.ScreenCenter = false;
        else Fail("unknown position \"" + position + "\"");
    } else
        Unknown(prop);
}

// Answers whether the property was one of the four bounds, so the caller can go on to the next
// property. Other names return false untouched and are left to the caller's own tests.
bool TDescriptionBuilder::ApplyBoundsProperty(TControl& control, const TProp& prop)
{
    const std::string name = prop.Name ? prop.Name : "";
    if (name != "Left" && name != "Top" && name != "Width" && name != "Height")
        return false;
    const int value = static_cast<int>(Long(prop));
    // Bounds arrive one at a time while SetBounds wants all four, so the other three are read back
    // first. The conditional below picks the variable to overwrite: Left = 10 on a control at 4, 6
    // of size 50 by 20 leads to SetBounds(10, 6, 50, 20).
    int left = control.Left(), top = control.Top(), width = control.Width(), height = control.Height();
    (name == "Left" ? left : name == "Top" ? top : name == "Width" ? width : height) = value;
    control.SetBounds(left, top, width, height);
    return true;
}

void TDescriptionBuilder::SetParent(TComponent& component, const char* parentName)
{
    const std::string parent = parentName ? parentName : "";
    // An empty parent name stands for the form and leaves this null. A name that is given but
    // unknown is an error, so a misspelled parent does not put the component on the form.
    TComponent* found = parent.empty() ? nullptr : Form_.FindComponent(parent);
    if (!parent.empty() && !found)
        Fail("the parent \"" + parent + "\" is no component of the form");
    // Throws through Fail, so nothing after a call to it runs. A null parent is reported as "the
    // form".
    auto wrongParent = [&](const char* wanted) {
        Fail(std::string("the parent must be ") + wanted + ", not " +
             (found ? "\"" + parent + "\"" : std::string("the form")));
    };

    // The order of these tests matters: a tool button is a control too, and in the general branch
    // for controls it would be asked for a panel.
    if (auto* item = dynamic_cast<TMenuItem*>(&component)) {
        // Items are appended, so the menu shows them in the order of the description. An item must
        // have a parent, and it cannot be its own.
        if (auto* menu = dynamic_cast<TMainMenu*>(found))
            menu->Items.push_back(item);
        else if (auto* owner = dynamic_cast<TMenuItem*>(found); owner && owner != item)
            owner->Items.push_back(item);
        else
            wrongParent("a main menu or a menu item");
    } else if (auto* action = dynamic_cast<TAction*>(&component)) {
        // With no parent, or one of another class, the cast gives null and the test below throws,
        // so an action that gets past here has its list.
        action->ActionList = dynamic_cast<TActionList*>(found);
        if (!action->ActionList)
            wrongParent("an action list");
    } else if (auto* button = dynamic_cast<TToolButton*>(&component)) {
        auto* bar = dynamic_cast<TToolBar*>(found);
        if (!bar)
            wrongParent("a tool bar");
        button->SetParent(bar);
    } else if (auto* control = dynamic_cast<TControl*>(&component)) {
        // A control without a named parent is left as it is, and CreateWidget then puts it on the
        // form's surface. Only the direct case of a panel inside itself is caught here; a longer
        // circle of panels is found when the widgets are made.
        if (found) {
            auto* panel = dynamic_cast<TPanel*>(found);
            if (!panel || panel == control)
                wrongParent("the form or a panel");
            control->SetParent(panel);
        }
    } else if (found) {
        // What is left, such as a main menu, an image list or a dialog, belongs to the form itself
        // and may not name a parent.
        wrongParent("the form");
    }
}

void TDescriptionBuilder::ApplyComponent(TComponent& component, const TComponentDesc& description)
{
    // The parent comes first, so a wrong one is reported before any property of the component.
    SetParent(component, description.Parent);
    for (const TProp& prop : description.Props) {
        const std::string name = prop.Name ? prop.Name : "";
        // The class is tested anew for each property. For controls the shared bounds are tried
        // first and skip the rest when they match; a name no branch knows throws, so a misspelled
        // property does not pass unnoticed.
        if (auto* bar = dynamic_cast<TStatusBar*>(&component)) {
            if (ApplyBoundsProperty(*bar, prop)) continue;
            if (name == "SimplePanel") bar->SimplePanel = Bool(prop);
            else if (name == "AutoHint") bar->AutoHint = Bool(prop);
            else if (name == "SimpleText") bar->SetSimpleText(Text(prop));
            else Unknown(prop);
        } else if (auto* toolBar = dynamic_cast<TToolBar*>(&component)) {
            if (ApplyBoundsProperty(*toolBar, prop)) continue;
            if (name == "MinWidth") toolBar->Constraints.MinWidth = static_cast<int>(Long(prop));
            else if (name == "MaxWidth") toolBar->Constraints.MaxWidth = static_cast<int>(Long(prop));
            else if (name == "MinHeight") toolBar->Constraints.MinHeight = static_cast<int>(Long(prop));
            else if (name == "MaxHeight") toolBar->Constraints.MaxHeight = static_cast<int>(Long(prop));
            else if (name == "BorderWidth") toolBar->BorderWidth = static_cast<int>(Long(prop));
            else if (name == "Color") toolBar->Color = Color(prop);
            else if (name == "Images") toolBar->Images = Ref<TImageList>(prop, "an image list");
            else if (name == "Indent") toolBar->Indent = static_cast<int>(Long(prop));
            else if (name == "ShowHint") toolBar->ShowHint = Bool(prop);
            else if (name == "ParentShowHint") toolBar->ParentShowHint = Bool(prop);
            else if (name == "Wrapable") toolBar->Wrapable = Bool(prop);
            else Unknown(prop);
        } else if (auto* button = dynamic_cast<TToolButton*>(&component)) {
            if (ApplyBoundsProperty(*button, prop)) continue;
            if (name == "Action") button->Action = Ref<TAction>(prop, "an action");
            else if (name == "Hint") button->SetHint(Text(prop));
            else Unknown(prop);
        } else if (auto* menu = dynamic_cast<TMainMenu*>(&component)) {
            if (name == "Images") menu->Images = Ref<TImageList>(prop, "an image list");
            else Unknown(prop);
        } else if (auto* item = dynamic_cast<TMenuItem*>(&component)) {
            // Values set here belong to the item itself. The texts, picture and key shown in the
            // menu are asked for later through its Effective functions.
            if (name == "Caption") item->SetCaption(Text(prop));
            else if (name == "Action") item->Action = Ref<TAction>(prop, "an action");
            else if (name == "Hint") item->Hint = Text(prop);
            else if (name == "ShortCut") item->ShortCut = ShortCut(prop);
            else if (name == "ImageIndex") item->ImageIndex = static_cast<int>(Long(prop));
            else if (name == "OnClick") item->OnClick = Notify(prop);
            else Unknown(prop);
        } else if (auto* list = dynamic_cast<TActionList*>(&component)) {
            if (name == "Images") list->Images = Ref<TImageList>(prop, "an image list");
            else Unknown(prop);
        } else if (auto* action = dynamic_cast<TAction*>(&component)) {
            if (name == "Category") action->Category = Text(prop);
            else if (name == "Caption") action->Caption = Text(prop);
            else if (name == "Hint") action->Hint = Text(prop);
            else if (name == "ImageIndex") action->ImageIndex = static_cast<int>(Long(prop));
            else if (name == "ShortCut") action->ShortCut = ShortCut(prop);
            else if (name == "OnExecute") action->OnExecute = Notify(prop);
            else Unknown(prop);
        } else if (auto* images = dynamic_cast<TImageList*>(&component)) {
            // Pictures are named Image plus one to four digits, so that the whole name has 6 to 9
            // characters: Image12 fills index 12. The length limit keeps the number at 9999 or
            // less, which stoi can hold. Leading zeros do not count, so Image007 and Image7 are
            // the same picture and the later one stays.
            if (name == "Width") images->ImageWidth = static_cast<int>(Long(prop));
            else if (name == "Height") images->ImageHeight = static_cast<int>(Long(prop));
            else if (name.rfind("Image", 0) == 0 && name.size() > 5 && name.size() < 10 &&
                     name.find_first_not_of("0123456789", 5) == std::string::npos)
                images->Images[std::stoi(name.substr(5))] = Bytes(prop);
            else Unknown(prop);
        } else if (auto* dialog = dynamic_cast<TOpenDialog*>(&component)) {
            if (name == "Filter") dialog->Filter = Text(prop);
            else if (name == "FileName") dialog->FileName = Text(prop);
            else Unknown(prop);
        } else if (auto* panel = dynamic_cast<TPanel*>(&component)) {
            if (ApplyBoundsProperty(*panel, prop)) continue;
            if (name == "BevelOuter") {
                const std::string bevel = Text(prop);
                if (bevel == "bvLowered") panel->BevelOuter = bvLowered;
                else if (bevel == "bvRaised") panel->BevelOuter = bvRaised;
                else if (bevel == "bvNone") panel->BevelOuter = bvNone;
                else Fail("unknown bevel \"" + bevel + "\"");
            } else Unknown(prop);
        } else if (auto* image = dynamic_cast<TImage*>(&component)) {
            if (ApplyBoundsProperty(*image, prop)) continue;
            if (name == "Picture") {
                // The bytes stay with the component; the pixmap that is shown is decoded from them
                // again when the label is made.
                image->Picture = Bytes(prop);
                PixmapFromBytes(image->Picture, "the picture");  // fails early on bad data
            } else Unknown(prop);
        } else if (auto* label = dynamic_cast<TLabel*>(&component)) {
            if (ApplyBoundsProperty(*label, prop)) continue;
            if (name == "Caption") label->Caption = Text(prop);
            else if (name == "WordWrap") label->WordWrap = Bool(prop);
            else Unknown(prop);
        } else if (auto* pushButton = dynamic_cast<TButton*>(&component)) {
            if (ApplyBoundsProperty(*pushButton, prop)) continue;
            if (name == "Caption") pushButton->Caption = Text(prop);
            else if (name == "Default") pushButton->Default = Bool(prop);
            else if (name == "ModalResult") pushButton->ModalResult = static_cast<int>(Long(prop));
            else Unknown(prop);
        } else {
            // Reached when a class is known to CreateComponents but has no branch above, and then
            // only if its description gives it a property.
            Fail(std::string("no properties for ") + ClassNameOf(&component));
        }
    }
    // Limits given after the size still hold it.
    if (auto* control = dynamic_cast<TControl*>(&component))
        control->SetBounds(control->Left(), control->Top(), control->Width(), control->Height());
}

// ---- Pass 3: widgets ---------------------------------------------------

QWidget* TDescriptionBuilder::CreateWidget(TControl& control, std::set<TControl*>& creating)
{
    // A control that already has a peer was built earlier as the parent of another one. This lets
    // CreateWidgets walk the list in any order without making a widget twice.
    if (control.Peer())
        return control.Peer()->Widget;
    Where_ = ", component \"" + control.Name + "\"";
    // The set holds the controls on the way from the first call down to this one. With A inside B
    // and B inside A, the calls insert A, then B, then meet A again and stop here, where they
    // would otherwise recurse without end.
    if (!creating.insert(&control).second)
        Fail("its parents form a cycle");
    QWidget* parent = Form_.FormPeer()->Surface;
    // The parent's widget must exist first, because a Qt child takes its parent in the
    // constructor. The description may list the child before its parent.
    if (TControl* owner = control.Parent())
        parent = CreateWidget(*owner, creating);
    // Set again, as building the parent has put the parent's name here.
    Where_ = ", component \"" + control.Name + "\"";

    QWidget* widget = nullptr;
    if (auto* bar = dynamic_cast<TStatusBar*>(&control)) {
        auto* statusBar = new TStatusBarWidget(parent);
        statusBar->SetText(ToQString(bar->SimpleText()));
        widget = statusBar;
    } else if (auto* toolBar = dynamic_cast<TToolBar*>(&control)) {
        auto* frame = new QFrame(parent);
        // A plain child widget lets its parent show through; without this the colour set in the
        // palette would not be painted.
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, TRasterDevice::ToQColor(ResolveColor(toolBar->Color)));
        frame->setPalette(palette);
        widget = frame;
    } else if (auto* button = dynamic_cast<TToolButton*>(&control)) {
        auto* toolButton = new TToolButtonWidget(*button, parent);
        // The picture belongs to the bar's image list and its index to the button's action, so
        // both are needed; otherwise the button has no icon. The icon size is set to that of the
        // list, since Qt would use the style's own size.
        const auto* bar = dynamic_cast<const TToolBar*>(button->Parent());
        if (bar && bar->Images && button->Action) {
            toolButton->setIcon(ImageListIcon(bar->Images, button->Action->ImageIndex));
            toolButton->setIconSize(QSize(bar->Images->ImageWidth, bar->Images->ImageHeight));
        }
        toolButton->UpdateHint();
        // With the button widget as context, the connection ends when the widget is destroyed. The
        // component is captured as a plain pointer and must live as long as the widget can be
        // clicked.
        QObject::connect(toolButton, &QToolButton::clicked, toolButton,
                         [button] { RunHandler([&] { button->Click(); }); });
        widget = toolButton;
    } else if (auto* panel = dynamic_cast<TPanel*>(&control)) {
        auto* frame = new QFrame(parent);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        // A panel has no colour property here and takes the form's. That colour is final by now,
        // since all properties were applied before the first widget.
        palette.setColor(QPalette::Window, TRasterDevice::ToQColor(ResolveColor(Form_.Color)));
        // Its labels are on the program's face, not the palette's window.
        palette.setColor(QPalette::WindowText, TRasterDevice::ToQColor(ResolveColor(clWindowText)));
        frame->setPalette(palette);
        // bvNone needs no branch, because a new QFrame has no frame.
        if (panel->BevelOuter == bvLowered)
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (panel->BevelOuter == bvRaised)
            frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        widget = frame;
    } else if (auto* image = dynamic_cast<TImage*>(&control)) {
        auto* label = new QLabel(parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (image->Picture.Data)
            label->setPixmap(PixmapFromBytes(image->Picture, "the picture"));
        widget = label;
    } else if (auto* text = dynamic_cast<TLabel*>(&control)) {
        // The text format is set before the label is measured. By default Qt guesses whether a
        // text is rich, and a caption containing tags would then be shown and measured as markup.
        auto* label = new QLabel(ToQString(text->Caption), parent);
        label->setWordWrap(text->WordWrap);
        label->setTextFormat(Qt::PlainText);
        // A label sizes itself: one line, or its lines within its width.
        if (text->WordWrap)
            text->SetBounds(text->Left(), text->Top(), text->Width(),
                            label->heightForWidth(std::max(text->Width(), 1)));
        else {
            // The measured size replaces any Width and Height from the description; the position
            // is kept. With word wrap the width is kept as well and the height alone is measured.
            const QSize size = label->sizeHint();
            text->SetBounds(text->Left(), text->Top(), size.width(), size.height());
        }
        widget = label;
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        auto* pushButton = new QPushButton(ToQString(button->Caption), parent);
        pushButton->setDefault(button->Default);
        QObject::connect(pushButton, &QPushButton::clicked, pushButton,
                         [button] { RunHandler([&] { button->Click(); }); });
        widget = pushButton;
    } else {
        // Reached by a control class that has no branch above.
        Fail(std::string("no widget for ") + ClassNameOf(&control));
    }
    // The form hears the pointer only over its own surface.
    widget->setAttribute(Qt::WA_NoMousePropagation);
    // From here on the control counts as built, and the test at the top of this function returns
    // its widget to any child.
    control.SetPeer(std::make_unique<TControl::TPeer>(widget));
    // The numbers do not change; the call is repeated because the control now has a peer to carry
    // them to the widget.
    control.SetBounds(control.Left(), control.Top(), control.Width(), control.Height());
    widget->show();
    // Takes the control off the current path. Without this, the set would hold finished controls
    // as well as those still being built.
    creating.erase(&control);
    return widget;
}

void TDescriptionBuilder::CreateWidgets()
{
    // One set serves all calls. Each call removes what it inserted, so the set is empty again
    // before the next control of the list.
    std::set<TControl*> creating;
    for (auto& [component, description] : Created_)
        if (auto* control = dynamic_cast<TControl*>(component))
            CreateWidget(*control, creating);
    Where_.clear();
}

void TDescriptionBuilder::RegisterActionShortcuts()
{
    // Keys no menu item carries still reach their actions, window-wide.
    TForm::TFormPeer& peer = *Form_.FormPeer();
    for (auto& [component, description] : Created_) {
        auto* action = dynamic_cast<TAction*>(component);
        // The insertion both asks whether the key is free and claims it, and it stands last so
        // that an action without a key claims nothing. If a menu item already carries the key, or
        // an earlier action does, this action gets no shortcut of its own.
        if (!action || action->ShortCut == 0 || !peer.UsedShortCuts.insert(action->ShortCut).second)
            continue;
        // This action appears in no menu. Adding it to the window is what makes Qt listen for its
        // key.
        auto* shortcut = new QAction(peer.Window);
        shortcut->setShortcut(ToKeySequence(action->ShortCut));
        shortcut->setShortcutContext(Qt::WindowShortcut);
        peer.Window->addAction(shortcut);
        QObject::connect(shortcut, &QAction::triggered, shortcut, [action] { action->Execute(); });
        peer.ActionShortcuts.push_back(shortcut);
    }
}

void TDescriptionBuilder::ApplyFormBounds()
{
    TForm& form = Form_;
    TForm::TFormPeer& peer = *form.FormPeer();
    peer.DialogBorder = Settings_.Dialog;
    peer.ScreenCenter = Settings_.ScreenCenter;
    // CustomizeWindowHint switches off Qt's default decorations, so the window gets just the hints
    // listed. No maximise button is among them, and the minimise button is left out for a dialog.
    Qt::WindowFlags flags = Settings_.Dialog ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint;
    if (!Settings_.Dialog)
        flags |= Qt::WindowMinimizeButtonHint;
    // Qt hides a visible window when its flags change, so this belongs before the form is shown.
    peer.Window->setWindowFlags(flags);

    // A size that was not given keeps the form's present one. A client size, if there is one, then
    // takes the place of the outer size in the same direction.
    int width = Settings_.Width >= 0 ? Settings_.Width : form.Width();
    int height = Settings_.Height >= 0 ? Settings_.Height : form.Height();
    // The form is sized by its outer bounds, so the frame is added on both sides: with a frame of
    // 4, a client width of 300 would become 308.
    if (Settings_.ClientWidth >= 0)
        width = Settings_.ClientWidth + 2 * TForm::FrameWidth;
    // The height also takes the caption and, if the form has a menu, the menu's row.
    // ApplyDescription must therefore have stored the menu before this runs.
    if (Settings_.ClientHeight >= 0)
        height = Settings_.ClientHeight + 2 * TForm::FrameWidth + TForm::CaptionHeight +
                 (form.Menu() ? TForm::MenuHeight : 0);
    // Bounds are set once before centring, and the centring reads width and height back from the
    // form, so it works with the size the form really took.
    form.SetBounds(Settings_.Left, Settings_.Top, width, height);
    if (Settings_.ScreenCenter) {
        // Centres within the area that panels and task bars leave free, which need not begin at 0.
        // In an area of 1920 by 1040 at 0, 0, a form of 400 by 300 goes to 760, 370. A form larger
        // than the area begins before its edge. Without a screen, 1024 by 768 is assumed.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        form.SetBounds(area.x() + (area.width() - form.Width()) / 2,
                       area.y() + (area.height() - form.Height()) / 2, form.Width(),
                       form.Height());
    }
    // The canvas paints on the form's colour, as the window's own brush.
    peer.Canvas.Brush.Color = form.Color;
}

}  // namespace

// ---- Menu bar ----------------------------------------------------------

namespace {

// Makes the Qt action for one item and, by calling itself, for everything below it. The caption
// "-" is tested first, so such an item becomes a line even if it has children. The container is
// the menu bar at the top level and the sub-menu further down.
void AddMenuItem(TForm::TFormPeer& peer, const TMainMenu& menu, TMenuItem& item,
                 QWidget* container)
{
    auto itemPeer = std::make_unique<TMenuItem::TPeer>();
    QAction* action = nullptr;
    if (item.Caption() == "-") {
        action = new QAction(peer.Window);
        action->setSeparator(true);
        container->addAction(action);
    } else if (!item.Items.empty()) {
        auto* subMenu = new QMenu(peer.Window);
        itemPeer->Menu = subMenu;
        // The action that opens a sub-menu comes from the menu itself and is not created
        // separately.
        action = subMenu->menuAction();
        container->addAction(action);
        for (TMenuItem* child : item.Items)
            AddMenuItem(peer, menu, *child, subMenu);
    } else {
        action = new QAction(peer.Window);
        container->addAction(action);
        TMenuItem* clicked = &item;
        QObject::connect(action, &QAction::triggered, action,
                         [clicked] { RunHandler([&] { clicked->Click(); }); });
        const TShortCut shortCut = item.EffectiveShortCut();
        // The first item in menu order to claim a key gets it, and a later one with the same key
        // stays without. Qt treats one key on two active actions as ambiguous and would trigger
        // neither.
        if (shortCut != 0 && peer.UsedShortCuts.insert(shortCut).second) {
            action->setShortcut(ToKeySequence(shortCut));
            action->setShortcutContext(Qt::WindowShortcut);
            // Also on the window itself, so that the key works whether or
            // not a menu is open or the item sits in a sub-menu.
            peer.Window->addAction(action);
        }
    }
    if (!action->isSeparator()) {
        action->setText(ToQString(item.EffectiveCaption()));
        const TImageList* images = menu.Images;
        // The menu's own image list comes first. Without one, an item that has no index of its own
        // borrows the list its action's index refers to. An item with its own index does not
        // borrow, as that index was not written for the action's list.
        if (!images && item.ImageIndex < 0 && item.Action && item.Action->ActionList)
            images = item.Action->ActionList->Images;
        action->setIcon(ImageListIcon(images, item.EffectiveImageIndex()));
        action->setIconVisibleInMenu(true);
        // Qt's place for an action's hint; the status bar is fed on hover below.
        action->setStatusTip(ToQString(item.EffectiveHint()));
        // The hint is asked for at the moment of hovering, so a later change of it is seen. Form
        // and item are captured as plain pointers and must outlive the action.
        TForm* form = &peer.Form;
        TMenuItem* hovered = &item;
        QObject::connect(action, &QAction::hovered, action,
                         [form, hovered] { ShowHintOnForm(form, hovered->EffectiveHint()); });
    }
    itemPeer->Action = action;
    // The item owns its peer from here on; the peer records the action, and the menu if there is
    // one.
    item.SetPeer(std::move(itemPeer));
}

}  // namespace

// Builds the bar from the finished item tree, so parents, captions, actions and image lists must
// already be set. It also claims the menu's shortcuts, which RegisterActionShortcuts counts on.
void TForm::TFormPeer::BuildMenuBar(TMainMenu& menu)
{
    // On the first call this is null, and deleting null does nothing.
    delete MenuBar;
    MenuBar = new QMenuBar(Window);
    // Always in the window: a global menu would take it out of the layout
    // the program counts with.
    MenuBar->setNativeMenuBar(false);
    for (TMenuItem* item : menu.Items)
        AddMenuItem(*this, menu, *item, MenuBar);
    // Qt does not show a child by itself when it is added to a window that is already visible.
    MenuBar->show();
}

// ---- TForm::ApplyDescription -------------------------------------------

void TForm::ApplyDescription(const TFormDesc& description, const TMethodTable& methods)
{
    // A description without a name leaves the form's present name alone.
    if (description.Name)
        Name = description.Name;
    TDescriptionBuilder builder(*this, description, methods);
    builder.CreateComponents();
    builder.ApplyProperties();
    // Stored before the bounds are worked out, as they ask the form for its menu. A main menu that
    // the form's Menu property does not name gets no bar.
    Menu_ = builder.Menu();
    if (Menu_)
        FormPeer_->BuildMenuBar(*Menu_);
    builder.CreateWidgets();
    // Must follow the menu bar: the other way round, plain actions would claim the keys first and
    // the menu items would lose them.
    builder.RegisterActionShortcuts();
    builder.ApplyFormBounds();
}
