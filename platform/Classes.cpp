#include "Classes.h"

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
