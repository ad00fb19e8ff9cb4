#pragma once
// Reads the values of a form description's properties, and reports what the
// description gets wrong as an Exception that names the form, the component
// and the property.
#include <string>

#include "platform/Classes.h"
#include "platform/Types.h"

class TDescriptionReader {
public:
    TDescriptionReader(const TComponent& form, const TFormDesc& description,
                       const TMethodTable& methods)
        : Form_(form), Description_(description), Methods_(methods)
    {
    }

    // The component the next messages are about ("" for the form itself).
    void SetWhere(const std::string& component);

    [[noreturn]] void Fail(const std::string& message) const;
    [[noreturn]] void Unknown(const TProp& prop) const;
    [[noreturn]] void WrongParent(const char* wanted, const std::string& parent) const;

    long Long(const TProp& prop) const;
    int Int(const TProp& prop) const { return static_cast<int>(Long(prop)); }
    std::string Text(const TProp& prop) const;
    bool Bool(const TProp& prop) const;
    TBytes Bytes(const TProp& prop) const;
    TShortCut ShortCut(const TProp& prop) const;
    TColor Color(const TProp& prop) const { return static_cast<TColor>(Long(prop)); }
    TNotifyEvent Notify(const TProp& prop) const;
    TMouseMoveEvent MouseMove(const TProp& prop) const;
    TKeyEvent Key(const TProp& prop) const;
    // The component of the form the property names; what is its class.
    template <class T> T* Ref(const TProp& prop, const char* what) const
    {
        const std::string name = Text(prop);
        TComponent* component = Form_.FindComponent(name);
        if (!component)
            Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
                 "\", which is no component of the form");
        T* result = dynamic_cast<T*>(component);
        if (!result)
            Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
                 "\", which is not " + what);
        return result;
    }

private:
    const TComponent& Form_;
    const TFormDesc& Description_;
    const TMethodTable& Methods_;
    std::string Where_;
};
