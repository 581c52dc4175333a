/*
 * Keeps components in step with whether their object and its ancestors are all active. SetActive
 * and a change of parent both lead to Reconcile, which takes the subtree through the scene's wake,
 * enable and disable calls. Attach does this for one newcomer, and only in a live scene.
 */
#include "engine/core/game_object.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string name) : scene_(scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
    // Components go first, in reverse order, while the object is still whole.
    while (!components_.empty()) components_.pop_back();
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("layer " + std::to_string(layer) + " of object \"" + name_ + "\" is outside 0..31");
        return;
    }
    layer_ = layer;
}

bool GameObject::activeInHierarchy() const {
    // Starts at the object itself, so an active child of a switched-off parent still gives false.
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().active_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    Reconcile();
}

void GameObject::OnParentChanged() {
    Reconcile();
    if (destroyed_) return;
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i]->awoken_) components_[i]->OnTransformParentChanged();
}

void GameObject::Reconcile() {
    if (!scene_.live() || destroyed_) return;
    const bool active = activeInHierarchy();
    // Indexed, with the size read afresh each pass, so a component added meanwhile invalidates no
    // iterator.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (active) {
            scene_.WakeComponent(c);
            scene_.EnableComponent(c);
        } else {
            scene_.DisableComponent(c);
        }
    }
    // Walks a copy, since the child list may change during the recursion.
    for (Transform* child : std::vector<Transform*>(transform_.children())) child->gameObject().Reconcile();
}

Component& GameObject::Attach(std::unique_ptr<Component> component, const std::string& typeName) {
    // Refers to the component itself, so it stays valid once the pointer moves into the list.
    Component& c = *component;
    c.owner_ = this;
    if (!typeName.empty()) c.typeName_ = typeName;
    components_.push_back(std::move(component));
    if (scene_.live() && activeInHierarchy()) {
        scene_.WakeComponent(c);
        scene_.EnableComponent(c);
    }
    return c;
}

}  // namespace engine
