#pragma once
// Object model of the platform layer: components with names and owners,
// event types, messages, shortcuts, and the data a form description is made of.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Exception.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Modifier keys and mouse buttons held during a pointer event.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

// Pointer position in client pixels.
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

// A key pressed while a form's window has the keyboard, as its virtual-key
// code; a handler that takes the key sets it to 0.
using TKeyEvent = std::function<void(TObject* sender, std::uint16_t& key, TShiftState shift)>;
constexpr std::uint16_t vkTab = 0x09, vkReturn = 0x0D, vkEscape = 0x1B, vkSpace = 0x20,
                        vkEnd = 0x23, vkHome = 0x24, vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27,
                        vkDown = 0x28, vkF1 = 0x70;

// A shortcut: a key's virtual-key code (0-9 and A-Z as their ASCII codes)
// plus 16384 for Ctrl, 8192 for Shift, 32768 for Alt. 0 is none.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// The keys a shortcut may name: 0-9, A-Z, F1-F12, Backspace, Tab, Enter,
// Escape, Space, PageUp, PageDown, End, Home, the arrows, Insert and Delete,
// with any of the three modifiers. 0 (none) is not one.
bool IsSupportedShortCut(TShortCut shortCut);

// A window message as the form's Dispatch receives it.
struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};
constexpr unsigned WM_DROPFILES = 0x0233;

// Modal results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

// ---- Form descriptions -------------------------------------------------
// A form's description is data: its own properties and its components, each
// with a class name, a component name, the name of its parent (empty for the
// form itself) and its properties. Event properties (OnPaint, OnExecute,
// OnClick, ...) name a published method of the form; Action, Images and Menu
// name another component. An unknown class, property or name is an error.
struct TBytes {
    const unsigned char* Data = nullptr;
    std::size_t Size = 0;
};
using TPropValue = std::variant<long, const char*, bool, TBytes>;
struct TProp {
    const char* Name;
    TPropValue Value;
};
struct TComponentDesc {
    const char* Class;
    const char* Name;
    const char* Parent; // "" for the form
    std::vector<TProp> Props;
};
struct TFormDesc {
    const char* Name;
    const char* Class;
    std::vector<TProp> Props;
    std::vector<TComponentDesc> Components;
};
// The published methods a description may name.
struct TMethodTable {
    std::map<std::string, TNotifyEvent> Notify;
    std::map<std::string, TMouseMoveEvent> MouseMove;
    std::map<std::string, TKeyEvent> Key;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override; // deletes the components it owns, last first
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return Owner_; }
    // The owned component of that name, searched among direct children only.
    TComponent* FindComponent(const std::string& name) const;
    template <class T> T* Find(const std::string& name) const
    {
        return dynamic_cast<T*>(FindComponent(name));
    }
    // The same, for a component that must be there: a form binding its
    // published fields after its description was applied.
    template <class T> T* Bind(const std::string& name) const
    {
        T* component = Find<T>(name);
        if (!component)
            throw Exception("\"" + Name + "\" has no component \"" + name +
                            "\" of the expected class.");
        return component;
    }
    const std::vector<TComponent*>& Components() const { return Components_; }

protected:
    // Deletes the owned components now, last first. A form calls it before
    // it takes its window down, so that controls go while their widgets'
    // parents still exist.
    void DestroyComponents();

private:
    TComponent* Owner_;
    std::vector<TComponent*> Components_;
};
