/*
 * Ownership forms a tree: a component enters its owner's list when constructed and leaves it when
 * destroyed, so deleting an owner deletes everything below it, and deleting a child early leaves
 * no stale entry behind. Name lookup walks that same list in creation order. The shortcut check
 * stands apart and touches no component.
 */
#include "platform/Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : Owner_(owner)
{
    if (Owner_)
        Owner_->Components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (Owner_) {
        auto& siblings = Owner_->Components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    // Each destructor takes its component out of the list, so the list
    // shrinks as we go; components created by a destructor are taken too.
    while (!Components_.empty())
        delete Components_.back();
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* component : Components_)
        if (component->Name == name)
            return component;
    return nullptr;
}

bool IsSupportedShortCut(TShortCut shortCut)
{
    // The low byte is the key and the top three bits the modifiers, so bits 8 to 12 must be clear:
    // 0x4053 passes, 0x0153 does not.
    if (shortCut & ~(scShift | scCtrl | scAlt | 0xFFu))
        return false;
    const unsigned code = shortCut & 0xFFu;
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
        (code >= 0x70 && code <= 0x7B))
        return true;
    switch (code) {
    case 0x08:
    case 0x09:
    case 0x0D:
    case 0x1B:
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x2D:
    case 0x2E:
        return true;
    default:
        return false;
    }
}
