#pragma once
// The component classes a form description can name, each with its factory,
// its properties, the parents it may have and the widget the backend makes
// for it: one table that the description interpreter reads.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Classes.h"

class TControlPeer;
class TDescriptionReader;
class TFormPeer;

struct TComponentClass {
    using TFactory = std::function<TComponent*(TComponent* owner)>;
    using TSetter = std::function<void(const TDescriptionReader&, TComponent&, const TProp&)>;
    // Puts the component into its parent (nullptr: the form), or fails
    // through the reader; parentName is the description's.
    using TParentRule = std::function<void(const TDescriptionReader&, TComponent&,
                                           TComponent* parent, const std::string& parentName)>;
    using TPeerFactory =
        std::function<std::unique_ptr<TControlPeer>(TFormPeer&, TComponent&, TControlPeer* parent)>;

    std::string Name;
    TFactory Create;
    std::map<std::string, TSetter> Properties;
    // Properties whose names follow a pattern (an image list's Image0,
    // Image1, ...): true when it took the property.
    std::function<bool(const TDescriptionReader&, TComponent&, const TProp&)> PatternProperty;
    TParentRule SetParent;
    // Empty for components without a widget (actions, menus, dialogs).
    TPeerFactory CreatePeer;
};

// The class of that name, nullptr for an unknown one.
const TComponentClass* FindComponentClass(const std::string& name);
