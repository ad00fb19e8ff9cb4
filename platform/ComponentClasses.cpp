// The table of component classes: what a description may say of each.
#include "platform/ComponentClasses.h"

#include <utility>
#include <vector>

#include "platform/Controls.h"
#include "platform/DescriptionReader.h"
#include "platform/Peers.h"

namespace {

using R = const TDescriptionReader&;
using P = const TProp&;

// Builds one class's entry with typed setters.
template <class T> class TClassBuilder {
public:
    // Starts an entry with a factory for T and the default parent rule for its kind: a control may
    // lie in the form or a panel, another component only in the form. A later Parent call replaces
    // that rule, as tool buttons, menu items and actions do.
    explicit TClassBuilder(const char* name)
    {
        Class_.Name = name;
        Class_.Create = [](TComponent* owner) -> TComponent* { return new T(owner); };
        // The choice has to be made at compile time: PanelOrForm takes a TControl&, so wrapping it
        // for a class such as TAction would not compile.
        if constexpr (std::is_base_of_v<TControl, T>)
            Parent(PanelOrForm);
        else
            Parent(FormOnly);
    }

    // Wraps a setter written for T in the untyped form the table stores. The downcast is
    // unchecked, so the setter may only be given a component made by this same entry's Create.
    // Registering a name again replaces the earlier setter.
    template <class TSet> TClassBuilder& Prop(const char* name, TSet set)
    {
        Class_.Properties[name] = [set](R reader, TComponent& component, P prop) {
            set(reader, static_cast<T&>(component), prop);
        };
        return *this;
    }

    // Left, Top, Width and Height, each moving the control at once.
    // clang-format off
    TClassBuilder& Bounds()
    {
        // Each setter changes one value and passes the other three as they stand. Going through
        // SetBounds means the limits in Constraints apply every time, so Width 10 with MinWidth 20
        // already set is stored as 20.
        return Prop("Left", [](R r, TControl& c, P p) { c.SetBounds(r.Int(p), c.Top(), c.Width(), c.Height()); })
            .Prop("Top", [](R r, TControl& c, P p) { c.SetBounds(c.Left(), r.Int(p), c.Width(), c.Height()); })
            .Prop("Width", [](R r, TControl& c, P p) { c.SetBounds(c.Left(), c.Top(), r.Int(p), c.Height()); })
            .Prop("Height", [](R r, TControl& c, P p) { c.SetBounds(c.Left(), c.Top(), c.Width(), r.Int(p)); });
    }
    // clang-format on

    TClassBuilder& SizeConstraints()
    {
        // These only store the limits and do not resize the control. A MaxWidth of 300 set after a
        // Width of 500 leaves the width at 500 until the next SetBounds call.
        return Prop("MinWidth", [](R r, TControl& c, P p) { c.Constraints.MinWidth = r.Int(p); })
            .Prop("MaxWidth", [](R r, TControl& c, P p) { c.Constraints.MaxWidth = r.Int(p); })
            .Prop("MinHeight", [](R r, TControl& c, P p) { c.Constraints.MinHeight = r.Int(p); })
            .Prop("MaxHeight", [](R r, TControl& c, P p) { c.Constraints.MaxHeight = r.Int(p); });
    }

    // A rule both checks the parent and makes the link, because what is linked differs by class:
    // controls and actions point up to their parent, while menu items are added to the parent's
    // list.
    template <class TRule> TClassBuilder& Parent(TRule rule)
    {
        Class_.SetParent = [rule](R reader, TComponent& component, TComponent* parent,
                                  const std::string& name) {
            rule(reader, static_cast<T&>(component), parent, name);
        };
        return *this;
    }

    template <class TPeerOf> TClassBuilder& Widget(TPeerOf create)
    {
        Class_.CreatePeer = [create](TFormPeer& form, TComponent& component, TControlPeer* parent) {
            return create(form, static_cast<T&>(component), parent);
        };
        return *this;
    }

    // A pattern must return false before changing anything when the name is not its own, so that
    // the caller can still treat the property as unknown.
    template <class TPattern> TClassBuilder& Pattern(TPattern pattern)
    {
        Class_.PatternProperty = [pattern](R reader, TComponent& component, P prop) {
            return pattern(reader, static_cast<T&>(component), prop);
        };
        return *this;
    }

    // Moves the entry out of the builder, so this must be the last call of a chain.
    TComponentClass Done() { return std::move(Class_); }

private:
    static void FormOnly(R reader, TComponent&, TComponent* parent, const std::string& name)
    {
        if (parent)
            reader.WrongParent("the form", name);
    }
    static void PanelOrForm(R reader, TControl& control, TComponent* parent,
                            const std::string& name)
    {
        // Returning here leaves Parent_ at its initial nullptr, which means the form's own client
        // area.
        if (!parent)
            return;
        auto* panel = dynamic_cast<TPanel*>(parent);
        // The cast gives null for a parent of another class, and the second test keeps a panel
        // from becoming its own parent. The line after relies on WrongParent not returning, since
        // a null panel stored as parent would read as lying directly on the form.
        if (!panel || panel == &control)
            reader.WrongParent("the form or a panel", name);
        control.SetParent(panel);
    }

    TComponentClass Class_;
};

// clang-format off
std::vector<TComponentClass> MakeClasses()
{
    // The order of the entries carries no meaning, but each name must be unique, because the
    // lookup stops at the first match.
    std::vector<TComponentClass> classes;
    // SimpleText goes through its setter, which refreshes a widget that already exists. The two
    // flags are plain fields, and setting them refreshes nothing.
    classes.push_back(
        TClassBuilder<TStatusBar>("TStatusBar")
            .Bounds()
            .Prop("SimplePanel", [](R r, TStatusBar& c, P p) { c.SimplePanel = r.Bool(p); })
            .Prop("AutoHint", [](R r, TStatusBar& c, P p) { c.AutoHint = r.Bool(p); })
            .Prop("SimpleText", [](R r, TStatusBar& c, P p) { c.SetSimpleText(r.Text(p)); })
            .Widget([](TFormPeer& f, TStatusBar& c, TControlPeer* in) { return f.CreateStatusBar(c, in); })
            .Done());
    classes.push_back(
        TClassBuilder<TToolBar>("TToolBar")
            .Bounds()
            .SizeConstraints()
            // Border, indent, wrapping and whether ShowHint comes from the
            // form change nothing here: buttons lie where their bounds put
            // them, and the bar's own ShowHint decides. They are still read,
            // so that a value of the wrong kind is an error.
            .Prop("BorderWidth", [](R r, TToolBar&, P p) { (void)r.Int(p); })
            .Prop("Color", [](R r, TToolBar& c, P p) { c.Color = r.Color(p); })
            .Prop("Images", [](R r, TToolBar& c, P p) { c.Images = r.Ref<TImageList>(p, "an image list"); })
            .Prop("Indent", [](R r, TToolBar&, P p) { (void)r.Int(p); })
            .Prop("ShowHint", [](R r, TToolBar& c, P p) { c.ShowHint = r.Bool(p); })
            .Prop("ParentShowHint", [](R r, TToolBar&, P p) { (void)r.Bool(p); })
            .Prop("Wrapable", [](R r, TToolBar&, P p) { (void)r.Bool(p); })
            .Widget([](TFormPeer& f, TToolBar& c, TControlPeer* in) { return f.CreateToolBar(c, in); })
            .Done());
    // The constructor starts a button at 23 x 22, so a description that gives only Left and Top
    // keeps that size.
    classes.push_back(
        TClassBuilder<TToolButton>("TToolButton")
            .Bounds()
            .Prop("Action", [](R r, TToolButton& c, P p) { c.Action = r.Ref<TAction>(p, "an action"); })
            .Prop("Hint", [](R r, TToolButton& c, P p) { c.SetHint(r.Text(p)); })
            .Parent([](R r, TToolButton& c, TComponent* parent, const std::string& name) {
                // The cast is null for the form as well as for a component of another class, so a
                // button placed straight on the form is refused too.
                auto* bar = dynamic_cast<TToolBar*>(parent);
                if (!bar)
                    r.WrongParent("a tool bar", name);
                c.SetParent(bar);
            })
            .Widget([](TFormPeer& f, TToolButton& c, TControlPeer* in) { return f.CreateToolButton(c, in); })
            .Done());
    classes.push_back(
        TClassBuilder<TMainMenu>("TMainMenu")
            .Prop("Images", [](R r, TMainMenu& c, P p) { c.Images = r.Ref<TImageList>(p, "an image list"); })
            .Done());
    // A property left out keeps its default, an empty text, 0 or -1, and that default is what
    // makes the item's Effective getters turn to the action.
    classes.push_back(
        TClassBuilder<TMenuItem>("TMenuItem")
            .Prop("Caption", [](R r, TMenuItem& c, P p) { c.SetCaption(r.Text(p)); })
            .Prop("Action", [](R r, TMenuItem& c, P p) { c.Action = r.Ref<TAction>(p, "an action"); })
            .Prop("Hint", [](R r, TMenuItem& c, P p) { c.Hint = r.Text(p); })
            .Prop("ShortCut", [](R r, TMenuItem& c, P p) { c.ShortCut = r.ShortCut(p); })
            .Prop("ImageIndex", [](R r, TMenuItem& c, P p) { c.ImageIndex = r.Int(p); })
            .Prop("OnClick", [](R r, TMenuItem& c, P p) { c.OnClick = r.Notify(p); })
            .Parent([](R r, TMenuItem& c, TComponent* parent, const std::string& name) {
                // The parent's list holds plain pointers; ownership stays with the component's
                // owner. Items are appended, so the order in which this rule runs becomes the menu
                // order, and running it twice would list an item twice. A null parent fails both
                // casts, and an item naming itself is refused because it would contain itself.
                if (auto* menu = dynamic_cast<TMainMenu*>(parent))
                    menu->Items.push_back(&c);
                else if (auto* owner = dynamic_cast<TMenuItem*>(parent); owner && owner != &c)
                    owner->Items.push_back(&c);
                else
                    r.WrongParent("a main menu or a menu item", name);
            })
            .Done());
    classes.push_back(
        TClassBuilder<TActionList>("TActionList")
            .Prop("Images", [](R r, TActionList& c, P p) { c.Images = r.Ref<TImageList>(p, "an image list"); })
            .Done());
    classes.push_back(
        TClassBuilder<TAction>("TAction")
            .Prop("Category", [](R r, TAction& c, P p) { c.Category = r.Text(p); })
            .Prop("Caption", [](R r, TAction& c, P p) { c.Caption = r.Text(p); })
            .Prop("Hint", [](R r, TAction& c, P p) { c.Hint = r.Text(p); })
            .Prop("ImageIndex", [](R r, TAction& c, P p) { c.ImageIndex = r.Int(p); })
            .Prop("ShortCut", [](R r, TAction& c, P p) { c.ShortCut = r.ShortCut(p); })
            .Prop("OnExecute", [](R r, TAction& c, P p) { c.OnExecute = r.Notify(p); })
            .Parent([](R r, TAction& c, TComponent* parent, const std::string& name) {
                // The link runs upward only: the action knows its list, but the list keeps no
                // record of its actions. A menu item later follows this pointer to find the
                // pictures for an action's image.
                c.ActionList = dynamic_cast<TActionList*>(parent);
                if (!c.ActionList)
                    r.WrongParent("an action list", name);
            })
            .Done());
    // Width and Height here are the size of one picture. An image list is no control, so Bounds
    // could not serve it.
    classes.push_back(
        TClassBuilder<TImageList>("TImageList")
            .Prop("Width", [](R r, TImageList& c, P p) { c.ImageWidth = r.Int(p); })
            .Prop("Height", [](R r, TImageList& c, P p) { c.ImageHeight = r.Int(p); })
            .Pattern([](R r, TImageList& c, P p) {
                // Image0 to Image9999: the picture of that index.
                const std::string name = p.Name ? p.Name : "";
                // Total lengths of 6 to 9 leave one to four digits after the prefix, so stoi never
                // sees empty text or a number too large. Image12 gives 12, while Image, Image1x
                // and Image12345 are declined.
                if (name.rfind("Image", 0) != 0 || name.size() <= 5 || name.size() >= 10 ||
                    name.find_first_not_of("0123456789", 5) != std::string::npos)
                    return false;
                // Leading zeros do not count: Image7 and Image007 both mean index 7, and the later
                // one replaces the earlier. What is stored is a pointer and a size, so the picture
                // data must outlive the list.
                c.Images[std::stoi(name.substr(5))] = r.Bytes(p);
                return true;
            })
            .Done());
    classes.push_back(
        TClassBuilder<TOpenDialog>("TOpenDialog")
            .Prop("Filter", [](R r, TOpenDialog& c, P p) { c.Filter = r.Text(p); })
            .Prop("FileName", [](R r, TOpenDialog& c, P p) { c.FileName = r.Text(p); })
            .Done());
    classes.push_back(
        TClassBuilder<TPanel>("TPanel")
            .Bounds()
            .Prop("BevelOuter",
                  [](R r, TPanel& c, P p) {
                      const std::string bevel = r.Text(p);
                      // The match is exact, including case. A panel whose description leaves the
                      // property out stays bvRaised.
                      if (bevel == "bvLowered") c.BevelOuter = bvLowered;
                      else if (bevel == "bvRaised") c.BevelOuter = bvRaised;
                      else if (bevel == "bvNone") c.BevelOuter = bvNone;
                      else r.Fail("unknown bevel \"" + bevel + "\"");
                  })
            .Widget([](TFormPeer& f, TPanel& c, TControlPeer* in) { return f.CreatePanel(c, in); })
            .Done());
    classes.push_back(
        TClassBuilder<TImage>("TImage")
            .Bounds()
            .Prop("Picture", [](R r, TImage& c, P p) { c.Picture = r.Bytes(p); })
            .Widget([](TFormPeer& f, TImage& c, TControlPeer* in) { return f.CreateImage(c, in); })
            .Done());
    // The bounds given here are provisional: when the widget arrives, PeerCreated replaces the
    // height, and without WordWrap the width as well. Caption and WordWrap are plain fields that
    // trigger no new measurement, so they have to be set before the widget is attached.
    classes.push_back(
        TClassBuilder<TLabel>("TLabel")
            .Bounds()
            .Prop("Caption", [](R r, TLabel& c, P p) { c.Caption = r.Text(p); })
            .Prop("WordWrap", [](R r, TLabel& c, P p) { c.WordWrap = r.Bool(p); })
            .Widget([](TFormPeer& f, TLabel& c, TControlPeer* in) { return f.CreateLabel(c, in); })
            .Done());
    classes.push_back(
        TClassBuilder<TButton>("TButton")
            .Bounds()
            .Prop("Caption", [](R r, TButton& c, P p) { c.Caption = r.Text(p); })
            .Prop("Default", [](R r, TButton& c, P p) { c.Default = r.Bool(p); })
            .Prop("ModalResult", [](R r, TButton& c, P p) { c.ModalResult = r.Int(p); })
            .Widget([](TFormPeer& f, TButton& c, TControlPeer* in) { return f.CreateButton(c, in); })
            .Done());
    return classes;
}
// clang-format on

} // namespace

const TComponentClass* FindComponentClass(const std::string& name)
{
    // Built once, on the first call, even when several threads arrive together. The vector is
    // never changed afterwards, so the pointers returned into it stay valid until the program's
    // static objects are destroyed.
    static const std::vector<TComponentClass> classes = MakeClasses();
    for (const TComponentClass& entry : classes)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}
