#pragma once
// The level's particle-effect spawner: one template per effect name, copies
// that remove themselves once a non-looping effect has played out.

#include <cstdint>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace VESK_COMMON {

enum class VFXName : int32_t { HIT_ENEMY = 0, HIT_PLAYER = 1, SPAWN = 2, COLLECT = 3, POWERUP = 4 };

class VFXManager : public engine::Behaviour {
public:
    static inline engine::Ref<VFXManager> Instance;

    engine::TemplateRef hitEnemyFX;
    engine::TemplateRef hitPLayerFX;
    engine::TemplateRef spawnFX;
    engine::TemplateRef collectFX;
    engine::TemplateRef powerupFX;

    void Awake() override;

    // Spawns the named effect at `position` with its template's rotation; a
    // name outside the five spawns nothing.
    void PlayParticle(VFXName vfxName, engine::Vec3 position, bool isLooping);
};

}  // namespace VESK_COMMON
