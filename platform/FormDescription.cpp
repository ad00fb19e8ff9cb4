// Building a form from its description: components and properties first
// (a property may name a component further down), then the menu, the
// widgets, the shortcuts and last the form's bounds.
#include <set>
#include <utility>
#include <vector>

#include "platform/ComponentClasses.h"
#include "platform/DescriptionReader.h"
#include "platform/Forms.h"
#include "platform/Peers.h"

// Carries the state the passes hand on, so one builder serves one form and its passes run once, in
// the order ApplyDescription calls them. CreateComponents fills Created_, which the later passes
// walk; ApplyProperties collects Settings_ and Menu_; BuildMenu claims keys in UsedShortCuts_
// before RegisterActionShortcuts takes what is left.
class TDescriptionBuilder {
public:
    TDescriptionBuilder(TForm& form, const TFormDesc& description, const TMethodTable& methods)
        : Form_(form), Description_(description), Reader_(form, description, methods)
    {
    }

    void CreateComponents();
    void ApplyProperties();
    void BuildMenu();
    void CreateWidgets();
    void RegisterActionShortcuts();
    void ApplyFormBounds();

private:
    // Values held back until ApplyFormBounds, because the outer size depends on the menu and the
    // limits, which may come later in the description.
    struct TFormSettings {
        int Left = 0, Top = 0;
        // A negative size means not given, so 0 is still a size the description can ask for.
        int ClientWidth = -1, ClientHeight = -1;
        int Width = -1, Height = -1;
        bool Dialog = false;
        bool ScreenCenter = false;
    };
    // Description points into the caller's TFormDesc, which must outlive the builder.
    struct TCreated {
        TComponent* Component;
        const TComponentClass* Class;
        const TComponentDesc* Description;
    };
    using TFormSetter = void (*)(TDescriptionBuilder&, const TProp&);
    static const std::map<std::string, TFormSetter>& FormProperties();

    void ApplyFormProperty(const TProp& prop);
    void ApplyComponent(const TCreated& created);
    void AddMenuItem(TMenuItem& item, TMenuItemPeer* parent);
    TControlPeer* CreateWidget(TControl& control, std::set<TControl*>& creating);
    const TCreated* Find(const TComponent* component) const;

    TForm& Form_;
    const TFormDesc& Description_;
    TDescriptionReader Reader_;
    TFormSettings Settings_;
    TMainMenu* Menu_ = nullptr;
    // Must not grow after the first pass, as Find hands out pointers to its elements.
    std::vector<TCreated> Created_;
    // Shortcuts already taken; the first item or action with a key keeps it.
    std::set<TShortCut> UsedShortCuts_;
};

// ---- Pass 1: components ------------------------------------------------

void TDescriptionBuilder::CreateComponents()
{
    for (const TComponentDesc& description : Description_.Components) {
        const std::string className = description.Class ? description.Class : "";
        const std::string name = description.Name ? description.Name : "";
        Reader_.SetWhere(name);
        if (name.empty())
            Reader_.Fail("a component has no name");
        // Finds earlier entries because each component gets its name as soon as it is created.
        if (Form_.FindComponent(name))
            Reader_.Fail("the name is used twice");
        const TComponentClass* componentClass = FindComponentClass(className);
        if (!componentClass)
            Reader_.Fail("unknown class \"" + className + "\"");
        TComponent* component = componentClass->Create(&Form_);
        component->Name = name;
        // The address of the list's own element is kept, so the loop has to bind a reference; a
        // copy would leave it dangling.
        Created_.push_back({component, componentClass, &description});
    }
    // Otherwise a later message about the form would blame the last component.
    Reader_.SetWhere("");
}

// ---- Pass 2: properties ------------------------------------------------

const std::map<std::string, TDescriptionBuilder::TFormSetter>& TDescriptionBuilder::FormProperties()
{
    using B = TDescriptionBuilder&;
    using P = const TProp&;
    // Built at the first call and shared by all builders, which works because the lambdas capture
    // nothing and get their builder as an argument. Some write straight to the form, others only
    // note a value in Settings_ or Menu_ for a later pass.
    static const std::map<std::string, TFormSetter> properties{
        {"Caption", [](B b, P p) { b.Form_.SetCaption(b.Reader_.Text(p)); }},
        {"Left", [](B b, P p) { b.Settings_.Left = b.Reader_.Int(p); }},
        {"Top", [](B b, P p) { b.Settings_.Top = b.Reader_.Int(p); }},
        {"ClientWidth", [](B b, P p) { b.Settings_.ClientWidth = b.Reader_.Int(p); }},
        {"ClientHeight", [](B b, P p) { b.Settings_.ClientHeight = b.Reader_.Int(p); }},
        {"Width", [](B b, P p) { b.Settings_.Width = b.Reader_.Int(p); }},
        {"Height", [](B b, P p) { b.Settings_.Height = b.Reader_.Int(p); }},
        {"MinWidth", [](B b, P p) { b.Form_.Constraints.MinWidth = b.Reader_.Int(p); }},
        {"MaxWidth", [](B b, P p) { b.Form_.Constraints.MaxWidth = b.Reader_.Int(p); }},
        {"MinHeight", [](B b, P p) { b.Form_.Constraints.MinHeight = b.Reader_.Int(p); }},
        {"MaxHeight", [](B b, P p) { b.Form_.Constraints.MaxHeight = b.Reader_.Int(p); }},
        {"Color", [](B b, P p) { b.Form_.Color = b.Reader_.Color(p); }},
        {"FontName", [](B b, P p) { b.Form_.Canvas().Font.Name = b.Reader_.Text(p); }},
        {"FontHeight", [](B b, P p) { b.Form_.Canvas().Font.Height = b.Reader_.Int(p); }},
        {"FontColor", [](B b, P p) { b.Form_.Canvas().Font.Color = b.Reader_.Color(p); }},
        {"OnPaint", [](B b, P p) { b.Form_.OnPaint = b.Reader_.Notify(p); }},
        {"OnDblClick", [](B b, P p) { b.Form_.OnDblClick = b.Reader_.Notify(p); }},
        {"OnMouseMove", [](B b, P p) { b.Form_.OnMouseMove = b.Reader_.MouseMove(p); }},
        {"OnKeyDown", [](B b, P p) { b.Form_.OnKeyDown = b.Reader_.Key(p); }},
        {"Menu", [](B b, P p) { b.Menu_ = b.Reader_.Ref<TMainMenu>(p, "a main menu"); }},
        {"ActiveControl",
         [](B b, P p) { b.Form_.ActiveControl = b.Reader_.Ref<TControl>(p, "a control"); }},
        {"Icon", [](B b, P p) { b.Form_.FormPeer().SetIcon(b.Reader_.Bytes(p)); }},
        {"BorderStyle",
         [](B b, P p) {
             const std::string style = b.Reader_.Text(p);
             // "bsSingle" is accepted and leaves the dialog border off; other styles fail and are
             // not ignored.
             if (style != "bsDialog" && style != "bsSingle")
                 b.Reader_.Fail("unknown border style \"" + style + "\"");
             b.Settings_.Dialog = style == "bsDialog";
         }},
        {"Position",
         [](B b, P p) {
             const std::string position = b.Reader_.Text(p);
             if (position != "poScreenCenter" && position != "poDesigned")
                 b.Reader_.Fail("unknown position \"" + position + "\"");
             // With "poDesigned" the form stays at the Left and Top given.
             b.Settings_.ScreenCenter = position == "poScreenCenter";
         }},
    };
    return properties;
}

void TDescriptionBuilder::ApplyProperties()
{
    Reader_.SetWhere("");
    // Menu and ActiveControl can be resolved here since all components already exist, though their
    // own properties are not applied yet.
    for (const TProp& prop : Description_.Props)
        ApplyFormProperty(prop);
    for (const TCreated& created : Created_) {
        Reader_.SetWhere(created.Component->Name);
        ApplyComponent(created);
    }
    Reader_.SetWhere("");
}

void TDescriptionBuilder::ApplyFormProperty(const TProp& prop)
{
    // A null name is looked up as an empty one, which the table does not hold, so it ends in
    // Unknown.
    const auto found = FormProperties().find(prop.Name ? prop.Name : "");
    if (found == FormProperties().end())
        Reader_.Unknown(prop);
    // Unknown does not return, so the iterator is valid here.
    found->second(*this, prop);
}

void TDescriptionBuilder::ApplyComponent(const TCreated& created)
{
    TComponent& component = *created.Component;
    const TComponentClass& componentClass = *created.Class;
    const std::string parentName = created.Description->Parent ? created.Description->Parent : "";
    TComponent* parent = parentName.empty() ? nullptr : Form_.FindComponent(parentName);
    if (!parentName.empty() && !parent)
        Reader_.Fail("the parent \"" + parentName + "\" is no component of the form");
    // A component without a named parent passes a null parent and an empty name; a name that finds
    // nothing has failed above, so the two cases cannot be confused.
    componentClass.SetParent(Reader_, component, parent, parentName);

    for (const TProp& prop : created.Description->Props) {
        const auto found = componentClass.Properties.find(prop.Name ? prop.Name : "");
        // An exact name wins. The class's pattern handler is asked only about names missing from
        // the table, and its false means it did not take the property either.
        if (found != componentClass.Properties.end())
            found->second(Reader_, component, prop);
        else if (!componentClass.PatternProperty ||
                 !componentClass.PatternProperty(Reader_, component, prop))
            Reader_.Unknown(prop);
    }
    // Limits given after the size still hold it.
    if (auto* control = dynamic_cast<TControl*>(&component))
        control->SetBounds(control->Left(), control->Top(), control->Width(), control->Height());
}

// ---- Pass 3: menu, widgets and shortcuts --------------------------------

void TDescriptionBuilder::BuildMenu()
{
    // Set even when null, and before ApplyFormBounds, which adds the menu bar's height only if the
    // form has a menu.
    Form_.Menu_ = Menu_;
    if (!Menu_)
        return;
    Form_.FormPeer().CreateMenuBar();
    for (TMenuItem* item : Menu_->Items)
        AddMenuItem(*item, nullptr);
}

void TDescriptionBuilder::AddMenuItem(TMenuItem& item, TMenuItemPeer* parent)
{
    // A command keeps its key unless an earlier item took it; separators and
    // sub-menus carry none.
    TShortCut key = 0;
    if (item.Caption() != "-" && item.Items.empty()) {
        const TShortCut wanted = item.EffectiveShortCut();
        // The insert both tests and claims the key. If two items want the same one, the second
        // insert reports false and that item is still created, with key 0.
        if (wanted != 0 && UsedShortCuts_.insert(wanted).second)
            key = wanted;
    }
    // The peer has to be set before the loop below, which passes it to the children as their
    // parent.
    item.SetPeer(Form_.FormPeer().CreateMenuItem(item, parent, key, item.EffectiveImages(*Menu_)));
    if (item.Caption() != "-")
        for (TMenuItem* child : item.Items)
            AddMenuItem(*child, item.Peer());
}

// Returns null for a component that did not come from the description.
const TDescriptionBuilder::TCreated* TDescriptionBuilder::Find(const TComponent* component) const
{
    for (const TCreated& created : Created_)
        if (created.Component == component)
            return &created;
    return nullptr;
}

// Creates the parent's widget first, whatever the order of the description. If a button is listed
// before its panel, the button's call creates the panel as well, and the panel's own turn then
// returns at the first test.
TControlPeer* TDescriptionBuilder::CreateWidget(TControl& control, std::set<TControl*>& creating)
{
    if (control.Peer())
        return control.Peer();
    Reader_.SetWhere(control.Name);
    // The set holds the controls whose widgets are still under way. If A lies in B and B in A, the
    // calls insert A, then B, then A again, which fails here instead of recursing without end.
    if (!creating.insert(&control).second)
        Reader_.Fail("its parents form a cycle");
    TControlPeer* parent = nullptr;
    if (TControl* owner = control.Parent())
        parent = CreateWidget(*owner, creating);
    // Creating the parent has changed the name used in messages.
    Reader_.SetWhere(control.Name);

    const TCreated* created = Find(&control);
    if (!created || !created->Class->CreatePeer)
        Reader_.Fail("no widget for a " +
                     (created ? created->Class->Name : std::string("control")));
    control.SetPeer(created->Class->CreatePeer(Form_.FormPeer(), control, parent));
    // ApplyComponent set these bounds before there was a peer, so they are applied once more now
    // that there is one.
    control.SetBounds(control.Left(), control.Top(), control.Width(), control.Height());
    // Taken out only once the peer is set, so a later call for this control returns early and is
    // not mistaken for a cycle.
    creating.erase(&control);
    return control.Peer();
}

void TDescriptionBuilder::CreateWidgets()
{
    std::set<TControl*> creating;
    for (const TCreated& created : Created_)
        if (auto* control = dynamic_cast<TControl*>(created.Component))
            CreateWidget(*control, creating);
    Reader_.SetWhere("");
}

void TDescriptionBuilder::RegisterActionShortcuts()
{
    // Keys no menu item carries still reach their actions, window-wide.
    for (const TCreated& created : Created_) {
        auto* action = dynamic_cast<TAction*>(created.Component);
        // Relies on BuildMenu having run: a key that a menu item claimed makes the insert fail,
        // and the action is not registered a second time. Among actions, the first in the
        // description gets the key.
        if (action && action->ShortCut != 0 && UsedShortCuts_.insert(action->ShortCut).second)
            Form_.FormPeer().AddShortCut(action->ShortCut, *action);
    }
}

void TDescriptionBuilder::ApplyFormBounds()
{
    TForm& form = Form_;
    form.FormPeer().SetDialogBorder(Settings_.Dialog);
    // A size not given falls back to the form's present one; a client size, tested next, overrides
    // the outer size.
    int width = Settings_.Width >= 0 ? Settings_.Width : form.Width();
    int height = Settings_.Height >= 0 ? Settings_.Height : form.Height();
    if (Settings_.ClientWidth >= 0)
        width = Settings_.ClientWidth + 2 * TForm::FrameWidth;
    // The reverse of TForm::ClientHeight: a client height of 200 gives 200 + 6 + 19 = 225, or 244
    // with a menu.
    if (Settings_.ClientHeight >= 0)
        height = Settings_.ClientHeight + 2 * TForm::FrameWidth + TForm::CaptionHeight +
                 (form.Menu() ? TForm::MenuHeight : 0);
    // SetBounds applies the size limits, so the centring below must read the width and height back
    // from the form and not use the local values.
    form.SetBounds(Settings_.Left, Settings_.Top, width, height);
    if (Settings_.ScreenCenter) {
        const TRect area = Backend().WorkArea();
        // Replaces the Left and Top given. In a work area 1920 wide starting at 0, a form 306 wide
        // gets Left (1920 - 306) / 2 = 807.
        form.SetBounds(area.Left + (area.Width() - form.Width()) / 2,
                       area.Top + (area.Height() - form.Height()) / 2, form.Width(), form.Height());
    }
    // The canvas paints on the form's colour, as the window's own brush.
    form.Canvas().Brush.Color = form.Color;
}

// ---- TForm::ApplyDescription -------------------------------------------

void TForm::ApplyDescription(const TFormDesc& description, const TMethodTable& methods)
{
    // Without a name in the description the form keeps the one it has.
    if (description.Name)
        Name = description.Name;
    TDescriptionBuilder builder(*this, description, methods);
    // The order is binding: properties refer to components by name, menu items claim keys before
    // actions, and the bounds need the menu and the limits. An Exception from one pass skips the
    // remaining ones.
    builder.CreateComponents();
    builder.ApplyProperties();
    builder.BuildMenu();
    builder.CreateWidgets();
    builder.RegisterActionShortcuts();
    builder.ApplyFormBounds();
}
