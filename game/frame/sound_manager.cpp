/*
 * Plays effects through one audio source and switches effects and music on and off by setting
 * their sources' volume to 1 or 0. A source that is not linked turns its calls into no-ops.
 */
#include "game/frame/sound_manager.h"

#include "engine/core/engine.h"

namespace VESK_COMMON {

void SoundManager::Awake() {
    Instance = engine::Ref<SoundManager>(this);
    // The overload without a clip plays nothing; it sets the effect volume to 1.
    PlaySfx();
}

void SoundManager::PlaySfx(const engine::ClipRef& clip) {
    engine::AudioSource* source = sfxSource.Get();
    if (!source) return;
    const float pitch = engine::Engine::Current().random().Range(lowPitchRange, highPitchRange);
    // The pitch stays on the source, so a later PlaySingle uses the last random value.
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

}  // namespace VESK_COMMON
