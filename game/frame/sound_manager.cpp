/*
 * Plays effects and music through two audio sources, either of which may be absent, in which case
 * its calls do nothing. Volume and mute are separate controls: the play and stop methods without a
 * clip set the volume, while the player's settings set the mute. Other code reaches the service
 * through Instance, set in Awake.
 */
#include "game/frame/sound_manager.h"

#include "engine/core/engine.h"
#include "game/frame/menus.h"

namespace VESK_COMMON {

void SoundManager::Awake() {
    Instance = engine::Ref<SoundManager>(this);
    // The xor gives this generator a different seed from one that uses the run's seed directly.
    pitchRandom_.Seed(engine::Engine::Current().config().seed ^ 0x50756e64u);
    PlaySfx();
    ApplySettings();
}

// Any button's press clicks; the level's own sound for what the button does follows it.
void SoundManager::OnEnable() {
    engine::ui::Button::OnAnyPress.Subscribe(
        engine::Listener<engine::ui::Button*>::Bind(this, &SoundManager::ButtonPressed));
}

// Removal passes a newly bound listener, so it relies on listeners with the same object and method
// comparing equal.
void SoundManager::OnDisable() {
    engine::ui::Button::OnAnyPress.Unsubscribe(
        engine::Listener<engine::ui::Button*>::Bind(this, &SoundManager::ButtonPressed));
}

// While paused the audio output is held: a click now would sound late, at the resume.
void SoundManager::ButtonPressed(engine::ui::Button*) {
    if (!engine::Engine::Current().paused()) PlaySfx(button);
}

void SoundManager::ApplySettings() {
    if (auto* s = sfxSource.Get()) s->SetMute(!SettingOn(kSoundKey));
    if (auto* s = bgmSource.Get()) s->SetMute(!SettingOn(kMusicKey));
}

void SoundManager::PlaySfx(const engine::ClipRef& clip) {
    engine::AudioSource* source = sfxSource.Get();
    if (!source) return;
    const float pitch = pitchRandom_.Range(lowPitchRange, highPitchRange);
    source->pitch = pitch;
    source->clip = clip;
    source->PlayOneShot(clip);
}

void SoundManager::PlaySingle(const engine::ClipRef& clip) {
    engine::AudioSource* source = sfxSource.Get();
    if (!source) return;
    source->clip = clip;
    source->Play();
}

void SoundManager::StopSfxClip(const engine::ClipRef& clip) {
    engine::AudioSource* source = sfxSource.Get();
    if (!source) return;
    source->clip = clip;
    source->Stop();
}

// Starts no clip: it only restores full volume, undoing StopSfx, and a muted source stays muted.
void SoundManager::PlaySfx() {
    if (auto* s = sfxSource.Get()) s->SetVolume(1);
}

void SoundManager::StopSfx() {
    if (auto* s = sfxSource.Get()) s->SetVolume(0);
}

void SoundManager::PlayMusic() {
    if (auto* s = bgmSource.Get()) s->SetVolume(1);
}

void SoundManager::StopMusic() {
    if (auto* s = bgmSource.Get()) s->SetVolume(0);
}

void SoundManager::PlayMusicClip(const engine::ClipRef& clip) {
    engine::AudioSource* source = bgmSource.Get();
    // An empty clip leaves the music that is already playing untouched.
    if (!source || !clip) return;
    source->clip = clip;
    source->loop = true;
    source->Play();
}

// Needs SoundManager's Awake to have run; with no manager the level has no music.
void LevelMusic::Start() {
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->PlayMusicClip(clip);
}

}  // namespace VESK_COMMON
