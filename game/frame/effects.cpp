/*
 * Spawns effects by enum value: PlayParticle picks a template, instantiates it in the manager's
 * scene, moves the copy into place and then sets looping and clean-up on the particle effects
 * throughout its hierarchy.
 */
#include "game/frame/effects.h"

#include <functional>

#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/effects/particle_effect.h"
#include "game/frame/field_check.h"
#include "game/frame/sound_manager.h"

namespace VESK_COMMON {

namespace {

// The effects of a copy: its root's and its children's.
void ForEachEffect(engine::GameObject& object, const std::function<void(engine::ParticleEffect&)>& fn) {
    for (engine::ParticleEffect* effect : object.GetComponents<engine::ParticleEffect>()) fn(*effect);
    // The recursion reaches descendants at any depth, not just direct children.
    for (engine::Transform* child : object.transform().children()) ForEachEffect(child->gameObject(), fn);
}

}  // namespace

void VFXManager::Awake() { Instance = engine::Ref<VFXManager>(this); }

void VFXManager::PlayParticle(VFXName vfxName, engine::Vec3 position, bool isLooping) {
    // Points at one of the manager's own fields. Null therefore means a value outside the enum,
    // which is passed over quietly, while a pointer to an empty reference means an unset template,
    // which is logged with the name in `field`.
    const engine::TemplateRef* chosen = nullptr;
    const char* field = "";
    switch (vfxName) {
        case VFXName::HIT_ENEMY: chosen = &hitEnemyFX, field = "hitEnemyFX"; break;
        case VFXName::HIT_PLAYER: chosen = &hitPLayerFX, field = "hitPLayerFX"; break;
        case VFXName::SPAWN: chosen = &spawnFX, field = "spawnFX"; break;
        case VFXName::COLLECT:
            chosen = &collectFX, field = "collectFX";
            // The sound comes before the template is checked, so a collect is heard even when
            // collectFX is not set.
            if (SoundManager* sound = SoundManager::Instance.Get()) sound->PlaySfx(sound->collect);
            break;
        case VFXName::POWERUP: chosen = &powerupFX, field = "powerupFX"; break;
    }
    if (!chosen) return;
    if (!*chosen) {
        engine::Log::Error(WhereIs(*this, std::string("VFXManager.") + field) + ": no effect template set");
        return;
    }
    // The copy keeps the template's rotation; only its place is the caller's.
    engine::GameObject& copy = (*chosen)->Instantiate(scene());
    copy.transform().SetPosition(position);
    ForEachEffect(copy, [isLooping](engine::ParticleEffect& effect) {
        // Replaces the template's own loop setting. With Destroy as the stop action nobody has to
        // keep a reference to the copy in order to remove it after it stops.
        effect.loop = isLooping;
        effect.stopAction = engine::ParticleStopAction::Destroy;
    });
}

}  // namespace VESK_COMMON
