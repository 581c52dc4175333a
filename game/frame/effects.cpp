/*
 * Puts copies of effect templates into the scene and answers game events with sound, vibration,
 * confetti and camera shake. VFXManager picks a template by VFXName, while Feedback spawns its
 * own; both set up the effects in the copy's whole tree to destroy on stop. Sounds, puffs and
 * vibration start at once, but shake and confetti are only noted down and carried out in
 * LateUpdate, which writes the offset to the cameras.
 */
#include "game/frame/effects.h"

#include <cmath>
#include <functional>

#include "engine/audio/haptics.h"
#include "engine/camera/camera.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/effects/particle_effect.h"
#include "game/frame/field_check.h"
#include "game/frame/menus.h"
#include "game/frame/sound_manager.h"

namespace VESK_COMMON {

namespace {

// The effects of a copy: its root's and its children's.
void ForEachEffect(engine::GameObject& object, const std::function<void(engine::ParticleEffect&)>& fn) {
    for (engine::ParticleEffect* effect : object.GetComponents<engine::ParticleEffect>()) fn(*effect);
    // The recursion reaches effects at any depth, not only those on direct children.
    for (engine::Transform* child : object.transform().children()) ForEachEffect(child->gameObject(), fn);
}

}  // namespace

void VFXManager::Awake() { Instance = engine::Ref<VFXManager>(this); }

void VFXManager::PlayParticle(VFXName vfxName, engine::Vec3 position, bool isLooping) {
    const engine::TemplateRef* chosen = nullptr;
    const char* field = "";
    switch (vfxName) {
    case VFXName::HIT_ENEMY:
        chosen = &hitEnemyFX, field = "hitEnemyFX";
        break;
    case VFXName::HIT_PLAYER:
        chosen = &hitPLayerFX, field = "hitPLayerFX";
        break;
    case VFXName::SPAWN:
        chosen = &spawnFX, field = "spawnFX";
        break;
    case VFXName::COLLECT:
        chosen = &collectFX, field = "collectFX";
        // Played before the template is checked, so the sound is heard even when collectFX is not
        // set.
        if (SoundManager* sound = SoundManager::Instance.Get()) sound->PlaySfx(sound->collect);
        break;
    case VFXName::POWERUP:
        chosen = &powerupFX, field = "powerupFX";
        break;
    }
    // A value outside the cases above ends here silently; a known one whose template is unset is
    // logged with its field name.
    if (!chosen) return;
    if (!*chosen) {
        engine::Log::Error(WhereIs(*this, std::string("VFXManager.") + field) + ": no effect template set");
        return;
    }
    // The copy keeps the template's rotation; only its place is the caller's.
    engine::GameObject& copy = (*chosen)->Instantiate(scene());
    copy.transform().SetPosition(position);
    ForEachEffect(copy, [isLooping](engine::ParticleEffect& effect) {
        effect.loop = isLooping;
        effect.stopAction = engine::ParticleStopAction::Destroy;
    });
}

void Feedback::Awake() {
    Instance = engine::Ref<Feedback>(this);
    onCleared = Action::Bind(this, &Feedback::Cleared);
    onGameOver = Action::Bind(this, &Feedback::GameOver);
}

// The empty first action fills the place of the started event, which Feedback does not use.
void Feedback::OnEnable() { StartListeningLevel({}, onCleared, onGameOver); }

void Feedback::OnDisable() {
    StopListeningLevel({}, onCleared, onGameOver);
    // Takes away the time left but leaves shaking_ set, so the LateUpdate call below gets past its
    // early return and writes a zero offset. Once disabled, no later frame would do it.
    Shake(0, 0);
    LateUpdate();  // leaves no camera shaken
}

void Feedback::Spawn(const engine::TemplateRef& fx, engine::Vec3 where) {
    if (!fx) return;
    engine::GameObject& copy = fx->Instantiate(scene());
    copy.transform().SetPosition(where);
    ForEachEffect(copy, [](engine::ParticleEffect& effect) {
        effect.loop = false;
        effect.stopAction = engine::ParticleStopAction::Destroy;
    });
}

void Feedback::Tear(engine::Vec3 where) {
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->PlaySfx(sound->tear);
    Spawn(puffFX, where);
    Shake(shakeAmplitude, shakeSeconds);
    if (SettingOn(kVibrationKey)) engine::Vibrate(tearVibration);
}

void Feedback::Cleared() {
    // The cameras switch on the same event, maybe after this listener: the confetti waits for
    // the end of the frame, then bursts in front of the camera that shows the end.
    confettiDue_ = true;
    if (SettingOn(kVibrationKey)) engine::Vibrate(clearVibration);
}

void Feedback::ThrowConfetti() {
    // Cleared before the camera check, so with no camera shown the burst is dropped rather than
    // tried again each frame.
    confettiDue_ = false;
    const std::vector<engine::Camera*> shown = engine::Camera::allCameras(scene());
    if (shown.empty()) return;
    const engine::Transform& t = shown.back()->transform();
    // Measured along the camera's own axes: at (0, 2, 0) with forward (0, 0, 1) and up (0, 1, 0)
    // the burst is at (0, 3.2, 6).
    Spawn(confettiFX, t.position() + t.forward() * 6.0f + t.up() * 1.2f);
}

void Feedback::GameOver() {
    if (SettingOn(kVibrationKey)) engine::Vibrate(lossVibration);
}

void Feedback::Shake(float amplitude, float seconds) {
    // A new shake replaces the running one instead of adding to it, so a second tear starts again
    // at full strength.
    shakeStart_ = amplitude;
    shakeTotal_ = seconds;
    shakeLeft_ = seconds;
}

void Feedback::LateUpdate() {
    if (confettiDue_) ThrowConfetti();
    // No time left with shaking_ still set means a shake was cut short by Shake with zero seconds;
    // that case must go on to reset the cameras.
    if (shakeLeft_ <= 0 && !shaking_) return;
    const float dt = engine::Engine::HasCurrent() ? engine::Engine::Current().time().delta() : 0;
    shakeLeft_ = std::max(0.0f, shakeLeft_ - dt);
    // Two sines of unrelated rates, fading linearly: a shake that never repeats a frame's offset.
    const float fade = shakeTotal_ > 0 ? shakeLeft_ / shakeTotal_ : 0;
    // Time since the start. For Shake(0.2, 0.5), after 0.3 seconds 0.2 are left, fade is 0.4 and
    // the sines are scaled by 0.08.
    const float t = shakeTotal_ - shakeLeft_;
    const engine::Vec3 offset = engine::Vec3(std::sin(t * 71.0f), std::sin(t * 53.0f + 1.3f), 0) * (shakeStart_ * fade);
    // Updated before the loop so that the frame in which the time runs out writes exact zeros; the
    // next frame returns early and would leave a remaining offset in place.
    shaking_ = shakeLeft_ > 0;
    for (engine::Camera* cam : engine::Camera::allCameras(scene()))
        cam->drawShake = shaking_ ? offset : engine::Vec3(0);
}

}  // namespace VESK_COMMON
