/*
 * Lets components reach their object and scene through the owner, and turns a behaviour's enabled
 * switch and coroutine calls into work for the scene.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

// The owner is still null while a component is being constructed, so constructors must not use
// these accessors.
Transform& Component::transform() const { return owner_->transform(); }
Scene& Component::scene() const { return owner_->scene(); }
const std::string& Component::tag() const { return owner_->tag(); }
bool Component::CompareTag(const std::string& tag) const { return owner_->CompareTag(tag); }

std::string Component::where() const { return "scene \"" + scene().name() + "\", object \"" + owner_->name() + "\""; }

void Behaviour::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    // Stored before the scene calls below, so hooks they run see the new state. With no live scene
    // or an inactive object, only this flag changes.
    enabled_ = enabled;
    Scene& s = scene();
    if (!s.live() || !gameObject().activeInHierarchy()) return;
    if (enabled) {
        s.WakeComponent(*this);
        s.EnableComponent(*this);
    } else {
        s.DisableComponent(*this);
    }
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && !gameObject().destroyed() && gameObject().activeInHierarchy();
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
    if (!isActiveAndEnabled()) return RoutineHandle();  // an inactive behaviour starts nothing
    Engine& e = scene().engine();
    return scene().routines().Start(*this, std::move(routine), e.time().time, e.time().frameCount);
}

// Matches routines by the behaviour passed to Start.
void Behaviour::StopAllCoroutines() { scene().routines().StopAll(*this); }

void Behaviour::StopCoroutine(const RoutineHandle& routine) { scene().routines().Stop(routine); }

}  // namespace engine
