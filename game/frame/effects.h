#pragma once
// The level's particle-effect spawner: one template per effect name, copies
// that remove themselves once a non-looping effect has played out.

#include <cstdint>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "game/frame/event_manager.h"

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

// What the player sees, hears and feels for the moments that matter besides the sounds of
// single actions: one per scene, in level_frame. Every answer is drawn or heard only: the
// effects draw their own random numbers, the shake moves the drawn view and not the cameras.
//   tear:  the tear snap, a puff at the tear, a short shake, a vibration
//   clear: confetti in front of the camera that shows the end, late in the frame (with the win
//          jingle of the game state) and a vibration
//   loss:  a vibration (with the lose sound of the game state)
class Feedback : public engine::Behaviour {
public:
    static inline engine::Ref<Feedback> Instance;

    engine::TemplateRef confettiFX;  // spawned in front of the shown camera on LEVEL_CLEAR
    engine::TemplateRef puffFX;      // spawned where a rope tears
    float shakeAmplitude = 0.12f;    // world units, at the start of a shake
    float shakeSeconds = 0.3f;
    int tearVibration = 40;  // milliseconds
    int clearVibration = 120;
    int lossVibration = 250;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    // A rope tore at `where`.
    void Tear(engine::Vec3 where);
    void Cleared();
    void GameOver();
    // Shakes the drawn view for `seconds`, fading out.
    void Shake(float amplitude, float seconds);

private:
    Action onCleared, onGameOver;
    float shakeLeft_ = 0;
    float shakeTotal_ = 0;
    float shakeStart_ = 0;
    bool shaking_ = false;
    bool confettiDue_ = false;

    void ThrowConfetti();

    void Spawn(const engine::TemplateRef& fx, engine::Vec3 where);
};

}  // namespace VESK_COMMON
